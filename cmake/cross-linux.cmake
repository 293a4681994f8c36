# The common part of the cross toolchains (cmake/cross-*.cmake): Debian's
# cross compilers for TOML_CROSS_TRIPLE, the target's headers, libraries and
# packages looked up in its sysroot only, and the host's programs (ninja,
# bash) used as they are. The file that includes this one sets
# CMAKE_SYSTEM_PROCESSOR and CMAKE_CROSSCOMPILING_EMULATOR, through which
# add_test, gtest_discover_tests and ctest run the target's programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER /usr/bin/${TOML_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER /usr/bin/${TOML_CROSS_TRIPLE}-g++)

set(TOML_CROSS_SYSROOT /usr/${TOML_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${TOML_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
