#!/usr/bin/env bash
# Loads one shell's completion for kestrilon in that shell and completes as a user would press
# Tab: `--che` becomes `--check`, every long option that `kestrilon --help` lists completes from
# all but its last letter, and after --check the files of the folder are offered, *.jsonl first
# where the shell can order them.
#   check-completions.sh bash|zsh|fish COMPLETIONS_DIR PROGRAM
# bash is driven through its completion function and compgen; zsh through a pseudo-terminal
# (its zsh/zpty module), since its completion runs only inside the line editor; fish through
# `complete -C`. Exits with 77 (skipped) when the shell is not installed.
set -euo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 bash|zsh|fish COMPLETIONS_DIR PROGRAM" >&2
  exit 2
fi
shell=$1
completions=$(realpath "$2")
program=$3
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
if ! command -v "$shell" >/dev/null; then
  echo "SKIPPED: $shell is not installed (Debian package $shell)"
  exit 77
fi

failures=0
expect() {
  if [[ $2 == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: got '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}

# The long options of the help's option lines (those that start with white space and a dash).
mapfile -t long_options < <("$program" --help | grep -E '^[[:space:]]+-' |
  grep -oE -- '(^|[ ,])--[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
if [[ ${#long_options[@]} -lt 4 ]]; then
  echo "FAILED: kestrilon --help lists ${#long_options[@]} long options: ${long_options[*]}"
  exit 1
fi
echo "the help lists: ${long_options[*]}"
# Those that take a value after "=" (--files-from=LIST): bash completes them with the "=".
value_options=" $("$program" --help | grep -E '^[[:space:]]+-' | grep -oE -- '--[a-z][a-z-]*=' |
  tr '\n' ' ')"

# A folder to complete files in: the file to check, another file of the same start, a folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch capture.jsonl capture.txt
mkdir runs

# complete WORDS...: the candidates, one per line, for the last word of the command line
# `kestrilon WORDS...`; in zsh the command line as Tab leaves it.
case $shell in
  bash)
    complete_line() {
      bash --norc --noprofile -c '
        source "$1/kestrilon.bash"
        shift
        COMP_WORDS=(kestrilon "$@")
        COMP_CWORD=$#
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        # The function that `complete -p` names is the one bash calls on Tab.
        function=$(complete -p kestrilon | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
        "$function" kestrilon "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completions" "$@"
    }
    ;;
  fish)
    complete_line() {
      local line="kestrilon $*"
      fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$completions/kestrilon.fish" \
        "$line" | cut -f1
    }
    ;;
  zsh)
    complete_line() {
      timeout 60 zsh -f "$here/complete-in-zsh.zsh" "$completions" "$*"
    }
    ;;
  *)
    echo "usage: $0 bash|zsh|fish COMPLETIONS_DIR PROGRAM" >&2
    exit 2
    ;;
esac

if [[ $shell == zsh ]]; then
  # zsh takes back the space after a unique completion when the next key is no character.
  completes_to() {  # completes_to EXPECTED WORDS...: the line becomes `kestrilon EXPECTED`
    local expected=$1
    shift
    expect "kestrilon $* completes to 'kestrilon $expected'" "$(complete_line "$@")" \
      "kestrilon $expected"
  }
  completes_to --check --che
  for option in "${long_options[@]}"; do
    completes_to "$option" "${option%?}"
  done
  # *.jsonl first: of the two files the .jsonl one is completed alone.
  completes_to "--check capture.jsonl" --check ca
  # `--` ends the options: what follows is a file.
  completes_to "--check -- capture.jsonl" --check -- ca
  # The filter takes no operand, so nothing is offered without --check.
  completes_to "ca" ca
  # After `--` no word is an option: a --check there asks for no file.
  completes_to "-- --check ca" -- --check ca
  # --format's values, after = and in the next word.
  completes_to "--check --format=json" --check --format=j
  completes_to "--check --format github" --check --format g
else
  candidates() { complete_line "$@" | sort | paste -sd' ' -; }
  expect "kestrilon --che" "$(candidates --che)" "--check"
  for option in "${long_options[@]}"; do
    completed=$option
    [[ $shell == bash && $value_options == *" $option= "* ]] && completed=$option=
    expect "kestrilon ${option%?}" "$(candidates "${option%?}")" "$completed"
  done
  # bash shows a folder's slash itself (`compopt -o filenames`); fish offers it with the slash.
  folder=runs/
  [[ $shell == bash ]] && folder=runs
  expect "kestrilon --check <Tab>, the files and the folder" "$(candidates --check '')" \
    "capture.jsonl capture.txt $folder"
  if [[ $shell == fish ]]; then
    expect "kestrilon --check ca<Tab>, *.jsonl first" "$(complete_line --check ca | head -1)" \
      capture.jsonl
  fi
  expect "kestrilon --check -- -<Tab>, a file after --" "$(candidates --check -- -)" ""
  # --format's values, after = and in the next word.
  expect "kestrilon --check --format=<Tab>" "$(candidates --check --format=)" \
    "--format=github --format=json --format=text"
  expect "kestrilon --check --format j<Tab>" "$(candidates --check --format j)" "json"
  expect "kestrilon -n -<Tab> leaves out -n and --line-number" \
    "$(complete_line -n - | grep -cxE -- '-n|--line-number' || true)" 0
fi

if [[ $failures -ne 0 ]]; then
  echo "$shell: $failures check(s) failed"
  exit 1
fi
echo "$shell: every check passed"
