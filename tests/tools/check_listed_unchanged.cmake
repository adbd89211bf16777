# Runs a simulated program once on a machine description and requires: exit
# status 0, nothing on standard error, each of the given listing lines in
# the output, a row of the adapter table for every device id in DEVICES
# (when given), every board's NVM reported unchanged, and no driver
# reference left at exit.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --machine ${MACHINE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "standard error: [${err}]")
endif()
foreach(line IN LISTS LINES)
  string(FIND "${out}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no line [${line}] in:\n${out}")
  endif()
endforeach()
string(REPLACE "," ";" devices "${DEVICES}")
foreach(device ${devices})
  if(NOT out MATCHES " 8086 ${device} [0-9A-F]+ 10 Gigabit")
    message(FATAL_ERROR "no row for ${device} in:\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "\\): unchanged\n" unchanged "${out}")
list(LENGTH unchanged unchanged_count)
if(NOT unchanged_count EQUAL ${BOARDS} OR out MATCHES "words? changed")
  message(FATAL_ERROR "NVM changed:\n${out}")
endif()
if(NOT out MATCHES "driver reference count at exit: 0\n")
  message(FATAL_ERROR "driver references left:\n${out}")
endif()
