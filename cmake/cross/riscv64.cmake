set(SCHEDA_DEB_ARCH riscv64)
set(SCHEDA_MACHINE "RISC-V|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
