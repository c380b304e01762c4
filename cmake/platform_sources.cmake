# A platform's variant of a source or a test is a sibling file: *_posix.cpp
# and *_posix_test.cpp are built on Linux, *_windows.cpp and
# *_windows_test.cpp on Windows. velna_select_platform(LIST) keeps in the
# variable LIST the files of the system being built for.
function(velna_select_platform list_name)
  set(files ${${list_name}})
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${list_name} ${files} PARENT_SCOPE)
endfunction()
