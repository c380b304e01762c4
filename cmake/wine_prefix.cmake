# The Wine prefix the cross-built tests run in (VELNA_WINEPREFIX, from
# cmake/mingw-w64.cmake): created once, here, so that the first test
# programs do not race to create it while the build runs them to list their
# tests.
if(NOT EXISTS "${VELNA_WINEPREFIX}/system.reg")
  message(STATUS "Creating the Wine prefix ${VELNA_WINEPREFIX}")
  execute_process(
    COMMAND env WINEPREFIX=${VELNA_WINEPREFIX} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml= wineboot -i
    RESULT_VARIABLE velna_wineboot_status
    OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND env WINEPREFIX=${VELNA_WINEPREFIX} wineserver -w)
  if(NOT velna_wineboot_status EQUAL 0 OR NOT EXISTS "${VELNA_WINEPREFIX}/system.reg")
    message(FATAL_ERROR "wineboot could not create the Wine prefix ${VELNA_WINEPREFIX} "
                        "(status ${velna_wineboot_status}); the tests run under Wine")
  endif()
endif()
