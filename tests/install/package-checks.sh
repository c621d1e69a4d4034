# shellcheck shell=bash
# Sourced by the package checks: the version that the packages must carry, and the checks they
# share. A failed check is printed and remembered; `finish` ends the script with status 1 after any.

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The version of the project() call in CMakeLists.txt: the one definition that every package, the
# manual page and the Windows version resource are made from.
project_version() {
  sed -n 's/^project(kestrilon VERSION \([0-9][0-9.]*\).*/\1/p' "$1"
}

expect_equal() {
  if [[ $2 == "$3" ]]; then
    echo "ok: $1 is $3"
  else
    fail "$1 is '$2', expected '$3'"
  fi
}

expect_man_version() {
  if grep -q "^\.TH KESTRILON 1 .*\"kestrilon $2\"" "$1"; then
    echo "ok: the manual page carries version $2"
  else
    fail "the manual page $1 does not carry version $2: $(grep '^\.TH' "$1")"
  fi
}

# expect_links FOLDER: every link of the Markdown documents in FOLDER and below leads to a file
# or heading that is there.
expect_links() {
  local here report
  here=$(dirname "${BASH_SOURCE[0]}")
  if report=$(find "$1" -name '*.md' -print0 | sort -z | xargs -0 python3 "$here/check-links.py"); then
    echo "ok: every link holds: ${report//$'\n'/; }"
  else
    echo "$report"
    fail "a document in $1 has a dead link"
  fi
}

# expect_sample_output WHAT WORK_DIR COMMAND...: runs COMMAND on the sample from WORK_DIR and
# compares both output streams and the status with the expected ones.
expect_sample_output() {
  local what=$1 dir=$2
  shift 2
  local here status=0
  here=$(dirname "${BASH_SOURCE[0]}")
  (cd "$dir" && "$@" <"$here/../../examples/sample.jsonl" >"$dir/out" 2>"$dir/err") || status=$?
  if [[ $status -ne 0 ]]; then fail "the $what program ended with status $status, not 0"; fi
  if ! cmp -s "$here/../../examples/sample.out" "$dir/out"; then
    fail "the $what program's standard output differs (- expected, + actual):"
    diff -u "$here/../../examples/sample.out" "$dir/out" || true
  elif ! cmp -s "$here/../../examples/sample.err" "$dir/err"; then
    fail "the $what program's standard error differs (- expected, + actual):"
    diff -u "$here/../../examples/sample.err" "$dir/err" || true
  elif [[ $status -eq 0 ]]; then
    echo "ok: the $what program gives the expected output on the sample"
  fi
}

# expect_help_names WHAT TEXT COMMAND...: `COMMAND --help` names TEXT, where the package's own
# documents are.
expect_help_names() {
  local what=$1 text=$2
  shift 2
  local help
  help=$("$@" --help) || fail "the $what program's --help ended with status $?"
  if [[ $help == *"$text"* ]]; then
    echo "ok: the $what program's --help names $text"
  else
    fail "the $what program's --help does not name $text:"$'\n'"$help"
  fi
}

# expect_user_readme README: the README a package holds is the user's, README.user.md.
expect_user_readme() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  if cmp -s "$1" "$here/../../README.user.md"; then
    echo "ok: README.md is the user's README (README.user.md)"
  else
    fail "$1 is not README.user.md"
  fi
}

finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$1: $failures check(s) failed"
    exit 1
  fi
  echo "$1: every check passed"
}
