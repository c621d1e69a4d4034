# The tests of a cross-built Windows tree: GoogleTest is not built for the target, so the
# end-to-end suite is built for the host and run against the .exe under wine.
set(KESTRILON_HOST_E2E "" CACHE FILEPATH
  "A host-built kestrilon_e2e_tests to run against the Windows program; empty: build one here")

if(KESTRILON_HOST_E2E)
  set(host_e2e ${KESTRILON_HOST_E2E})
else()
  # A native build of the suite (and of the host program it was made with) inside this tree, so
  # that the Windows workflow needs no other build first.
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/host)
  set(host_e2e ${host_dir}/tests/e2e/kestrilon_e2e_tests)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    # Through $(MAKE), so that the sub-build shares the job slots of the outer one.
    set(host_build $(MAKE) kestrilon_e2e_tests)
  else()
    set(host_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target kestrilon_e2e_tests)
  endif()
  ExternalProject_Add(kestrilon_host_e2e
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${host_dir}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=Release
      -DKESTRILON_WERROR=${KESTRILON_WERROR}
      -DKESTRILON_BUILD_TESTS=ON
      -DKESTRILON_BUILD_BENCH=OFF
    BUILD_COMMAND ${host_build}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_e2e}
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endif()

# Starts the program with handles that only a Windows parent can give it (NULL, invalid, closed,
# opened the wrong way round), for the suite's Windows forms of those cases.
add_executable(kestrilon_e2e_launcher ${PROJECT_SOURCE_DIR}/tests/e2e/windows_launcher.cpp)
target_link_libraries(kestrilon_e2e_launcher PRIVATE kestrilon_warnings)
# Types the Ctrl-Z cases at the program as console input records, in the console test.
add_executable(kestrilon_console_typist ${PROJECT_SOURCE_DIR}/tests/e2e/windows_console_typist.cpp)
target_link_libraries(kestrilon_console_typist PRIVATE kestrilon_warnings)

find_program(KESTRILON_BASH bash REQUIRED)
set(wine_prefix ${KESTRILON_WINE_PREFIX})
add_test(NAME e2e_under_wine
  COMMAND ${KESTRILON_BASH} ${PROJECT_SOURCE_DIR}/cmake/run-e2e-under-wine.sh
    $<TARGET_FILE:kestrilon> ${wine_prefix} ${host_e2e} $<TARGET_FILE:kestrilon_e2e_launcher>)
add_test(NAME console_under_wine
  COMMAND ${KESTRILON_BASH} ${PROJECT_SOURCE_DIR}/cmake/run-console-under-wine.sh
    $<TARGET_FILE:kestrilon> ${wine_prefix} $<TARGET_FILE:kestrilon_console_typist>)
# 77: wine (or tmux) is not installed, and the script says so. The lock keeps the two from
# setting up the one prefix at the same time.
kestrilon_skip_when_tool_missing(e2e_under_wine console_under_wine)
set_tests_properties(e2e_under_wine console_under_wine PROPERTIES
  RESOURCE_LOCK wine_prefix LABELS wine)
set_tests_properties(e2e_under_wine PROPERTIES TIMEOUT 900)
set_tests_properties(console_under_wine PROPERTIES TIMEOUT 300)
