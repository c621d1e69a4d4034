#!/usr/bin/env bash
# Checks a Linux tarball that cpack made: its exact file list under one top folder, a program
# linked statically for the right processor, the manual page's version, the links of its
# documents, and the program started in an empty root, a folder that holds nothing but the
# program (and, for another architecture, qemu-user-static to run it), with no C library or C++
# runtime to load: `--version` and the sample.
#   check-tarball.sh --processor x86_64|aarch64 PACKAGE.tar.gz
# The empty root is entered with `unshare --map-root-user --root`, or with chroot as root; an
# aarch64 program runs in it under qemu-aarch64-static (Debian package qemu-user-static), or,
# without it, under qemu-aarch64 outside the root, which is said. Exits with 77 (skipped) when no
# empty root can be entered here, after the other checks.
set -euo pipefail

if [[ $# -ne 3 || $1 != --processor ]]; then
  echo "usage: $0 --processor x86_64|aarch64 PACKAGE.tar.gz" >&2
  exit 2
fi
processor=$2
tarball=$(realpath "$3")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/package-checks.sh"

version=$(project_version "$here/../../CMakeLists.txt")
top=kestrilon-$version-linux-$processor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== $tarball"
tar -tvzf "$tarball"
expect_equal "file name" "$(basename "$tarball")" "$top.tar.gz"
tar -tzf "$tarball" | grep -v '/$' | sort >"$work/files"
printf "$top/%s\n" kestrilon kestrilon.1 README.md LICENSE CHANGELOG.md docs/architecture.md \
  docs/protocol.md docs/data-flow.svg docs/schema/event-line.schema.json \
  docs/schema/action-record.schema.json docs/schema/check-finding.schema.json \
  docs/windows/README.txt bench/README.md \
  bench/throughput.svg examples/consumer.py examples/producer.py examples/check-producer.py \
  examples/sample.jsonl \
  examples/sample.out examples/sample.err completions/kestrilon.bash completions/_kestrilon \
  completions/kestrilon.fish github/kestrilon-problem-matcher.json | sort >"$work/expected-files"
if ! diff -u "$work/expected-files" "$work/files"; then
  fail "the tarball's files differ from the expected ones (- expected, + packed)"
fi

tar -xzf "$tarball" -C "$work"
folder=$work/$top
program=$folder/kestrilon
case $processor in
  x86_64) machine="Advanced Micro Devices X86-64" ;;
  aarch64) machine="AArch64" ;;
  *) fail "no machine is known for $processor"; machine="?" ;;
esac
expect_equal "the program's machine" \
  "$(readelf --file-header "$program" | sed -n 's/^ *Machine: *//p')" "$machine"
# Static: no program interpreter to load it, no shared library to find.
if readelf --program-headers "$program" | grep -q INTERP; then
  fail "the program names a program interpreter: it is not linked statically"
elif readelf --dynamic "$program" | grep -q NEEDED; then
  fail "the program needs shared libraries: $(readelf --dynamic "$program" | grep NEEDED)"
else
  echo "ok: the program is linked statically"
fi
expect_man_version "$folder/kestrilon.1" "$version"
expect_links "$folder"
expect_user_readme "$folder/README.md"

# The empty root: the program alone, and the emulator where one is needed.
root=$work/root
mkdir "$root"
cp "$program" "$root/kestrilon"
run=(/kestrilon)
outside=0
if [[ $processor != x86_64 ]]; then
  static_qemu=$(command -v "qemu-$processor-static" || true)
  if [[ -n $static_qemu ]]; then
    cp "$static_qemu" "$root/qemu-static"
    run=(/qemu-static /kestrilon)
  else
    echo "note: qemu-$processor-static is not installed (Debian package qemu-user-static): the" \
      "program runs under qemu-$processor outside the empty root"
    outside=1
  fi
fi
if [[ $outside -eq 1 ]]; then
  enter=("qemu-$processor")
  run=("$root/kestrilon")
elif unshare --map-root-user true 2>/dev/null; then
  enter=(unshare --map-root-user --root="$root")
elif [[ $(id -u) -eq 0 ]]; then
  enter=(chroot "$root")
else
  echo "SKIPPED: no empty root can be entered here (unshare --map-root-user fails, not root)"
  finish "$tarball"
  exit 77
fi
in_root() { "${enter[@]}" "${run[@]}" "$@"; }
echo "running the program as: ${enter[*]} ${run[*]}"
status=0
reply=$(in_root --version) || status=$?
expect_equal "the status of --version in an empty root" "$status" 0
expect_equal "--version in an empty root" "$reply" "kestrilon $version"
expect_sample_output "tarball's (in an empty root)" "$work" in_root
expect_help_names "tarball's" "man ./kestrilon.1 there" in_root

finish "$tarball"
