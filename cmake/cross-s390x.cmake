# Toolchain for s390x Linux, a big-endian target (with an unsigned char);
# the target's programs run under qemu-s390x with the libraries of the
# cross sysroot. scripts/cross.sh s390x uses it.
set(TOML_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x -L ${TOML_CROSS_SYSROOT})
