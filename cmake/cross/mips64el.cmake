set(SCHEDA_DEB_ARCH mips64el)
set(SCHEDA_MACHINE "MIPS R3000|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
