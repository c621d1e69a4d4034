#!/usr/bin/env bash
# Runs the end-to-end suite against the program inside a package, as it was packed: the program
# of a .deb (usr/bin/kestrilon) or of a tarball (kestrilon at its top), unpacked into a scratch
# folder. EMULATOR, for a program of another architecture, is the command that runs it.
#   run-e2e-on-package.sh SUITE PACKAGE [--emulator "EMULATOR"]
set -euo pipefail

if [[ $# -ne 2 && ! ($# -eq 4 && $3 == --emulator) ]]; then
  echo "usage: $0 SUITE PACKAGE [--emulator \"EMULATOR\"]" >&2
  exit 2
fi
suite=$(realpath "$1")
package=$(realpath "$2")
emulator=${4:-}
# Run as root, the suite starts the program as an unprivileged user in a case that needs file
# permissions to hold: the scratch folder, made for its owner alone, must let every user in, and
# so must the folder above it, which is why it is made in /tmp rather than in TMPDIR (a private
# folder on some machines).
work=$(mktemp -d /tmp/kestrilon-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

case $package in
  *.deb)
    dpkg-deb --extract "$package" "$work"
    program=$work/usr/bin/kestrilon
    ;;
  *.tar.gz)
    tar -xzf "$package" -C "$work"
    program=$(echo "$work"/kestrilon-*/kestrilon)
    ;;
  *)
    echo "$package: neither a .deb nor a .tar.gz" >&2
    exit 2
    ;;
esac
echo "== the end-to-end suite against $(basename "$package")'s program${emulator:+ under $emulator}"
KESTRILON_COMMAND="${emulator:+$emulator }$program" "$suite" --gtest_brief=1
