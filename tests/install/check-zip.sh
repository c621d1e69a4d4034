#!/usr/bin/env bash
# Checks the Windows ZIP that cpack made: its exact file list under one top folder, CRLF line ends
# in its text files and the sample's own bytes, the paths its README names, the program's version
# resource, and, where wine is installed, the unpacked program on the sample.
#   check-zip.sh PACKAGE.zip [WINE_PREFIX]
# Needs unzip, python3, and strings from binutils; without wine (or without WINE_PREFIX) the run is left out
# and said so, or, with KESTRILON_REQUIRE_TOOLS set, fails without wine.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 PACKAGE.zip [WINE_PREFIX]" >&2
  exit 2
fi
zip=$(realpath "$1")
wine_prefix=${2:-}
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/package-checks.sh"

version=$(project_version "$here/../../CMakeLists.txt")
top=kestrilon-$version-win64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== $zip"
unzip -l "$zip"
expect_equal "file name" "$(basename "$zip")" "$top.zip"
# Files only: folder entries end in a slash.
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/files"
printf "$top/%s\n" kestrilon.exe README.txt LICENSE CHANGELOG.md docs/protocol.md docs/data-flow.svg \
  docs/schema/event-line.schema.json docs/schema/action-record.schema.json \
  docs/schema/check-finding.schema.json examples/consumer.py \
  examples/producer.py \
  examples/check-producer.py examples/sample.jsonl examples/sample.out examples/sample.err \
  github/kestrilon-problem-matcher.json | sort >"$work/expected-files"
if ! diff -u "$work/expected-files" "$work/files"; then
  fail "the ZIP's files differ from the expected ones (- expected, + packed)"
fi

unzip -q "$zip" -d "$work/unpacked"
folder=$work/unpacked/$top
program=$folder/kestrilon.exe
# The documents are for Windows editors: every line ends in CRLF. The sample is the program's
# input and its exact output, which ends lines in a line feed alone: it keeps the tree's bytes.
source_tree=$here/../..
for text in README.txt LICENSE CHANGELOG.md docs/protocol.md docs/schema/event-line.schema.json \
  docs/schema/action-record.schema.json docs/schema/check-finding.schema.json \
  examples/consumer.py examples/producer.py \
  examples/check-producer.py; do
  lines=$(grep -c '' "$folder/$text")
  crlf=$(grep -c $'\r$' "$folder/$text" || true)
  if [[ $lines -eq 0 || $crlf -ne $lines || -n $(tail -c 1 "$folder/$text" | tr -d '\n') ]]; then
    fail "$text: $crlf of its $lines lines end in CRLF"
  fi
done
echo "ok: the text files end every line in CRLF"
for sample in sample.jsonl sample.out sample.err; do
  cmp -s "$folder/examples/$sample" "$source_tree/examples/$sample" ||
    fail "examples/$sample differs from the tree's"
done
if python3 "$here/check-links.py" "$folder/README.txt"; then
  echo "ok: every path README.txt names is there"
else
  fail "README.txt names a path that the ZIP does not hold"
fi

if [[ $(head -c 2 "$program") != MZ ]]; then fail "kestrilon.exe is not a Windows program"; fi
# The version resource's strings are UTF-16; each value follows its name.
resource=$(strings -el "$program")
for name in FileVersion ProductVersion; do
  value=$(grep -A1 -x "$name" <<<"$resource" | sed -n 2p)
  expect_equal "the version resource's $name" "$value" "$version"
done

if [[ -z $wine_prefix ]]; then
  echo "not run: no wine prefix given"
elif ! command -v wine >/dev/null; then
  # Where every tool is meant to be installed (KESTRILON_REQUIRE_TOOLS, set by CI), a run left
  # out is a failure.
  if [[ -n ${KESTRILON_REQUIRE_TOOLS:-} ]]; then
    fail "wine is not installed (Debian packages: wine wine64), and KESTRILON_REQUIRE_TOOLS is set"
  else
    echo "not run: wine is not installed (Debian packages: wine wine64)"
  fi
else
  source "$here/../../cmake/wine-common.sh"
  start_wine "$wine_prefix"
  trap 'stop_wine; rm -rf "$work"' EXIT
  expect_sample_output "unpacked" "$work" wine "$program"
  expect_help_names "unpacked" "README.txt beside kestrilon.exe" wine "$program"
fi

finish "$zip"
