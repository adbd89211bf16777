# Runs a simulated program once on a machine whose boards leave a word of
# the repair as it was, and requires: exit status 0, nothing on standard
# error, the save reported failed, and no "Saved!".
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --machine ${MACHINE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "standard error: [${err}]")
endif()
string(FIND "${out}" "Saving new VPD... Failed.\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no failed save in:\n${out}")
endif()
string(FIND "${out}" "Saved!" saved)
if(NOT saved EQUAL -1)
  message(FATAL_ERROR "a save reported done:\n${out}")
endif()
