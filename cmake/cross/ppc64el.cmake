set(SCHEDA_DEB_ARCH ppc64el)
set(SCHEDA_MACHINE "PowerPC64|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
