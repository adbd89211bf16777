# 32-bit x86 Linux, the product target. Built with the host compiler in -m32
# mode; CTest runs its programs directly or under qemu-i386, as
# cmake/i686_run.cmake finds this machine can.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Position-dependent code: 32-bit x86 has no PC-relative data addressing, so
# position-independent code spends a register and a helper call in every
# function that touches a global, which is most of the library's road (and
# under the emulator, where every return is a lookup, 1.6 times a bus scan).
set(CMAKE_C_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
