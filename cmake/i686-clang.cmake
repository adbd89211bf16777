# 32-bit x86 Linux built by clang: the sanitized build at the product's word
# size (AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, whose
# i386 runtimes come with clang's runtime package). The same target and flags
# as the product's toolchain (i686.cmake), so sizes, offsets and their
# products wrap where the product's do; CTest runs its programs as the i686
# build's (cmake/i686_run.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/i686.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
