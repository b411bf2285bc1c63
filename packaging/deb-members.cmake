# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS), so
# that a .deb's bytes depend on its files alone (deb-members.pl):
# - CPack gives each member of a .deb the mode of the file it wrote it
#   from, so under a umask such as 0002 they are 0664, where dpkg-deb
#   writes 0644;
# - CPack's Installed-Size adds the sizes of the folders as the file system
#   reports them (4 KiB each on ext4, less on a tmpfs). It is counted here
#   as dpkg-gencontrol counts it: each file's size in KiB, rounded up, and
#   1 for each folder or other entry, the package's top folder (its /) too,
#   as dpkg-gencontrol counts the folder it is given.
#   The check of the .deb (tests/tree_checks.sh) asks dpkg-gencontrol.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  # The package's files are the folders at the top of the staging folder,
  # where CPack also keeps the members it makes.
  file(GLOB tops LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  set(entries "")
  foreach(top IN LISTS tops)
    if(IS_DIRECTORY "${top}")
      file(GLOB_RECURSE below LIST_DIRECTORIES true "${top}/*")
      list(APPEND entries "${top}" ${below})
    endif()
  endforeach()
  set(kib 1)
  foreach(entry IN LISTS entries)
    # A link's size is that of the path it holds: 1 KiB, rounded up.
    if(IS_DIRECTORY "${entry}" OR IS_SYMLINK "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  find_program(SCHEDA_PERL perl REQUIRED)
  execute_process(COMMAND ${SCHEDA_PERL} ${CMAKE_CURRENT_LIST_DIR}/deb-members.pl
                          ${package} ${kib}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
