#!/usr/bin/env bash
# Checks a Debian package that cpack made: its control fields, its exact file list, the links of
# its documents, and the packaged program on the sample. With --install it also installs the
# package with apt-get, as a user would, runs the installed program and finds its manual page,
# then purges the package again.
#   check-deb.sh [--install] [--architecture ARCH] [--emulator "EMULATOR"] PACKAGE.deb
# ARCH is the package's Debian architecture, by default this machine's; EMULATOR runs a program
# of another architecture. Needs dpkg-deb and python3 (and apt-get with --install, as root).
set -euo pipefail

install=0
architecture=$(dpkg --print-architecture)
emulator=()
while [[ $# -gt 1 ]]; do
  case $1 in
    --install) install=1; shift ;;
    --architecture) architecture=$2; shift 2 ;;
    --emulator) read -r -a emulator <<<"$2"; shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -ne 1 ]]; then
  echo "usage: $0 [--install] [--architecture ARCH] [--emulator \"EMULATOR\"] PACKAGE.deb" >&2
  exit 2
fi
deb=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/package-checks.sh"

version=$(project_version "$here/../../CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== $deb"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
expect_equal "Package" "$(field Package)" kestrilon
# The first Debian revision of the release.
expect_equal "Version" "$(field Version)" "$version-1"
expect_equal "Architecture" "$(field Architecture)" "$architecture"
# The runtime libraries come from dpkg-shlibdeps; without them the package would install on a
# system that cannot run it.
for library in libc6 libstdc++6; do
  if [[ ", $(field Depends)" != *", $library "* ]]; then
    fail "Depends does not name $library: $(field Depends)"
  fi
done
expect_equal "file name" "$(basename "$deb")" "kestrilon_${version}-1_${architecture}.deb"

dpkg-deb --contents "$deb"
# Regular files only, as paths from the root.
dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ { sub(/^\.\//, "/", $6); print $6 }' | sort \
  >"$work/files"
{
  printf '%s\n' /usr/bin/kestrilon /usr/share/man/man1/kestrilon.1.gz \
    /usr/share/bash-completion/completions/kestrilon /usr/share/zsh/vendor-completions/_kestrilon \
    /usr/share/fish/vendor_completions.d/kestrilon.fish \
    /usr/share/kestrilon/github/kestrilon-problem-matcher.json
  printf '/usr/share/doc/kestrilon/%s\n' LICENSE README.md CHANGELOG.md copyright changelog.gz \
    changelog.Debian.gz docs/architecture.md docs/data-flow.svg docs/protocol.md \
    docs/schema/event-line.schema.json docs/schema/action-record.schema.json \
    docs/schema/check-finding.schema.json \
    docs/windows/README.txt bench/README.md bench/throughput.svg examples/consumer.py \
    examples/producer.py \
    examples/check-producer.py examples/sample.jsonl examples/sample.out examples/sample.err
} | sort >"$work/expected-files"
if ! diff -u "$work/expected-files" "$work/files"; then
  fail "the package's files differ from the expected ones (- expected, + packaged)"
fi

dpkg-deb --extract "$deb" "$work/root"
gzip -dc "$work/root/usr/share/man/man1/kestrilon.1.gz" >"$work/kestrilon.1"
expect_man_version "$work/kestrilon.1" "$version"
expect_links "$work/root/usr/share/doc/kestrilon"
expect_user_readme "$work/root/usr/share/doc/kestrilon/README.md"
expect_sample_output "packaged" "$work" "${emulator[@]}" "$work/root/usr/bin/kestrilon"
expect_help_names "packaged" "are in /usr/share/doc/kestrilon/." "${emulator[@]}" \
  "$work/root/usr/bin/kestrilon"

if [[ $install -eq 1 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  # Waits for another apt or dpkg at work on the machine (an upgrade, another run) to finish.
  apt_get() { apt-get -o DPkg::Lock::Timeout=600 "$@"; }
  # A package left behind by an earlier run would hide a failing install.
  if dpkg-query --show --showformat='${Status}' kestrilon 2>/dev/null | grep -q 'installed'; then
    apt_get purge -y -qq kestrilon >/dev/null
  fi
  echo "== apt-get install $deb"
  apt_get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt-get install failed"
    exit 1
  }
  expect_equal "installed program" "$(command -v kestrilon)" /usr/bin/kestrilon
  expect_sample_output "installed" "$work" kestrilon
  if command -v man >/dev/null; then
    expect_equal "manual page" "$(man -w kestrilon)" /usr/share/man/man1/kestrilon.1.gz
    # Rendering through man must raise no warning either.
    report=$(MANWIDTH=80 man --warnings -l /usr/share/man/man1/kestrilon.1.gz 2>&1 >/dev/null)
    [[ -z $report ]] || fail "man --warnings reports: $report"
  fi
  apt_get purge -y -qq kestrilon >/dev/null
  hash -r
  if command -v kestrilon >/dev/null; then fail "kestrilon is still installed after the purge"; fi
  echo "installed with apt-get, ran, found its manual page, purged"
fi

finish "$deb"
