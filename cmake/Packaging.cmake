# The Debian package: `cpack --preset release`.
set(SCHEDA_MAINTAINER "scheda maintainers <maintainers@users.noreply.c-seed-ebec0ce2.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scheda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "show a sample person and a student typed at the console")
# The summary above is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "scheda shows a built-in sample person, asks for a name, an age and a height,
and shows a student record built from the answers and a built-in surname.
It reads three answers from standard input and always writes ten lines to
standard output, so it can be used at a console or fed by a script.")
set(CPACK_PACKAGE_CONTACT ${SCHEDA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SCHEDA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

include(CPack)
