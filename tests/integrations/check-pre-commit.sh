#!/usr/bin/env bash
# The repository's .pre-commit-hooks.yaml run by pre-commit, offline, on a throw-away git
# repository: the hooks file is committed in a repository of its own, which the project's
# .pre-commit-config.yaml names by its path and commit, as it would name kestrilon's repository.
# A commit of a good capture passes; one of a bad capture fails with the notice shown; a file
# that is neither *.jsonl nor *.ndjson is not checked.
#   check-pre-commit.sh PROGRAM HOOKS_FILE
# Exits with 77 (skipped) when pre-commit or git is not installed.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 PROGRAM HOOKS_FILE" >&2
  exit 2
fi
program=$(realpath "$1")
hooks=$(realpath "$2")
for tool in git pre-commit; do
  if ! command -v $tool >/dev/null; then
    echo "SKIPPED: $tool is not installed (Debian package $tool)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# pre-commit keeps its clones here, not in the user's cache; git needs a name for the commits.
export PRE_COMMIT_HOME=$work/cache HOME=$work
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org
# `language: system` runs the kestrilon on the PATH: the one under test.
mkdir "$work/bin"
ln -s "$program" "$work/bin/kestrilon"
export PATH=$work/bin:$PATH

git init -q "$work/hooks"
cp "$hooks" "$work/hooks/.pre-commit-hooks.yaml"
git -C "$work/hooks" add .pre-commit-hooks.yaml
git -C "$work/hooks" commit -qm hooks
rev=$(git -C "$work/hooks" rev-parse HEAD)

git init -q "$work/project"
cd "$work/project"
cat >.pre-commit-config.yaml <<CONFIG
repos:
  - repo: $work/hooks
    rev: $rev
    hooks:
      - id: kestrilon-check
CONFIG
git add .pre-commit-config.yaml
git commit -qm config
pre-commit install >/dev/null

failures=0
fail() {
  echo "FAILED: $1"
  cat "$work/output"
  failures=$((failures + 1))
}

printf '{"type":"event","envelope":"hi"}\n{"a":1}\n' >good.jsonl
printf '{"a":1}\n' >also-good.ndjson
git add good.jsonl also-good.ndjson
if git commit -qm good >"$work/output" 2>&1; then
  grep -q 'kestrilon --check.*Passed' "$work/output" && echo "ok: a good capture passes" ||
    fail "the hook did not report a pass"
else
  fail "a commit of good captures failed"
fi

printf '{"a":1}\n[1,]\n' >bad.ndjson
printf '[1,]\n' >notes.txt
git add bad.ndjson notes.txt
if git commit -qm bad >"$work/output" 2>&1; then
  fail "a commit of a bad capture passed"
else
  grep -q 'kestrilon --check.*Failed' "$work/output" || fail "the hook did not report a failure"
  grep -qx 'bad.ndjson:2:4: trailing comma' "$work/output" || fail "the notice is not shown"
  grep -q 'notes.txt' "$work/output" && fail "a file that is no capture was checked"
  [[ $failures -eq 0 ]] && echo "ok: a bad capture fails with its notice"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check passed"
