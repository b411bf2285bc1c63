# Writes to OUTPUT the Debian dependency of PROGRAM, a program that may link
# only the C library (libc6) dynamically: nothing for a static one, else libc6 at
# the newest symbol version the program asks of it. Fails when the program
# needs any other shared library.
# Usage: cmake -DPROGRAM=scheda -DREADELF=readelf -DOUTPUT=file -P libc-depends.cmake
execute_process(COMMAND ${READELF} -dW ${PROGRAM} OUTPUT_VARIABLE dynamic
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
# The C library, its maths library and its dynamic loader, which all come
# in the package libc6, as a regular expression that hardened.sh reads too.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/libc6-libraries libc6)
foreach(entry IN LISTS needed)
  if(NOT entry MATCHES "\\[(${libc6})\\]$")
    message(FATAL_ERROR "${PROGRAM} needs a library other than the C library: ${entry}")
  endif()
endforeach()

set(depends "")
if(needed)
  execute_process(COMMAND ${READELF} -VW ${PROGRAM} OUTPUT_VARIABLE versions
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" names "${versions}")
  set(newest 0)
  foreach(name IN LISTS names)
    string(REGEX REPLACE ".*GLIBC_" "" version "${name}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  # Packed relative relocations are asked for by a version of their own,
  # which the C library has had since 2.36.
  if(versions MATCHES "Name: GLIBC_ABI_DT_RELR" AND newest VERSION_LESS 2.36)
    set(newest 2.36)
  endif()
  set(depends "libc6 (>= ${newest})")
endif()
file(WRITE ${OUTPUT} "${depends}")
