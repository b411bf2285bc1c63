# Run by cpack once it has made the ZIP (CPACK_POST_BUILD_SCRIPTS). CPack
# writes the entries in the order in which the file system lists the
# staged files, which differs from one file system to another, with the
# uid and gid of whoever runs it, and with DOS times in the local time
# zone. So the ZIP is made again from the same files by Info-ZIP's zip
# (Debian's zip): sorted by name, each 0755 if it is a program and 0644
# otherwise, whatever the umask, stamped with SOURCE_DATE_EPOCH (the
# release time, see cpack_project.cmake.in), their DOS times in UTC, and
# without the extra fields of owners and times (-X). The DOS times count
# in steps of two seconds: an odd SOURCE_DATE_EPOCH is rounded up.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  find_program(SCHEDA_ZIP zip REQUIRED)
  find_program(SCHEDA_PERL perl REQUIRED)
  # The entries are named from the folder that holds the package's own.
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${top}"
       "${CPACK_TEMPORARY_DIRECTORY}/*")
  list(SORT entries)
  execute_process(
    COMMAND ${SCHEDA_PERL} -e
            "$t = shift; for (@ARGV) { chmod(((stat)[2] & 0100 ? 0755 : 0644), $_) && utime($t, $t, $_) or die qq($_: $!\\n) }"
            $ENV{SOURCE_DATE_EPOCH} ${entries}
    WORKING_DIRECTORY "${top}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${SCHEDA_ZIP} -X -D -q "${package}" ${entries}
    WORKING_DIRECTORY "${top}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
