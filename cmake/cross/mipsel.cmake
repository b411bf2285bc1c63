set(SCHEDA_DEB_ARCH mipsel)
set(SCHEDA_MACHINE "MIPS R3000|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
