#!/usr/bin/env bash
# Runs the host-built end-to-end suite against the Windows program under wine; the cases that
# need handles only a Windows parent can give run through LAUNCHER.exe.
#   run-e2e-under-wine.sh PROGRAM.exe WINE_PREFIX E2E_SUITE LAUNCHER.exe [suite arguments...]
# Exits with 77 (skipped) when wine is not installed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-common.sh"
take_program_and_prefix "PROGRAM.exe WINE_PREFIX E2E_SUITE LAUNCHER.exe [suite arguments...]" \
  4 "" "$@"
suite=$3
launcher=$(realpath "$4")
shift 4

if [[ ! -x $suite ]]; then
  echo "no end-to-end suite at $suite" >&2
  exit 1
fi
if [[ $program$launcher == *[[:space:]]* ]]; then
  # KESTRILON_COMMAND and KESTRILON_LAUNCH are split at white space.
  echo "the paths of the program and the launcher must not contain white space" >&2
  exit 1
fi

start_wine "$prefix" winepath

# The launcher starts the program by its Windows path; the suite appends the three handle kinds.
# The same path starts it from wine's cmd, which passes wildcards on and makes the redirections.
windows_program=$(winepath -w "$program" 2>/dev/null)
KESTRILON_COMMAND="$(command -v wine) $program" \
  KESTRILON_LAUNCH="$(command -v wine) $launcher $windows_program" \
  KESTRILON_WINDOWS_PROGRAM="$windows_program" \
  KESTRILON_PLATFORM=windows "$suite" "$@"
