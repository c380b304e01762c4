# cmake -DSOURCE=... -DPO=ja.po -DWORK=DIR -DSOURCES=... -DOPTIONS=... \
#   -DXGETTEXT=... -DMSGMERGE=... -DMSGFMT=... -P check_catalogue.cmake
# fails, naming them, when a message of the sources has no translation in
# PO or only a fuzzy one.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${XGETTEXT} ${OPTIONS} -o ${WORK}/velna.pot ${SOURCES}
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
execute_process(COMMAND ${MSGMERGE} --quiet --no-fuzzy-matching -o ${WORK}/merged.po ${PO}
                        ${WORK}/velna.pot RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msgmerge failed")
endif()
execute_process(COMMAND ${MSGFMT} --check --statistics -o ${WORK}/merged.mo ${WORK}/merged.po
                RESULT_VARIABLE status ERROR_VARIABLE statistics)
message(STATUS "${PO}: ${statistics}")
if(NOT status EQUAL 0 OR statistics MATCHES "untranslated|fuzzy")
  # The messages left: msgattrib lists them.
  execute_process(COMMAND msgattrib --untranslated ${WORK}/merged.po)
  execute_process(COMMAND msgattrib --only-fuzzy ${WORK}/merged.po)
  message(FATAL_ERROR "${PO} lacks translations: run the velna-pot target and translate what it adds")
endif()
