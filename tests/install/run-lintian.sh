#!/usr/bin/env bash
# Runs lintian on a Debian package: any error or warning fails, notes and information do not.
#   run-lintian.sh PACKAGE.deb
# Exits with 77 (skipped) when lintian is not installed (Debian package lintian).
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
if ! command -v lintian >/dev/null; then
  echo "SKIPPED: lintian is not installed (Debian package lintian)"
  exit 77
fi
lintian --fail-on error,warning --info "$1"
echo "$1: lintian finds no error or warning"
