# cmake -DPO=po/ja.po -DOUT=messages_catalogue_ja.cpp -P messages_table.cmake
# writes the catalogue PO as the table of messages_catalogue.h: one entry
# for each message translated and not fuzzy, a counting message under its
# singular msgid with its first form. The PO's strings are C strings
# already (its escapes are C's), so they are copied as they are written.
# Read as lines, with the characters that a CMake list gives a meaning of
# its own (; [ ]) held as placeholders until the table is written.
cmake_minimum_required(VERSION 3.25)
file(READ ${PO} text)
string(REPLACE ";" "@semicolon@" text "${text}")
string(REPLACE "[" "@open@" text "${text}")
string(REPLACE "]" "@close@" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(entries "")
set(id "")
set(str "")
set(part "")
set(fuzzy FALSE)

macro(velna_flush_entry)
  if(NOT id STREQUAL "" AND NOT id STREQUAL "\"\"" AND NOT str STREQUAL "" AND NOT str STREQUAL "\"\""
     AND NOT fuzzy)
    string(APPEND entries "    {${id},\n     ${str}},\n")
  endif()
  set(id "")
  set(str "")
  set(part "")
  set(fuzzy FALSE)
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^#,.*fuzzy")
    velna_flush_entry()
    set(fuzzy TRUE)
  elseif(line MATCHES "^#")
    continue()
  elseif(line MATCHES "^msgid (\".*\")$")
    set(keep_fuzzy ${fuzzy})
    velna_flush_entry()
    set(fuzzy ${keep_fuzzy})
    set(id "${CMAKE_MATCH_1}")
    set(part id)
  elseif(line MATCHES "^msgid_plural ")
    set(part skip)
  elseif(line MATCHES "^msgstr(@open@0@close@)? (\".*\")$")
    set(str "${CMAKE_MATCH_2}")
    set(part str)
  elseif(line MATCHES "^msgstr@open@[1-9]")
    set(part skip)
  elseif(line MATCHES "^(\".*\")$")
    if(part STREQUAL "id")
      string(APPEND id " ${CMAKE_MATCH_1}")
    elseif(part STREQUAL "str")
      string(APPEND str " ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
velna_flush_entry()

string(REPLACE "@semicolon@" ";" entries "${entries}")
string(REPLACE "@open@" "[" entries "${entries}")
string(REPLACE "@close@" "]" entries "${entries}")
file(WRITE ${OUT}.new
  "// Generated from ${PO} by cmake/messages_table.cmake; do not edit.\n"
  "#include \"base/text/messages_catalogue.h\"\n\n"
  "namespace velna {\n\n"
  "const CatalogueEntry kJapaneseCatalogue[] = {\n${entries}    {nullptr, nullptr}};\n\n"
  "const std::size_t kJapaneseCatalogueSize = sizeof(kJapaneseCatalogue) / sizeof(kJapaneseCatalogue[0]) - 1;\n\n"
  "}  // namespace velna\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
