# Toolchain for 32-bit x86 Linux (i686: a 32-bit size_t and long, and no
# SSE2 by default, so the scanner takes its plain loops). An x86-64 machine
# runs the target's programs natively, through the dynamic loader of the
# cross sysroot with its libraries (the host need not have 32-bit libraries
# of its own); a kernel that cannot run 32-bit programs gets qemu-i386.
# scripts/cross.sh i686 uses it.
set(TOML_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
set(TOML_CROSS_LOADER ${TOML_CROSS_SYSROOT}/lib/ld-linux.so.2)
execute_process(COMMAND ${TOML_CROSS_LOADER} --version RESULT_VARIABLE TOML_CROSS_NATIVE
                OUTPUT_QUIET ERROR_QUIET)
if(TOML_CROSS_NATIVE EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOML_CROSS_LOADER} --library-path
      ${TOML_CROSS_SYSROOT}/lib)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386 -L ${TOML_CROSS_SYSROOT})
endif()
