# A test whose script finds a tool it needs missing (wine, tmux, lintian, groff or mandoc, the
# jsonschema module, unshare, zsh or fish, git, node or pre-commit) says so and exits with 77. On
# a developer's machine without the tool that is a skip, and the rest of the suite still counts.
# Where every such tool is installed, as in CI, which sets KESTRILON_REQUIRE_TOOLS=1 in the
# environment of the configure step, it is a failure: a skipped check there would pass without
# checking anything.
function(kestrilon_skip_when_tool_missing)
  if(NOT "$ENV{KESTRILON_REQUIRE_TOOLS}")
    set_tests_properties(${ARGN} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

# The one wine prefix of a tree's tests (created on first use), which a run may share between
# trees: setting one up takes several seconds.
set(KESTRILON_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH
  "The wine prefix in which the Windows program's tests run")
