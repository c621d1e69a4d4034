# Included by CPack before it makes a package, after the settings that the build wrote in
# packaging/cpack-config.cmake: KESTRILON_SOURCE_DIR and KESTRILON_BINARY_DIR, and for a Debian package
# KESTRILON_DEB_PROGRAM, KESTRILON_DEB_ARCHITECTURE, KESTRILON_HELP_DOCDIR (the documents folder
# that --help names), KESTRILON_PACKAGE_DOCDIR (the package's) and, for a cross build,
# KESTRILON_DEB_LIBRARY_DIR.

# Every file in a package carries SOURCE_DATE_EPOCH as its time, so that the same sources give the
# same bytes: the time of the last commit, unless it is set already.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${KESTRILON_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE status)
  if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  else()
    message(WARNING "kestrilon: ${KESTRILON_SOURCE_DIR} is not a git checkout, so the package's "
      "files carry the time of this run; set SOURCE_DATE_EPOCH to make the same bytes again")
  endif()
endif()
# A ZIP stores times in the local zone: the same one everywhere gives the same bytes.
set(ENV{TZ} UTC)

# The program of a Debian package names the folder of its documents in --help: the package's.
if(CPACK_GENERATOR STREQUAL "DEB" AND DEFINED KESTRILON_HELP_DOCDIR AND
   NOT KESTRILON_HELP_DOCDIR STREQUAL KESTRILON_PACKAGE_DOCDIR)
  message(FATAL_ERROR "kestrilon: the program's --help names ${KESTRILON_HELP_DOCDIR}, but the "
    "Debian package installs the documents in ${KESTRILON_PACKAGE_DOCDIR}: configure the build "
    "with -DCMAKE_INSTALL_PREFIX=/usr (the deb preset does)")
endif()

# The Debian package's dependencies: the runtime libraries the program was linked against and the
# versions they must have, from dpkg-shlibdeps (Debian package dpkg-dev). For a cross build it
# reads the target's libraries where Debian's cross compilers put them; their packages carry the
# target's library packages' names with a suffix (libgcc-s1-arm64-cross) or an architecture
# (libc6:arm64), which are dropped, since the package is installed on a machine of that
# architecture.
if(CPACK_GENERATOR STREQUAL "DEB" AND DEFINED KESTRILON_DEB_PROGRAM)
  set(work ${KESTRILON_BINARY_DIR}/packaging/shlibdeps)
  file(MAKE_DIRECTORY ${work}/debian)
  file(WRITE ${work}/debian/control "")
  set(arguments -O -e ${KESTRILON_DEB_PROGRAM})
  if(DEFINED KESTRILON_DEB_LIBRARY_DIR)
    list(PREPEND arguments -l${KESTRILON_DEB_LIBRARY_DIR})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${KESTRILON_DEB_ARCHITECTURE}
      dpkg-shlibdeps ${arguments}
    WORKING_DIRECTORY ${work} OUTPUT_VARIABLE output ERROR_VARIABLE errors
    RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE ${work})
  if(NOT status EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "kestrilon: dpkg-shlibdeps found no dependencies of "
      "${KESTRILON_DEB_PROGRAM}:\n${errors}")
  endif()
  string(REPLACE ", " ";" found "${CMAKE_MATCH_1}")
  set(depends "")
  foreach(dependency IN LISTS found)
    string(REPLACE "-${KESTRILON_DEB_ARCHITECTURE}-cross" "" dependency "${dependency}")
    string(REPLACE ":${KESTRILON_DEB_ARCHITECTURE}" "" dependency "${dependency}")
    if(DEFINED KESTRILON_DEB_LIBRARY_DIR AND NOT dependency MATCHES "[(]")
      # A cross library that states no version needs at least the one linked against, as
      # a native library's symbols file would say.
      execute_process(COMMAND dpkg-query --show --showformat=\${Version}
          ${dependency}-${KESTRILON_DEB_ARCHITECTURE}-cross
        OUTPUT_VARIABLE linked ERROR_QUIET)
      if(linked MATCHES "^([0-9.]+)")
        string(APPEND dependency " (>= ${CMAKE_MATCH_1})")
      endif()
    endif()
    list(APPEND depends "${dependency}")
  endforeach()
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
