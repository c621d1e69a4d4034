#!/usr/bin/env bash
# `git ls-files -z | kestrilon --check --files-from=-` checks every file that git lists, in a
# throw-away repository whose names hold spaces, a line feed, a leading dash and non-ASCII
# letters, in folders; and a list that names no file checks nothing (status 2).
#   check-git-file-list.sh PROGRAM
# Exits with 77 (skipped) when git is not installed.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
program=$(realpath "$1")
if ! command -v git >/dev/null; then
  echo "SKIPPED: git is not installed (Debian package git)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q repo
cd repo
mkdir -p captures/deep
# Each bad file refuses its first line, at a column of its own, so that the notices tell which
# files were read.
printf '{"a":1}\n' >good.jsonl
printf '[1,]\n' >'with space.jsonl'
printf '[1,2,]\n' >$'line\nfeed.jsonl'
printf '[1,2,3,]\n' >-dash.jsonl
printf '[1,2,3,4,]\n' >'captures/na'$'\xc3\xaf''ve.jsonl'
printf '[1,2,3,4,5,]\n' >captures/deep/last.jsonl
printf 'not listed\n' >untracked.jsonl
git add -- good.jsonl 'with space.jsonl' $'line\nfeed.jsonl' -dash.jsonl captures
listed=$(git ls-files -z | tr -cd '\0' | wc -c)

failures=0
check() {  # check WHAT EXPECTED_STATUS EXPECTED_NOTICES COMMAND...
  local what=$1 want_status=$2 want_err=$3 status=0
  shift 3
  "$@" >"$work/out" 2>"$work/err" || status=$?
  if [[ $status -ne $want_status || $(cat "$work/err") != "$want_err" || -s $work/out ]]; then
    echo "FAILED: $what: status $status (expected $want_status), notices:"
    cat "$work/err"
    echo "expected:"
    printf '%s\n' "$want_err"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

# git lists in its own order (bytes of the path), which is the order of the notices.
expected=$(git ls-files -z | while IFS= read -r -d '' name; do
  case $name in
    good.jsonl) ;;
    'with space.jsonl') echo "$name:1:4: trailing comma" ;;
    $'line\nfeed.jsonl') echo 'line\nfeed.jsonl:1:6: trailing comma' ;;
    -dash.jsonl) echo "$name:1:8: trailing comma" ;;
    captures/na*) echo "$name:1:10: trailing comma" ;;
    captures/deep/last.jsonl) echo "$name:1:12: trailing comma" ;;
    *) echo "unexpected name: $name" ;;
  esac
done)
echo "git lists $listed files"
check "git ls-files -z | kestrilon --check --files-from=-" 1 "$expected" \
  bash -c 'git ls-files -z | "$1" --check --files-from=-' _ "$program"
check "git ls-files -z with a pathspec that matches nothing" 2 \
  "kestrilon: nothing checked: the list on standard input names no file" \
  bash -c 'git ls-files -z "*.ndjson" | "$1" --check --files-from=-' _ "$program"
# The same list in a file, one name per line, beside a FILE named after it. Without -z, git quotes
# a name that is not plain ASCII unless core.quotePath is off, and always one with a line feed,
# which is left out here.
git -c core.quotePath=false ls-files -- good.jsonl 'with space.jsonl' captures >"$work/list"
check "a list of lines in a file, then a FILE" 1 \
  "captures/deep/last.jsonl:1:12: trailing comma
captures/na"$'\xc3\xaf'"ve.jsonl:1:10: trailing comma
with space.jsonl:1:4: trailing comma
-dash.jsonl:1:8: trailing comma" \
  "$program" --check --files-from "$work/list" -- -dash.jsonl

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed"
