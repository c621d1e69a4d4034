# Every release package from one build tree, `cmake --workflow --preset packages`: the Debian
# package for amd64 and for arm64, a tarball with a statically linked program for x86-64 and for
# aarch64 Linux, and the Windows ZIP. This tree compiles nothing itself. Each package is made in
# a build tree of its own below it, configured from this checkout as a release build of the
# program alone for its target, and packed there by CPack; the packages are then gathered in
# KESTRILON_PACKAGE_DIR with SHA256SUMS over all of them. The tests of this tree check each
# package as a user would meet it: lintian on the .debs, the end-to-end suite against the program
# of every Linux package (under qemu-user for aarch64, as the aarch64 build runs its suites), the
# tarballs' programs started in an empty root, the files and links of every package.
#
# Needs what the builds need (g++, g++-aarch64-linux-gnu, g++-mingw-w64-x86-64-posix, libgtest-dev
# for the end-to-end suite, dpkg-dev) and, for the tests, qemu-user, lintian, python3 and, where
# installed, qemu-user-static (an aarch64 program in an empty root) and wine (the ZIP's program).
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  message(FATAL_ERROR "The release packages are built on an x86-64 Linux machine, which makes "
    "the aarch64 and Windows ones with Debian's cross compilers")
endif()

set(KESTRILON_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/build/packages CACHE PATH
  "Where the release packages and SHA256SUMS are written")
# The CPUs this process may run on (nproc honours the CPU affinity a run was started with), not
# every core of the machine.
execute_process(COMMAND nproc OUTPUT_VARIABLE kestrilon_cpus OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE nproc_status)
if(NOT nproc_status EQUAL 0 OR NOT kestrilon_cpus MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT kestrilon_cpus QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(KESTRILON_PACKAGE_JOBS ${kestrilon_cpus} CACHE STRING
  "How many compile jobs each package's build runs at once")
set(kestrilon_jobs ${KESTRILON_PACKAGE_JOBS})

set(kestrilon_release_options -DCMAKE_BUILD_TYPE=Release -DKESTRILON_WERROR=ON
  -DKESTRILON_BUILD_TESTS=OFF -DKESTRILON_BUILD_BENCH=OFF)
set(kestrilon_toolchain_aarch64 -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake)
set(kestrilon_toolchain_windows
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake)

# The packages: a name, the file CPack makes, and the options of its build tree.
set(kestrilon_packages deb-amd64 deb-arm64 tarball-x86_64 tarball-aarch64 zip-win64)
set(kestrilon_file_deb-amd64 kestrilon_${PROJECT_VERSION}-1_amd64.deb)
# A Debian package installs under /usr, and its program's --help names the documents there.
set(kestrilon_options_deb-amd64 -DKESTRILON_PACKAGE=deb -DCMAKE_INSTALL_PREFIX=/usr)
set(kestrilon_file_deb-arm64 kestrilon_${PROJECT_VERSION}-1_arm64.deb)
set(kestrilon_options_deb-arm64 -DKESTRILON_PACKAGE=deb -DCMAKE_INSTALL_PREFIX=/usr
  ${kestrilon_toolchain_aarch64})
set(kestrilon_file_tarball-x86_64 kestrilon-${PROJECT_VERSION}-linux-x86_64.tar.gz)
set(kestrilon_options_tarball-x86_64 -DKESTRILON_PACKAGE=tarball)
set(kestrilon_file_tarball-aarch64 kestrilon-${PROJECT_VERSION}-linux-aarch64.tar.gz)
set(kestrilon_options_tarball-aarch64 -DKESTRILON_PACKAGE=tarball ${kestrilon_toolchain_aarch64})
set(kestrilon_file_zip-win64 kestrilon-${PROJECT_VERSION}-win64.zip)
set(kestrilon_options_zip-win64 ${kestrilon_toolchain_windows})

# The build trees are driven one after another, each with every core; a make above them would
# hand them a job server they cannot use.
set(kestrilon_sub_build ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MAKELEVEL)
set(kestrilon_package_files "")
foreach(package IN LISTS kestrilon_packages)
  set(tree ${CMAKE_BINARY_DIR}/${package})
  set(file ${kestrilon_file_${package}})
  list(APPEND kestrilon_package_files ${tree}/packages/${file})
  # Always run: the build tree and CPack decide what is out of date.
  add_custom_target(kestrilon_package_${package} ALL
    COMMAND ${kestrilon_sub_build} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${tree}
      -G ${CMAKE_GENERATOR} ${kestrilon_release_options} ${kestrilon_options_${package}}
    COMMAND ${kestrilon_sub_build} ${CMAKE_COMMAND} --build ${tree} --parallel ${kestrilon_jobs}
    COMMAND ${kestrilon_sub_build} ${CMAKE_CPACK_COMMAND} --config ${tree}/CPackConfig.cmake
      -B ${tree}/packages
    COMMENT "Making ${file}" VERBATIM)
endforeach()
# Packages are made one after another, so that no two builds share the cores.
set(previous "")
foreach(package IN LISTS kestrilon_packages)
  if(previous)
    add_dependencies(kestrilon_package_${package} kestrilon_package_${previous})
  endif()
  set(previous ${package})
endforeach()

add_custom_target(kestrilon_release_packages ALL
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${KESTRILON_PACKAGE_DIR} "-DFILES=${kestrilon_package_files}"
    -P ${PROJECT_SOURCE_DIR}/cmake/gather-packages.cmake
  COMMENT "Gathering the packages in ${KESTRILON_PACKAGE_DIR}" VERBATIM)
add_dependencies(kestrilon_release_packages kestrilon_package_${previous})

# The end-to-end suite, built for this machine; it runs each package's program from outside.
set(KESTRILON_PACKAGE_E2E "" CACHE FILEPATH
  "The host-built end-to-end suite of this checkout to run on the packages; empty: build one")
if(KESTRILON_PACKAGE_E2E)
  set(e2e_suite ${KESTRILON_PACKAGE_E2E})
else()
  set(e2e_tree ${CMAKE_BINARY_DIR}/e2e)
  set(e2e_suite ${e2e_tree}/tests/e2e/kestrilon_e2e_tests)
  add_custom_target(kestrilon_package_e2e_suite ALL
    COMMAND ${kestrilon_sub_build} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${e2e_tree}
      -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release -DKESTRILON_WERROR=ON
      -DKESTRILON_BUILD_TESTS=ON -DKESTRILON_BUILD_BENCH=OFF
    COMMAND ${kestrilon_sub_build} ${CMAKE_COMMAND} --build ${e2e_tree} --parallel ${kestrilon_jobs}
      --target kestrilon_e2e_tests
    COMMENT "Building the end-to-end suite" VERBATIM)
  add_dependencies(kestrilon_package_e2e_suite kestrilon_release_packages)
endif()

enable_testing()
find_program(KESTRILON_BASH bash REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(checks ${PROJECT_SOURCE_DIR}/tests/install)
set(packed ${KESTRILON_PACKAGE_DIR})
# The emulator of the aarch64 build's tests, with the target's libraries from the cross sysroot.
set(aarch64_emulator "prlimit --core=0 qemu-aarch64 -L /usr/aarch64-linux-gnu")

add_test(NAME sha256sums COMMAND ${KESTRILON_BASH} ${checks}/check-sums.sh ${packed}
  ${kestrilon_file_deb-amd64} ${kestrilon_file_deb-arm64} ${kestrilon_file_tarball-x86_64}
  ${kestrilon_file_tarball-aarch64} ${kestrilon_file_zip-win64})

foreach(architecture amd64 arm64)
  set(deb ${packed}/${kestrilon_file_deb-${architecture}})
  set(emulator "")
  if(architecture STREQUAL "arm64")
    set(emulator --emulator ${aarch64_emulator})
  endif()
  add_test(NAME deb_${architecture} COMMAND ${KESTRILON_BASH} ${checks}/check-deb.sh
    --architecture ${architecture} ${emulator} ${deb})
  add_test(NAME lintian_${architecture} COMMAND ${KESTRILON_BASH} ${checks}/run-lintian.sh ${deb})
  kestrilon_skip_when_tool_missing(lintian_${architecture})
  add_test(NAME e2e_deb_${architecture} COMMAND ${KESTRILON_BASH} ${checks}/run-e2e-on-package.sh
    ${e2e_suite} ${deb} ${emulator})
endforeach()

foreach(processor x86_64 aarch64)
  set(tarball ${packed}/${kestrilon_file_tarball-${processor}})
  set(emulator "")
  if(processor STREQUAL "aarch64")
    set(emulator --emulator "prlimit --core=0 qemu-aarch64")
  endif()
  add_test(NAME tarball_${processor} COMMAND ${KESTRILON_BASH} ${checks}/check-tarball.sh
    --processor ${processor} ${tarball})
  add_test(NAME e2e_tarball_${processor} COMMAND ${KESTRILON_BASH}
    ${checks}/run-e2e-on-package.sh ${e2e_suite} ${tarball}
    ${emulator})
endforeach()

add_test(NAME zip_win64 COMMAND ${KESTRILON_BASH} ${checks}/check-zip.sh
  ${packed}/${kestrilon_file_zip-win64} ${KESTRILON_WINE_PREFIX})

set_tests_properties(sha256sums deb_amd64 deb_arm64 lintian_amd64 lintian_arm64 e2e_deb_amd64
  e2e_deb_arm64 tarball_x86_64 tarball_aarch64 e2e_tarball_x86_64 e2e_tarball_aarch64 zip_win64
  PROPERTIES LABELS packages TIMEOUT 600)
