# Toolchain for arm64 (aarch64) Linux, where the scanner takes its NEON
# path; the target's programs run under qemu-aarch64 with the libraries of
# the cross sysroot. scripts/cross.sh arm64 uses it.
set(TOML_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L ${TOML_CROSS_SYSROOT})
