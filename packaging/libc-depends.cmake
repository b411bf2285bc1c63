# Writes to OUTPUT the Debian dependency of PROGRAM, a program that may link
# only the C library (libc6) dynamically: nothing for a static one, else libc6 at
# the newest symbol version the program asks of it. Fails when the program
# needs any other shared library.
# Usage: cmake -DPROGRAM=scheda -DREADELF=readelf -DOUTPUT=file -P libc-depends.cmake
# readelf runs in the C locale, as other locales may translate its labels.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${READELF} -dW ${PROGRAM}
                OUTPUT_VARIABLE dynamic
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
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${READELF} -VW ${PROGRAM}
                  OUTPUT_VARIABLE versions
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" names "${versions}")
  set(newest 0)
  foreach(name IN LISTS names)
    string(REGEX REPLACE ".*GLIBC_" "" version "${name}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  # Some features are asked for by a version of their own, such as packed
  # relative relocations by GLIBC_ABI_DT_RELR: each, with the first libc6
  # version that has it, is a line of libc6-abi-versions, which
  # tests/tree_checks.sh reads too.
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/libc6-abi-versions abi_versions)
  foreach(entry IN LISTS abi_versions)
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 first)
    if(versions MATCHES "Name: ${name} " AND newest VERSION_LESS first)
      set(newest ${first})
    endif()
  endforeach()
  set(depends "libc6 (>= ${newest})")
endif()
file(WRITE ${OUTPUT} "${depends}")
