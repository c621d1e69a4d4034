#!/usr/bin/env bash
# Checks a manual page with every checker that is installed: groff with all warnings, and mandoc's
# lint. Any diagnostic fails the check, since both print them and still exit 0 for some.
#   check-manual-page.sh PAGE
# Exits with 77 (skipped) when neither checker is installed (Debian packages groff-base, mandoc).
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 PAGE" >&2
  exit 2
fi
page=$1
checked=0 status=0

if command -v groff >/dev/null; then
  checked=1
  # -z: format and throw away; only the diagnostics are kept.
  report=$(groff -ww -man -z "$page" 2>&1) || status=1
  if [[ -n $report ]]; then
    printf 'groff -ww -man -z %s:\n%s\n' "$page" "$report"
    status=1
  fi
fi

if command -v mandoc >/dev/null; then
  checked=1
  report=$(mandoc -Tlint "$page" 2>&1) || status=1
  if [[ -n $report ]]; then
    printf 'mandoc -Tlint %s:\n%s\n' "$page" "$report"
    status=1
  fi
fi

if [[ $checked -eq 0 ]]; then
  echo "SKIPPED: neither groff nor mandoc is installed (Debian packages groff-base, mandoc)"
  exit 77
fi
[[ $status -ne 0 ]] || echo "$page: no warnings"
exit $status
