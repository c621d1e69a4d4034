# Install rules and packages. `cmake --install` lays out the program, its manual page and its
# documents by GNUInstallDirs; CPack turns the same rules into a .deb on Linux and a .zip on
# Windows. Every version number comes from the project() call.
include(GNUInstallDirs)

# The manual page carries the version; man/kestrilon.1 in the build tree is the page to read or
# check.
configure_file(${PROJECT_SOURCE_DIR}/man/kestrilon.1.in ${PROJECT_BINARY_DIR}/man/kestrilon.1
  @ONLY)

if(WIN32)
  # A Windows ZIP is unpacked anywhere and run from where it lies: the program and its documents
  # side by side, no Unix tree and no manual page.
  set(KESTRILON_INSTALL_BINDIR .)
  set(KESTRILON_INSTALL_DOCDIR .)
else()
  set(KESTRILON_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KESTRILON_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS kestrilon RUNTIME DESTINATION ${KESTRILON_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${KESTRILON_INSTALL_DOCDIR})
# Beside the README as in the source tree, so that its links hold.
install(FILES ${PROJECT_SOURCE_DIR}/docs/protocol.md ${PROJECT_SOURCE_DIR}/docs/data-flow.svg
  DESTINATION ${KESTRILON_INSTALL_DOCDIR}/docs)
if(NOT WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/man/kestrilon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME kestrilon)
set(CPACK_PACKAGE_VENDOR "The kestrilon authors")
set(CPACK_PACKAGE_CONTACT "The kestrilon authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console filter from JSON Lines events to action records")
set(CPACK_PACKAGE_DESCRIPTION "\
kestrilon reads JSON Lines on standard input and, for every event record,
writes four one-member JSON action records on standard output (a key
chord, a pause, the event's text and a commit flag), each flushed at once.
Other records are passed over; a line that is not well-formed JSON gets
one notice on standard error.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
# A source package would sweep up build trees; the repository is the source.
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(kestrilon_windows_arch win64)
  else()
    set(kestrilon_windows_arch win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME kestrilon-${PROJECT_VERSION}-${kestrilon_windows_arch})
else()
  set(CPACK_GENERATOR DEB)
  # kestrilon_<version>_<architecture>.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C and C++ runtime versions the program was linked against, worked out by dpkg-shlibdeps
  # (Debian package dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
