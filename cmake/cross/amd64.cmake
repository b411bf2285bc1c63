set(SCHEDA_DEB_ARCH amd64)
set(SCHEDA_MACHINE "X86-64|little")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
