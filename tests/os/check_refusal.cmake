# Runs a program and requires the 64-bit refusal: exactly one line on
# standard output, nothing on standard error, exit status 0.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}")
endif()
if(NOT out STREQUAL "Attempt to Load on Incorrect OS\n")
  message(FATAL_ERROR "standard output: [${out}]")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "standard error: [${err}]")
endif()
