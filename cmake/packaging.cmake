# What an installation gets besides the program, laid out so that the same
# install rules make the Debian package: `cpack -G DEB` (or the `package`
# target) in the build directory writes dialbook_<version>_<arch>.deb.

# Man pages and changelogs go in compressed, as Debian wants them; gzip -n
# keeps the package the same from build to build.
set(DIALBOOK_GZ_DIR ${CMAKE_BINARY_DIR}/gz)
add_custom_command(
  OUTPUT ${DIALBOOK_GZ_DIR}/dialbook.1.gz ${DIALBOOK_GZ_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DIALBOOK_GZ_DIR}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/dialbook.1 > ${DIALBOOK_GZ_DIR}/dialbook.1.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${DIALBOOK_GZ_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/dialbook.1 ${PROJECT_SOURCE_DIR}/docs/changelog
  VERBATIM)
add_custom_target(compressed_docs ALL
  DEPENDS ${DIALBOOK_GZ_DIR}/dialbook.1.gz ${DIALBOOK_GZ_DIR}/changelog.gz)

install(FILES ${DIALBOOK_GZ_DIR}/dialbook.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/copyright ${DIALBOOK_GZ_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dialbook)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dialbook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Dialbook developers <dialbook@dialbook.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS-list door for bulletin board systems")
# CPack puts the summary first and indents every line; an empty line
# becomes Debian's " ." paragraph break.
set(CPACK_PACKAGE_DESCRIPTION
  "Dialbook keeps a shared directory of other bulletin boards for the callers
of a BBS: a caller adds listings (board name, sysop, telephone, hours,
location, modem, features and a description), changes or deletes their
own, and browses everyone's. After every change it rewrites two bulletin
files for the host board to show.

The board starts it as a native door with a DOOR.SYS drop file, with the
caller on the standard streams, a socket or a serial line. A sample
installation is in /usr/share/dialbook/sample.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
