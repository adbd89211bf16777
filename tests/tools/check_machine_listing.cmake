# Runs a simulated program once on a machine file and requires: exit status
# 0, nothing on standard error, every MAC text of MACS (separated by
# commas) in the adapter list, and every board of the machine unchanged
# (BOARDS boards).
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --machine ${MACHINE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "standard error: [${err}]")
endif()
string(REPLACE "," ";" macs "${MACS}")
foreach(mac ${macs})
  if(NOT out MATCHES " 8086 [0-9A-F][0-9A-F][0-9A-F][0-9A-F] ${mac} ")
    message(FATAL_ERROR "no adapter with MAC ${mac} in:\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "\\): unchanged\n" unchanged "${out}")
list(LENGTH unchanged unchanged_count)
if(NOT unchanged_count EQUAL ${BOARDS} OR out MATCHES "words? changed")
  message(FATAL_ERROR "${unchanged_count} of ${BOARDS} boards unchanged:\n${out}")
endif()
