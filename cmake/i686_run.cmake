# How CTest runs the i686 build's programs (included by the top
# CMakeLists.txt when the i686 toolchain is in use).
#
# Where this machine runs 32-bit x86 programs itself (an x86_64 kernel with
# its 32-bit compatibility on), they run directly under the 32-bit
# personality (`setarch i686`), where uname reads "i686" as the library
# requires: native code, as the product runs, and about six times faster
# than under user-mode emulation. Elsewhere they run under qemu-i386, which
# translates every instruction. A tiny program built by the i686 toolchain
# decides, not the machine's name: a kernel may be x86_64 and still refuse
# 32-bit programs.
#
#   -DHUX_I686_RUN=auto      (default) directly when the probe runs, else qemu-i386
#   -DHUX_I686_RUN=direct    directly; configuring fails if the probe does not run
#   -DHUX_I686_RUN=emulator  under qemu-i386 whatever the machine can do
#
# The road taken is written to i686-road.txt in the build folder, which the
# cost report prints.
set(HUX_I686_RUN auto CACHE STRING "How the i686 programs run under CTest: auto, direct or emulator")
set_property(CACHE HUX_I686_RUN PROPERTY STRINGS auto direct emulator)
if(NOT HUX_I686_RUN MATCHES "^(auto|direct|emulator)$")
  message(FATAL_ERROR "HUX_I686_RUN is auto, direct or emulator, not '${HUX_I686_RUN}'")
endif()

set(hux_i686_why "")
set(hux_i686_direct OFF)
if(HUX_I686_RUN STREQUAL "emulator")
  set(hux_i686_why "HUX_I686_RUN=emulator")
else()
  find_program(HUX_SETARCH setarch)
  if(NOT HUX_SETARCH)
    set(hux_i686_why "setarch not found")
  else()
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/hux_i686_probe)
    try_compile(hux_i686_probe_built ${CMAKE_BINARY_DIR}/CMakeFiles/hux_i686_probe_build
                ${CMAKE_CURRENT_LIST_DIR}/i686_probe.c COPY_FILE ${probe} OUTPUT_VARIABLE probe_log)
    if(NOT hux_i686_probe_built)
      set(hux_i686_why "the i686 toolchain did not build the probe")
    else()
      # A kernel without 32-bit compatibility refuses the program (and
      # setarch's exec then hands it to the shell), so only the exact line
      # counts.
      execute_process(COMMAND ${HUX_SETARCH} i686 ${probe} RESULT_VARIABLE probe_status
                      OUTPUT_VARIABLE probe_out ERROR_QUIET TIMEOUT 30)
      if(probe_status EQUAL 0 AND probe_out STREQUAL "i686\n")
        set(hux_i686_direct ON)
      else()
        set(hux_i686_why "this machine does not run 32-bit x86 programs")
      endif()
    endif()
  endif()
  if(HUX_I686_RUN STREQUAL "direct" AND NOT hux_i686_direct)
    message(FATAL_ERROR "HUX_I686_RUN=direct, but ${hux_i686_why}")
  endif()
endif()

if(hux_i686_direct)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HUX_SETARCH} i686)
  set(hux_i686_road "directly under the 32-bit personality (setarch i686)")
else()
  find_program(HUX_QEMU_I386 qemu-i386)
  if(NOT HUX_QEMU_I386)
    message(FATAL_ERROR "The i686 programs cannot run here: ${hux_i686_why}, and qemu-i386 is not installed "
                        "(scripts/bootstrap installs it)")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HUX_QEMU_I386})
  set(hux_i686_road "under qemu-i386 (${hux_i686_why})")
  message(NOTICE "i686 tests run under qemu-i386: ${hux_i686_why}")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/i686-road.txt "${hux_i686_road}\n")
