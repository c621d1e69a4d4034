#!/usr/bin/env bash
# Runs the host-built end-to-end suite against the Windows program under wine.
#   run-e2e-under-wine.sh PROGRAM.exe E2E_SUITE WINE_PREFIX [suite arguments...]
# Exits with 77 (skipped) when wine is not installed.
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 PROGRAM.exe E2E_SUITE WINE_PREFIX [suite arguments...]" >&2
  exit 2
fi
program=$(realpath "$1")
suite=$2
prefix=$3
shift 3

if [[ ! -x $suite ]]; then
  echo "no end-to-end suite at $suite" >&2
  exit 1
fi
if [[ $program == *[[:space:]]* ]]; then
  # KESTRILON_COMMAND is split at white space.
  echo "the program's path must not contain white space: $program" >&2
  exit 1
fi

source "$(dirname "${BASH_SOURCE[0]}")/wine-common.sh"
start_wine "$prefix"

KESTRILON_COMMAND="$(command -v wine) $program" KESTRILON_PLATFORM=windows "$suite" "$@"
