# Install rules and packages. `cmake --install` lays out the program, its manual page and its
# documents; CPack turns the same rules into a package and writes SHA256SUMS beside it. What kind
# of package a Linux build makes is KESTRILON_PACKAGE: `deb`, a Debian package laid out by
# GNUInstallDirs (the default, also the layout of a plain install), or `tarball`, one folder for
# any distribution with the program linked statically. A Windows build makes a ZIP. Every version
# number comes from the project() call.
include(GNUInstallDirs)

# kestrilon_rfc2822_date(VAR YEAR MONTH DAY HOUR): that hour UTC of that day as a Debian
# changelog dates it, "Mon, 21 Dec 2026 01:00:00 +0000".
function(kestrilon_rfc2822_date var year month day hour)
  math(EXPR month "${month}")
  math(EXPR day "${day}")
  # Sakamoto's rule for the day of the week, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  if(hour LESS 10)
    set(hour "0${hour}")
  endif()
  set(${var} "${weekday_name}, ${day} ${month_name} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()

if(WIN32)
  set(kestrilon_package zip)
else()
  set(KESTRILON_PACKAGE deb CACHE STRING
    "The Linux package that CPack makes: deb, or tarball (a static program for any distribution)")
  set_property(CACHE KESTRILON_PACKAGE PROPERTY STRINGS deb tarball)
  if(NOT KESTRILON_PACKAGE MATCHES "^(deb|tarball)$")
    message(FATAL_ERROR "KESTRILON_PACKAGE is '${KESTRILON_PACKAGE}'; it must be deb or tarball")
  endif()
  set(kestrilon_package ${KESTRILON_PACKAGE})
endif()

if(kestrilon_package STREQUAL "tarball")
  # The program uses no name service and loads nothing at run time, so a static binary runs on
  # any Linux of its architecture, with no C++ runtime installed. A hardened build stays a
  # position-independent executable. The flag goes with the libraries, at the end of the link
  # line, since a -pie that follows it would undo it.
  target_link_libraries(kestrilon PRIVATE
    $<IF:$<BOOL:${CMAKE_POSITION_INDEPENDENT_CODE}>,-static-pie,-static>)
endif()

# The manual page carries the version; man/kestrilon.1 in the build tree is the page to read or
# check, and the gzipped copy beside it is the one a Debian package installs.
configure_file(${PROJECT_SOURCE_DIR}/man/kestrilon.1.in ${PROJECT_BINARY_DIR}/man/kestrilon.1
  @ONLY)

# The maintainer named in the Debian package's control fields and its changelog.
set(KESTRILON_MAINTAINER "The kestrilon authors <kestrilon@example.org>" CACHE STRING
  "Name and mail address of the package maintainer")

if(kestrilon_package STREQUAL "deb")
  set(KESTRILON_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KESTRILON_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
else()
  # A tarball or a ZIP is unpacked anywhere and run from where it lies: the program and its
  # documents side by side, no Unix tree.
  set(KESTRILON_INSTALL_BINDIR .)
  set(KESTRILON_INSTALL_DOCDIR .)
endif()
install(TARGETS kestrilon RUNTIME DESTINATION ${KESTRILON_INSTALL_BINDIR})

# Where --help says the documents are. A tarball and the ZIP hold them beside the program, as it
# says without being told; the Unix layout puts them in the documents folder under the install
# prefix, whose full path the program is given. The Debian packages are built with the prefix
# /usr, which cpack-config.cmake holds them to.
if(kestrilon_package STREQUAL "deb")
  set(KESTRILON_HELP_DOCDIR "" CACHE PATH
    "The documents folder that kestrilon --help names; empty: the install prefix's")
  set(kestrilon_help_docdir "${KESTRILON_HELP_DOCDIR}")
  if(NOT kestrilon_help_docdir)
    set(kestrilon_help_docdir "${CMAKE_INSTALL_FULL_DOCDIR}")
  endif()
  target_compile_definitions(kestrilon PRIVATE KESTRILON_HELP_DOCDIR="${kestrilon_help_docdir}")
endif()

# The documents, each at its place in the source tree relative to the README, so that the links
# of the README and of the documents beside it hold wherever they are installed. The README a
# package installs is the user's, README.user.md installed as README.md (the repository's
# README.md is for those who build the program); the Windows ZIP has README.txt, the same for a
# Windows user, and only what that README points to.
set(kestrilon_documents LICENSE CHANGELOG.md docs/protocol.md docs/data-flow.svg
  docs/schema/event-line.schema.json docs/schema/action-record.schema.json
  docs/schema/check-finding.schema.json examples/consumer.py
  examples/producer.py examples/check-producer.py examples/sample.jsonl examples/sample.out
  examples/sample.err)
if(kestrilon_package STREQUAL "zip")
  list(APPEND kestrilon_documents docs/windows/README.txt)
else()
  list(APPEND kestrilon_documents README.user.md docs/architecture.md docs/windows/README.txt
    bench/README.md bench/throughput.svg)
endif()
# On Windows the text files get CRLF line ends, so that every editor shows their lines. The
# sample keeps its bytes: it is what the program reads and, in sample.out and sample.err, exactly
# what it writes, line feeds and all. The picture is left as it is.
set(kestrilon_crlf_documents "")
foreach(document IN LISTS kestrilon_documents)
  get_filename_component(folder ${document} DIRECTORY)
  set(source ${PROJECT_SOURCE_DIR}/${document})
  if(document STREQUAL "docs/windows/README.txt" AND kestrilon_package STREQUAL "zip")
    set(folder "")
  endif()
  if(kestrilon_package STREQUAL "zip" AND NOT document MATCHES "^examples/sample\\.|\\.svg$")
    set(converted ${PROJECT_BINARY_DIR}/crlf/${document})
    add_custom_command(OUTPUT ${converted}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${converted}
        -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake VERBATIM)
    list(APPEND kestrilon_crlf_documents ${converted})
    set(source ${converted})
  endif()
  if(document STREQUAL "README.user.md")
    install(FILES ${source} DESTINATION ${KESTRILON_INSTALL_DOCDIR} RENAME README.md)
  elseif(folder STREQUAL "")
    install(FILES ${source} DESTINATION ${KESTRILON_INSTALL_DOCDIR})
  else()
    install(FILES ${source} DESTINATION ${KESTRILON_INSTALL_DOCDIR}/${folder})
  endif()
endforeach()
if(kestrilon_crlf_documents)
  add_custom_target(kestrilon_crlf_documents ALL DEPENDS ${kestrilon_crlf_documents})
endif()

if(kestrilon_package STREQUAL "tarball")
  install(FILES ${PROJECT_BINARY_DIR}/man/kestrilon.1 DESTINATION .)
endif()

# The shell completions: in a Debian package where bash-completion, zsh and fish look for a
# package's own; in a tarball in completions/, which its README says where to put.
set(kestrilon_completions ${PROJECT_SOURCE_DIR}/completions)
if(kestrilon_package STREQUAL "deb")
  install(FILES ${kestrilon_completions}/kestrilon.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrilon)
  # zsh's folder is chosen when installing, for the prefix of that install: vendor-completions is
  # Debian's folder for its packages' completions (the Debian package installs into /usr), and
  # only Debian's zsh has it on its fpath; under any other prefix (/usr/local, a home folder), a
  # zsh looks in share/zsh/site-functions.
  install(CODE "
    set(kestrilon_zsh_folder site-functions)
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/*$\")
      set(kestrilon_zsh_folder vendor-completions)
    endif()
    file(INSTALL DESTINATION
      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${kestrilon_zsh_folder}\"
      TYPE FILE FILES \"${kestrilon_completions}/_kestrilon\")")
  install(FILES ${kestrilon_completions}/kestrilon.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
elseif(kestrilon_package STREQUAL "tarball")
  install(FILES ${kestrilon_completions}/kestrilon.bash ${kestrilon_completions}/_kestrilon
    ${kestrilon_completions}/kestrilon.fish DESTINATION completions)
endif()

# The GitHub Actions problem matcher of the notices, which a workflow loads by its path: with the
# program's data in a Debian package (a CI image may leave out /usr/share/doc), beside the
# program in a tarball or the ZIP.
set(kestrilon_matcher ${PROJECT_SOURCE_DIR}/github/kestrilon-problem-matcher.json)
if(kestrilon_package STREQUAL "deb")
  install(FILES ${kestrilon_matcher} DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrilon/github)
else()
  install(FILES ${kestrilon_matcher} DESTINATION github)
endif()

if(kestrilon_package STREQUAL "deb")
  # Debian's layout: a gzipped manual page, the licence as a machine-readable copyright file, the
  # release notes as the upstream changelog and a changelog.Debian of the package, both gzipped
  # without a name or time stamp so that the same sources give the same bytes.
  find_program(KESTRILON_GZIP gzip REQUIRED)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  string(STRIP "${license_text}" license_text)
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
  set(copyright_holder "${CMAKE_MATCH_1}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kestrilon

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${license_text}
")
  # One entry for each release in CHANGELOG.md, newest first, dated as there; the newest must be
  # this version. CHANGELOG.md gives days only, and a Debian changelog wants every entry later
  # than the one below it, so the n-th release counted from the oldest is dated n-1 hours past
  # midnight.
  file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_text)
  string(REGEX MATCHALL "\n## [0-9.]+ - [0-9]+-[0-9]+-[0-9]+" releases "${changelog_text}")
  set(debian_changelog "")
  list(LENGTH releases hour)
  foreach(release IN LISTS releases)
    math(EXPR hour "${hour} - 1")
    string(REGEX MATCH "## ([0-9.]+) - ([0-9]+)-([0-9]+)-([0-9]+)" _ "${release}")
    set(release_version ${CMAKE_MATCH_1})
    kestrilon_rfc2822_date(release_date ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}
      ${hour})
    if(debian_changelog STREQUAL "" AND NOT release_version STREQUAL PROJECT_VERSION)
      message(FATAL_ERROR "The newest release in CHANGELOG.md is ${release_version}, not "
        "${PROJECT_VERSION}: add this version's entry")
    endif()
    string(APPEND debian_changelog "\
kestrilon (${release_version}-1) unstable; urgency=medium

  * Release ${release_version}; its changes are listed in changelog.gz beside this file.

 -- ${KESTRILON_MAINTAINER}  ${release_date}

")
  endforeach()
  string(STRIP "${debian_changelog}" debian_changelog)
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/changelog.Debian "${debian_changelog}\n")
  set(gzipped ${PROJECT_BINARY_DIR}/man/kestrilon.1.gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
  set(gzip_sources ${PROJECT_BINARY_DIR}/man/kestrilon.1 ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
  foreach(output source IN ZIP_LISTS gzipped gzip_sources)
    add_custom_command(OUTPUT ${output}
      COMMAND ${KESTRILON_GZIP} -9 -n -c ${source} > ${output}
      DEPENDS ${source} VERBATIM)
  endforeach()
  add_custom_target(kestrilon_gzipped_documents ALL DEPENDS ${gzipped})

  install(FILES ${PROJECT_BINARY_DIR}/man/kestrilon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${KESTRILON_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME kestrilon)
set(CPACK_PACKAGE_VENDOR "The kestrilon authors")
set(CPACK_PACKAGE_CONTACT "${KESTRILON_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console filter from JSON Lines events to action records")
set(CPACK_PACKAGE_DESCRIPTION "\
kestrilon reads JSON Lines on standard input and, for every event record,
writes four one-member JSON action records on standard output (a key
chord, a pause, the event's text and a commit flag), each flushed at once.
Other records are passed over; a line that is not well-formed JSON gets
one notice on standard error.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.user.md)
set(CPACK_STRIP_FILES ON)
# A source package would sweep up build trees; the repository is the source.
set(CPACK_SOURCE_GENERATOR "")
# SHA256SUMS beside the packages, in the form `sha256sum -c` reads.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/write-sha256sums.cmake)

if(kestrilon_package STREQUAL "zip")
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(kestrilon_windows_arch win64)
  else()
    set(kestrilon_windows_arch win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME kestrilon-${PROJECT_VERSION}-${kestrilon_windows_arch})
elseif(kestrilon_package STREQUAL "tarball")
  # kestrilon-<version>-linux-<processor>.tar.gz, unpacking into a folder of the same name.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME kestrilon-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
  # kestrilon_<version>-1_<architecture>.deb: the first Debian revision of the release.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRILON_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Debian's name for the architecture built for; a cross build cannot ask dpkg, which answers
  # for the machine it runs on.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(kestrilon_debian_architecture amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(kestrilon_debian_architecture arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
    set(kestrilon_debian_architecture s390x)
  elseif(NOT CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE kestrilon_debian_architecture
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    message(FATAL_ERROR "No Debian architecture is known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${kestrilon_debian_architecture})
  # The C and C++ runtime versions the program was linked against are worked out by
  # dpkg-shlibdeps (Debian package dpkg-dev) when the package is made; see cpack-config.cmake.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()

# Read by CPack before it makes a package: the time stamp of the package's files, and the
# Debian package's dependencies. The settings that only the build knows are written here.
string(CONCAT kestrilon_cpack_settings "set(KESTRILON_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])\n"
  "set(KESTRILON_BINARY_DIR [[${PROJECT_BINARY_DIR}]])\n")
if(kestrilon_package STREQUAL "deb")
  string(APPEND kestrilon_cpack_settings
    "set(KESTRILON_DEB_PROGRAM [[$<TARGET_FILE:kestrilon>]])\n"
    "set(KESTRILON_DEB_ARCHITECTURE ${kestrilon_debian_architecture})\n"
    "set(KESTRILON_HELP_DOCDIR [[${kestrilon_help_docdir}]])\n"
    "set(KESTRILON_PACKAGE_DOCDIR [[${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}]])\n")
  if(CMAKE_CROSSCOMPILING)
    # The target's libraries, as Debian's cross compilers install them.
    string(APPEND kestrilon_cpack_settings
      "set(KESTRILON_DEB_LIBRARY_DIR [[${CMAKE_FIND_ROOT_PATH}/lib]])\n")
  endif()
endif()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/cpack-config.cmake CONTENT
  "${kestrilon_cpack_settings}include([[${PROJECT_SOURCE_DIR}/cmake/cpack-config.cmake]])\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack-config.cmake)

include(CPack)
