# Builds an INTERFACE target that carries the project's warning flags, so that
# every target links one list instead of repeating it.
function(scheda_add_warnings_target name as_errors)
  set(flags
      -Wall                 # The common set of likely mistakes.
      -Wextra               # More of them: unused parameters, missing initialisers.
      -Wpedantic            # Extensions that would tie the code to one compiler.
      -Wconversion          # Silent narrowing, e.g. a double stored into a float height.
      -Wsign-conversion     # Signed and unsigned mixed, e.g. ages against sizes.
      -Wshadow              # A constructor argument hiding the field it fills.
      -Wold-style-cast      # C casts hide which conversion they perform.
      -Wcast-align          # Casts that raise the alignment a pointer needs.
      -Wnon-virtual-dtor    # A base with virtual functions but no virtual destructor.
      -Woverloaded-virtual  # A derived function hiding a base overload.
      -Wdouble-promotion    # A float widened to double without anyone asking.
      -Wformat=2            # Format strings that are not literals or do not match.
      -Wimplicit-fallthrough  # A switch case running into the next one.
      -Wnull-dereference    # Paths that the compiler proves dereference null.
      -Wunused              # Dead variables, functions and parameters.
  )
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND flags
         -Wmisleading-indentation  # Indentation that suggests a block that is not there.
         -Wduplicated-cond    # The same condition twice in an if-else chain.
         -Wduplicated-branches  # Both branches of an if doing the same thing.
         -Wlogical-op         # Logical operators that are probably bitwise ones.
         -Wuseless-cast       # A cast to the type the value already has.
    )
  endif()
  if(as_errors)
    list(APPEND flags -Werror)  # Keep the dev and CI builds free of warnings.
  endif()
  add_library(${name} INTERFACE)
  target_compile_options(${name} INTERFACE ${flags})
endfunction()
