#!/usr/bin/env bash
# Checks the SHA256SUMS of a folder of packages: it lists exactly the packages named, and every
# sum holds.
#   check-sums.sh FOLDER PACKAGE...
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 FOLDER PACKAGE..." >&2
  exit 2
fi
folder=$1
shift
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/package-checks.sh"

cd "$folder"
expect_equal "the packages that SHA256SUMS lists" "$(sed 's/^[0-9a-f]*  //' SHA256SUMS | sort)" \
  "$(printf '%s\n' "$@" | sort)"
sha256sum -c SHA256SUMS || fail "a sum in SHA256SUMS does not hold"
finish "$folder/SHA256SUMS"
