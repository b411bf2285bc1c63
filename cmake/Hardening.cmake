# Builds an INTERFACE target that carries the hardening a distribution gives
# every binary it ships (Debian's `dpkg-buildflags`), so that the program's
# targets link one list. With `enabled` false the target carries nothing.
function(scheda_add_hardening_target name enabled)
  add_library(${name} INTERFACE)
  if(NOT enabled)
    return()
  endif()
  set(compile_flags
      -fPIE                     # Code that runs at any address, so that the program's can be random.
      -fstack-protector-strong  # A canary in each function with a local array or an address taken.
      -U_FORTIFY_SOURCE         # Whatever level the compiler sets by default...
      -D_FORTIFY_SOURCE=3       # ...becomes checked C library calls, sizes known at run time included (needs -O).
      -fstack-clash-protection  # A large stack allocation probes each page and cannot jump the guard page.
      -fcf-protection           # Indirect branches land only on marked targets, returns match their calls.
      -ffunction-sections       # Each function and object in a section of its own...
      -fdata-sections           # ...so that the linker can drop what nothing uses.
  )
  set(link_flags
      -Wl,-z,relro         # The data that relocation fills in turns read-only once the program has started...
      -Wl,-z,now           # ...all of it, as every symbol is bound at start (full RELRO).
      -Wl,-z,noexecstack   # The stack is never executable.
      -Wl,--gc-sections    # Unused sections stay out: less to relocate at each start.
  )
  target_compile_options(${name} INTERFACE ${compile_flags})
  target_link_options(${name} INTERFACE ${link_flags})
endfunction()

# Links the executable `target` as a static position-independent program: it
# needs no shared library, so it starts without the dynamic loader, and its
# addresses are still randomised. Its objects must be built with -fPIE, as
# the hardening target does and most compilers do by default.
function(scheda_link_static_pie target)
  target_link_options(${target} PRIVATE
      -static-pie           # No shared library, no dynamic loader, and a random load address.
      -Wl,-z,pack-relative-relocs  # Relative relocations packed (RELR): each start applies them in far fewer instructions.
  )
endfunction()
