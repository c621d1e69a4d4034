#!/usr/bin/env bash
# Compares two folders of release packages byte for byte: every package and SHA256SUMS of the
# first must be in the second with the same bytes, and the second must hold no other package.
# For a Debian package or tarball that differs, the listings of the two are compared too, to show
# where to look.
#   compare-packages.sh FIRST SECOND
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 FIRST SECOND" >&2
  exit 2
fi
first=$1 second=$2
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/package-checks.sh"

expect_equal "the files of both folders" "$(cd "$second" && ls kestrilon[-_]* SHA256SUMS)" \
  "$(cd "$first" && ls kestrilon[-_]* SHA256SUMS)"
for file in "$first"/kestrilon[-_]* "$first"/SHA256SUMS; do
  name=$(basename "$file")
  if cmp "$file" "$second/$name"; then
    echo "ok: $name is the same, byte for byte"
    continue
  fi
  fail "$name differs between the two builds"
  case $name in
    *.deb) diff <(dpkg-deb --contents "$file") <(dpkg-deb --contents "$second/$name") || true ;;
    *.tar.gz) diff <(tar -tvzf "$file") <(tar -tvzf "$second/$name") || true ;;
    *.zip) diff <(unzip -lv "$file") <(unzip -lv "$second/$name") || true ;;
  esac
done
finish "$first against $second"
