set(SCHEDA_DEB_ARCH arm64)
set(SCHEDA_MACHINE "AArch64|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
