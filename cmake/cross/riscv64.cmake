# Cross-builds for riscv64: see debian.cmake.
set(SCHEDA_DEB_ARCH riscv64)
# What readelf calls its programs' machine, and their byte order, which
# tests/cross.sh checks.
set(SCHEDA_MACHINE "RISC-V|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
