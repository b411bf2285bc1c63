set(SCHEDA_DEB_ARCH armhf)
set(SCHEDA_MACHINE "ARM|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
