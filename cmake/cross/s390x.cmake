set(SCHEDA_DEB_ARCH s390x)
set(SCHEDA_MACHINE "IBM S/390|big")
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
