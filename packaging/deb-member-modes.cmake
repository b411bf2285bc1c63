# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack gives each member of a .deb the mode of the file it wrote it from,
# so under a umask such as 0002 they are 0664, where dpkg-deb writes 0644.
# deb-member-modes.pl gives each 0644, so that the package's bytes do not
# depend on the umask.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    find_program(SCHEDA_PERL perl REQUIRED)
    execute_process(COMMAND ${SCHEDA_PERL} ${CMAKE_CURRENT_LIST_DIR}/deb-member-modes.pl
                            ${package}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
