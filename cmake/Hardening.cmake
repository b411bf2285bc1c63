# The hardening a distribution gives every binary it ships (Debian's
# `dpkg-buildflags`), as far as the target takes it. The flags are probed
# with the compiler and linker of the build, all in one build first, and
# each on its own only where that fails: one they reject, or accept only
# with a warning that they ignore it, is left out, and configuring says
# which and why. The reasons below say what each flag leaves in the
# program.

include_guard(GLOBAL)

# Relative relocations packed (RELR), for a static PIE: each start applies
# them in far fewer instructions. Linkers that do not know it for the
# target ignore it with a warning.
set(SCHEDA_RELR_FLAG -Wl,-z,pack-relative-relocs)

# Sets the cache variable `result` to whether the program's own sources
# build with COMPILE options and LINK options without an error or a
# warning, and `result`_REASON to the first complaint of the compiler or
# linker. The program itself is the probe, so that a flag the compiler
# cannot use for its code, or crashes on, is left out. The options come
# after the flags in force (CMAKE_CXX_FLAGS, where a distribution puts its
# own), as the targets' options do in the build, and reach the link too, as
# the hardening target's do. The probe is optimised, as the release build
# is: _FORTIFY_SOURCE warns without -O. It fails where _FORTIFY_SOURCE=3 is
# asked for but the C library does not check at that level.
function(scheda_probe result)
  if(DEFINED CACHE{${result}})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 probe "" "" "COMPILE;LINK")
  set(folder ${CMAKE_BINARY_DIR}/CMakeFiles/scheda_probe)
  file(WRITE ${folder}/fortify_level.cpp [=[
#include <cstring>
#if _FORTIFY_SOURCE == 3 && __USE_FORTIFY_LEVEL != 3
#error "_FORTIFY_SOURCE=3 is not in effect"
#endif
]=])
  file(GLOB program_sources ${PROJECT_SOURCE_DIR}/app/*.cpp
       ${PROJECT_SOURCE_DIR}/records/*.cpp)
  # try_compile() builds with the CMAKE_CXX_FLAGS and the standard of this
  # scope; the targets ask for C++17.
  if(NOT CMAKE_CXX_STANDARD)
    set(CMAKE_CXX_STANDARD 17)
  endif()
  list(JOIN probe_COMPILE " " options)
  string(APPEND CMAKE_CXX_FLAGS " -O2 ${options}")
  try_compile(works ${folder}/build
              SOURCES ${program_sources} ${folder}/fortify_level.cpp
              CMAKE_FLAGS -DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}
              LINK_OPTIONS ${probe_LINK}
              OUTPUT_VARIABLE output NO_CACHE)
  string(REGEX MATCH "[^\n]*(: error|: warning|: internal compiler error|cannot find|not supported)[^\n]*"
         complaint "${output}")
  # The linker is named by its full path; its own name is enough.
  string(REGEX REPLACE "^[^ ]*/" "" complaint "${complaint}")
  if(works AND complaint STREQUAL "")
    set(${result} ON CACHE INTERNAL "")
  else()
    set(${result} OFF CACHE INTERNAL "")
    set(${result}_REASON "${complaint}" CACHE INTERNAL "")
  endif()
endfunction()

# Probes the COMPILE and LINK options at once, as scheda_probe does. Where
# they pass, each probe named after SETS, that of one of the flags alone,
# is set to pass as well, and is not run; where they fail, nothing is set,
# and each flag is then probed on its own, to say which is left out and
# why. Most toolchains take every flag, so that one build is enough.
function(scheda_probe_at_once)
  cmake_parse_arguments(PARSE_ARGV 0 probe "" "" "COMPILE;LINK;SETS")
  set(unknown "")
  foreach(single IN LISTS probe_SETS)
    if(NOT DEFINED CACHE{${single}})
      set(unknown ${single})
    endif()
  endforeach()
  list(LENGTH probe_SETS count)
  if(unknown STREQUAL "" OR count LESS 2)
    return()
  endif()
  # Named after the flags, so that other flags are probed anew.
  string(MD5 flags "${probe_COMPILE};LINK;${probe_LINK}")
  set(together SCHEDA_TAKES_AT_ONCE_${flags})
  scheda_probe(${together} COMPILE ${probe_COMPILE} LINK ${probe_LINK})
  if(${together})
    foreach(single IN LISTS probe_SETS)
      set(${single} ON CACHE INTERNAL "")
    endforeach()
  endif()
endfunction()

# Sets `words` to the words of the flag, and `probe` to the name of the
# probe of it alone.
macro(scheda_flag_probe flag words probe)
  separate_arguments(${words} UNIX_COMMAND "${flag}")
  string(MAKE_C_IDENTIFIER "SCHEDA_TAKES_${flag}" ${probe})
endmacro()

# Appends to the list `kept` those of the flags that the probe `kind`
# (COMPILE or LINK) accepts, each probed on its own and after the -fPIE that
# the program's objects are built with, and reports the others. Words that
# only make sense together are given as one string, separated by blanks.
# All of them are probed at once first, and one at a time where that fails.
function(scheda_keep_accepted kept kind)
  set(accepted ${${kept}})
  set(all_words "")
  set(probes "")
  foreach(flag IN LISTS ARGN)
    scheda_flag_probe("${flag}" words probe)
    list(APPEND all_words ${words})
    list(APPEND probes ${probe})
  endforeach()
  if(kind STREQUAL COMPILE)
    scheda_probe_at_once(COMPILE -fPIE ${all_words} SETS ${probes})
  else()
    scheda_probe_at_once(COMPILE -fPIE LINK ${all_words} SETS ${probes})
  endif()
  foreach(flag IN LISTS ARGN)
    scheda_flag_probe("${flag}" words probe)
    if(kind STREQUAL COMPILE)
      scheda_probe(${probe} COMPILE -fPIE ${words})
    else()
      scheda_probe(${probe} COMPILE -fPIE LINK ${words})
    endif()
    if(${probe})
      list(APPEND accepted ${words})
    else()
      message(STATUS "Hardening: ${flag} left out: ${${probe}_REASON}")
    endif()
  endforeach()
  set(${kept} ${accepted} PARENT_SCOPE)
endfunction()

# Builds two INTERFACE targets: scheda_hardening carries the hardening's
# compile flags, for every object of the program, and scheda_program_link
# the link flags, for the program alone, so that the test programs that
# link the same libraries are linked as usual. With `enabled` false the
# first carries nothing, and with `static` false the second carries only
# the hardening's link flags.
function(scheda_add_hardening_targets enabled static)
  add_library(scheda_hardening INTERFACE)
  add_library(scheda_program_link INTERFACE)
  set(compile_flags
      # Code that runs at any address, so that the program's can be random.
      -fPIE
      # A canary, checked on return, in each function with a local array or
      # an address taken: dialogo() has one.
      -fstack-protector-strong
      # Whatever level the compiler or the distribution's flags set becomes
      # level 3, as these come after them: the C library's string and memory
      # calls are checked against sizes known at run time too. The
      # program's own code makes one such call, the memcpy() that builds a
      # failure message, which the release program makes as __memcpy_chk.
      "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3"
      # A large stack allocation probes each page and cannot jump the guard
      # page. No frame of the program is that large today; it stays so that
      # a frame made larger later is probed too.
      -fstack-clash-protection
      # x86 only: every function of the program's own code starts with an
      # end-branch mark (endbr64). The program as linked is not marked for
      # control-flow enforcement, since the static C and C++ libraries are
      # not; the marks are kept so that a CET-marked link of the same
      # objects needs no rebuild, and because the distribution builds so.
      -fcf-protection
      # Each function and object in a section of its own, so that the
      # linker can drop what nothing uses.
      -ffunction-sections
      -fdata-sections
  )
  set(link_flags "")
  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    list(APPEND link_flags
         # The data that relocation fills in turns read-only once the
         # program has started, all of it, as every symbol is bound at
         # start (full RELRO).
         -Wl,-z,relro
         -Wl,-z,now
         # The stack is never executable.
         -Wl,-z,noexecstack)
  elseif(WIN32)
    list(APPEND link_flags
         # Windows loads the program at a random address (ASLR), chosen
         # from the whole 64-bit address space. Debian 12's linker sets
         # both by default; they are asked for so that no linker's default
         # decides.
         -Wl,--dynamicbase
         -Wl,--high-entropy-va
         # Its data and stack are never executable (DEP).
         -Wl,--nxcompat)
  endif()
  # Unused sections stay out: less to relocate at each start.
  list(APPEND link_flags -Wl,--gc-sections)
  set(compile_words "")
  set(link_words "")
  set(probes "")
  foreach(kind compile link)
    foreach(flag IN LISTS ${kind}_flags)
      scheda_flag_probe("${flag}" words probe)
      list(APPEND ${kind}_words ${words})
      list(APPEND probes ${probe})
    endforeach()
  endforeach()
  # The compile options of a release build, for the fortify test: those
  # kept where the hardening is on, and those it asks for where it is off.
  set_property(GLOBAL PROPERTY SCHEDA_HARDENING_COMPILE_OPTIONS ${compile_words})
  # Everything probed at once first, the static link too, in one build.
  if(enabled)
    if(static AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
      scheda_flag_probe("${SCHEDA_RELR_FLAG}" words probe)
      list(APPEND link_words -static-pie ${words})
      list(APPEND probes SCHEDA_STATIC_PIE ${probe})
    endif()
    scheda_probe_at_once(COMPILE -fPIE ${compile_words}
                         LINK ${link_words} SETS ${probes})
  endif()
  if(static)
    scheda_static_link_flags(static_flags)
    target_link_options(scheda_program_link INTERFACE ${static_flags})
  endif()
  if(NOT enabled)
    return()
  endif()
  scheda_keep_accepted(compile COMPILE ${compile_flags})
  scheda_keep_accepted(link LINK ${link_flags})
  set_property(GLOBAL PROPERTY SCHEDA_HARDENING_COMPILE_OPTIONS ${compile})
  # The compile flags reach the link too, as in the probe: there GCC adds
  # the run-time that a flag needs, such as mingw-w64's libssp for the
  # canary.
  target_compile_options(scheda_hardening INTERFACE ${compile})
  target_link_options(scheda_hardening INTERFACE ${compile})
  target_link_options(scheda_program_link INTERFACE ${link})
endfunction()

# Sets `result` to the flags that link a program with the C++ run-time
# built in. Where the toolchain can link a static position-independent ELF
# program, it is one: it needs no shared library, so it starts without the
# dynamic loader, and its load address is still random. Where it cannot
# (the C library has no rcrt1.o), the program is a PIE that links only the
# C library dynamically. Its objects must be built with -fPIE, as the
# hardening target does and most compilers do by default. Sets
# SCHEDA_STATIC_PIE in the cache, for the package to read. A Windows
# program needs nothing more: the toolchain file links every program with
# -static, the tests too.
function(scheda_static_link_flags result)
  if(WIN32)
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    set(${result} -static-libstdc++ -static-libgcc PARENT_SCOPE)
    return()
  endif()
  scheda_probe(SCHEDA_STATIC_PIE COMPILE -fPIE LINK -static-pie)
  if(SCHEDA_STATIC_PIE)
    set(flags -static-pie)
  else()
    message(STATUS "The program links the C library dynamically, as "
                   "-static-pie fails: ${SCHEDA_STATIC_PIE_REASON}")
    set(flags -pie -static-libstdc++ -static-libgcc)
  endif()
  scheda_keep_accepted(flags LINK ${SCHEDA_RELR_FLAG})
  set(${result} ${flags} PARENT_SCOPE)
endfunction()
