set(SCHEDA_DEB_ARCH i386)
set(SCHEDA_MACHINE "Intel 80386|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
