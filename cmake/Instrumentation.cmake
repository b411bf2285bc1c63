# Builds the INTERFACE target scheda_instrumentation, which every target of
# the project links, so that the program, its libraries, the tests and the
# fuzz target are built and instrumented alike: the sanitizers, the
# fuzzer's coverage, the coverage counts, and the debug information's paths
# and format.
function(scheda_add_instrumentation_target)
  add_library(scheda_instrumentation INTERFACE)
  # Where the presets ask for it, debug information names files relative
  # to the source folder, so that a build, and its packages, do not depend
  # on where the sources were checked out. A distribution's build keeps the
  # absolute paths, which its own tools (debugedit) rewrite.
  if(SCHEDA_RELATIVE_PATHS)
    target_compile_options(scheda_instrumentation INTERFACE
                           -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
  endif()
  # valgrind 3.19, Debian 12's, cannot read the DWARF 5 debug information
  # that clang 19 writes by default, and the memcheck tests need it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(scheda_instrumentation INTERFACE
                           $<$<CONFIG:Debug,RelWithDebInfo>:-gdwarf-4>)
  endif()
  if(SCHEDA_SANITIZERS)
    target_compile_options(scheda_instrumentation INTERFACE
                           -fsanitize=address,undefined
                           -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(scheda_instrumentation INTERFACE
                        -fsanitize=address,undefined)
  endif()
  # What libFuzzer needs to steer its inputs, in every object it runs; the
  # fuzz target links libFuzzer itself.
  if(SCHEDA_FUZZ)
    target_compile_options(scheda_instrumentation INTERFACE
                           -fsanitize=fuzzer-no-link)
  endif()
  if(SCHEDA_COVERAGE)
    target_compile_options(scheda_instrumentation INTERFACE --coverage)
    target_link_options(scheda_instrumentation INTERFACE --coverage)
  endif()
endfunction()
