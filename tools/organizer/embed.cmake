# Writes OUTPUT, a C++ file defining `NAME` as a std::string_view of the
# bytes of INPUT.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${content}")
string(LENGTH "${content}" hex_length)
math(EXPR length "${hex_length} / 2")
file(WRITE ${OUTPUT}
  "#include <string_view>\n"
  "namespace velna::organizer {\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}{\"${escaped}\", ${length}};\n"
  "}\n")
