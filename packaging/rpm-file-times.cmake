# Run by cpack after it has installed what goes into a package, before it
# makes the package (CPACK_PRE_BUILD_SCRIPTS). rpmbuild lowers to
# SOURCE_DATE_EPOCH the times of the files newer than it, but keeps those
# of older ones, such as the README copied with the time of its checkout:
# for the RPM, every file and folder is given that time first. (CPack
# stamps each member of a .deb with it itself.)
if(NOT CPACK_GENERATOR STREQUAL "RPM")
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
find_program(SCHEDA_PERL perl REQUIRED)
execute_process(
  COMMAND ${SCHEDA_PERL} -e
          "utime($ARGV[0], $ARGV[0], @ARGV[1..$#ARGV]) == $#ARGV or die qq(utime: $!\\n)"
          $ENV{SOURCE_DATE_EPOCH} ${staged}
  COMMAND_ERROR_IS_FATAL ANY)
