#!/usr/bin/env bash
# Installs a build tree into an empty prefix, checks that exactly the expected files arrived, and
# runs the installed program on a sample input, comparing both of its output streams byte for byte.
#   install-and-run.sh --build DIR --config CONFIG --prefix DIR --files A:B:... --program PATH
#                      --input FILE --expect STDOUT_FILE STDERR_FILE
#                      [--man-page PATH --version VERSION] [--wine WINE_PREFIX]
#                      [--links PYTHON CHECKER FOLDER]
# PATH and the --files entries are relative to the prefix; --man-page names a gzipped page;
# --links runs the link checker on every Markdown document in FOLDER of the prefix. With
# --wine the program is a Windows .exe run under wine; exits with 77 (skipped) when wine is not
# installed.
set -euo pipefail

build='' config='' prefix='' files='' program='' input='' expect_out='' expect_err=''
man_page='' version='' wine_prefix='' links=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --input) input=$2; shift 2 ;;
    --expect) expect_out=$2; expect_err=$3; shift 3 ;;
    --man-page) man_page=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --wine) wine_prefix=$2; shift 2 ;;
    --links) links=("$2" "$3" "$4"); shift 4 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for name in build prefix files program input expect_out expect_err; do
  if [[ -z ${!name} ]]; then
    echo "missing argument for $name" >&2
    exit 2
  fi
done

if [[ -n $wine_prefix ]]; then
  source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-common.sh"
  start_wine "$wine_prefix"
fi

# An empty prefix each time, so that a file left over from an earlier run cannot pass for one the
# rules install.
rm -rf "$prefix"
mkdir -p "$prefix"
prefix=$(realpath "$prefix")
work=$(mktemp -d)
trap 'rm -rf "$work"; [[ -z $wine_prefix ]] || stop_wine' EXIT

install_args=(--install "$build" --prefix "$prefix")
[[ -z $config ]] || install_args+=(--config "$config")
if ! cmake "${install_args[@]}" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAILED: cmake ${install_args[*]}"
  exit 1
fi

status=0
tr ':' '\n' <<<"$files" | sort >"$work/expected-files"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/installed-files"
if ! diff -u "$work/expected-files" "$work/installed-files"; then
  echo "FAILED: the installed files differ from the expected ones (- expected, + installed)"
  status=1
fi

if [[ -n $man_page ]]; then
  # The version of the package, set in one place, must have reached the page's title line.
  if ! gzip -dc "$prefix/$man_page" | grep -q "^\.TH KESTRILON 1 .*\"kestrilon $version\""; then
    echo "FAILED: the installed manual page does not carry version $version:"
    gzip -dc "$prefix/$man_page" | grep '^\.TH' || true
    status=1
  fi
fi

if [[ ${#links[@]} -gt 0 ]]; then
  mapfile -d '' documents < <(find "$prefix/${links[2]}" -name '*.md' -print0 | sort -z)
  if ! "${links[0]}" "${links[1]}" "${documents[@]}"; then
    echo "FAILED: an installed document has a dead link"
    status=1
  fi
fi

# Run from an unrelated folder, so that nothing of the build or source tree can help.
run_status=0
if [[ -n $wine_prefix ]]; then
  (cd "$work" && wine "$prefix/$program" <"$input" >"$work/out" 2>"$work/err") || run_status=$?
else
  (cd "$work" && "$prefix/$program" <"$input" >"$work/out" 2>"$work/err") || run_status=$?
fi
if [[ $run_status -ne 0 ]]; then
  echo "FAILED: the installed program ended with status $run_status, not 0"
  status=1
fi
if ! cmp -s "$expect_out" "$work/out"; then
  echo "FAILED: standard output differs from $expect_out (- expected, + actual):"
  diff -u "$expect_out" "$work/out" || true
  status=1
fi
if ! cmp -s "$expect_err" "$work/err"; then
  echo "FAILED: standard error differs from $expect_err (- expected, + actual):"
  diff -u "$expect_err" "$work/err" || true
  status=1
fi

if [[ $status -eq 0 ]]; then
  echo "installed into $prefix: $(wc -l <"$work/installed-files") files; the sample gives the" \
    "expected output"
fi
exit $status
