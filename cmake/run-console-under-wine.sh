#!/usr/bin/env bash
# Types at the Windows program running in wine's console inside a tmux pane, and reads the screen:
# non-ASCII text must come back as the same characters through the console's UTF-16 calls, with
# the output code page left as the console has it. Ends the program with Ctrl-C. Then checks a
# file with a non-ASCII name at the console, and runs the filter with that name, which it ignores
# and says so; then checks CON, the console named as a file. Then TYPIST.exe,
# in the same kind of console, runs the Ctrl-Z cases against the program: it writes their keys as
# console input records, which end a read at Ctrl-Z as on Windows (a Ctrl-Z typed through the
# terminal does not reach wine's console as one), and compares what the program wrote.
#   run-console-under-wine.sh PROGRAM.exe WINE_PREFIX TYPIST.exe
# Exits with 77 (skipped) when wine or tmux is not installed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-common.sh"
take_program_and_prefix "PROGRAM.exe WINE_PREFIX TYPIST.exe" 3 3 "$@"
typist=$(realpath "$3")
start_wine "$prefix" tmux winepath

# The terminal and wine both pass text on in the locale's encoding.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
socket="kestrilon-console-$$"
report=$(mktemp "${TMPDIR:-/tmp}/kestrilon-typist-XXXXXX")
files=$(mktemp -d "${TMPDIR:-/tmp}/kestrilon-console-files-XXXXXX")
pane() { tmux -L "$socket" "$@"; }
trap 'pane kill-server 2>/dev/null || true; rm -f "$report"; rm -rf "$files"; stop_wine' EXIT

session=console
screen() { pane capture-pane -p -J -t "$session"; }

# Waits until the screen shows the line `expected` exactly, for up to `tries` fifths of a second.
wait_for_line() {
  local expected=$1 tries=${2:-150}
  for _ in $(seq "$tries"); do
    if screen | grep -qxF -- "$expected"; then return 0; fi
    sleep 0.2
  done
  echo "the console never showed the line: $expected" >&2
  echo "--- screen:" >&2
  screen >&2
  exit 1
}

# Waits until the pane's shell says, on a line that starts with `words`, how the program it ran
# ended.
wait_for_end() {
  local words=$1
  for _ in $(seq 150); do
    if screen | grep -q "^$words"; then break; fi
    sleep 0.2
  done
  wait_for_line "$(screen | grep "^$words")"
}

pane new-session -d -x 150 -y 40 -s console \
  "wine '$program'; echo \"program ended with status \$?\"; sleep 600"
# Keys typed before the program's first console read are lost: until wine has set the console up,
# the terminal only echoes them. Starting wine takes from under a second to many on a busy machine,
# so a line that gets a notice is typed until the notice shows; later copies only add notices.
ready='kestrilon: skipping unparseable line: expected value at line 1 column 1'
for attempt in $(seq 20); do
  pane send-keys -t console -l 'ready?'
  pane send-keys -t console Enter
  for _ in $(seq 15); do
    if screen | grep -qxF -- "$ready"; then break 2; fi
    sleep 0.2
  done
  if [[ $attempt -eq 20 ]]; then wait_for_line "$ready"; fi
done

pane send-keys -t console -l '{"type":"event","envelope":"café ☃\nnaïve"}'
pane send-keys -t console Enter
wait_for_line '{"commit":true}'
wait_for_line '{"text":"café ☃ naïve\r"}'

# The error stream is a console too.
pane send-keys -t console -l '["ü",]'
pane send-keys -t console Enter
wait_for_line 'kestrilon: skipping unparseable line: trailing comma at line 1 column 7'

# No handler is installed: Ctrl-C ends the process as the platform does.
pane send-keys -t console C-c
wait_for_end "program ended with status"
screen | grep '^program ended with status'
echo "console text passed"

# A file's name in a notice comes back as the same characters through the console's UTF-16
# calls, as it reached the program through its UTF-16 command line; and at a console the filter
# says which argument it ignores before it waits for typed lines.
name='naïve ☃.jsonl'
printf '[1,]\n' > "$files/$name"
session=files
pane new-session -d -x 150 -y 40 -s files -c "$files" \
  "wine '$program' --check '$name'; echo \"check ended with status \$?\";
   wine '$program' '$name'; echo \"filter ended with status \$?\"; sleep 600"
wait_for_line "$name:1:4: trailing comma"
wait_for_line 'check ended with status 1'
wait_for_line "kestrilon: reading standard input; ignoring '$name' (to filter a file: kestrilon < $name)"
pane send-keys -t files C-c
wait_for_end "filter ended with status"
echo "console file names and the hint passed"

# A console named as a file (CON) is read by the console rules, as standard input at a console
# is: what is typed comes as UTF-16, not as bytes in the console's code page (437 here, where ü is
# one byte that is not UTF-8). Keys typed before the first read are lost, so the line is typed
# until its notice shows.
session=named
pane new-session -d -x 150 -y 40 -s named \
  "wine '$program' --check CON; echo \"check of CON ended with status \$?\"; sleep 600"
for attempt in $(seq 20); do
  pane send-keys -t named -l '["ü",]'
  pane send-keys -t named Enter
  for _ in $(seq 15); do
    if screen | grep -qE '^CON:[0-9]+:7: trailing comma$'; then break 2; fi
    sleep 0.2
  done
  if [[ $attempt -eq 20 ]]; then wait_for_line "CON:1:7: trailing comma"; fi
done
if screen | grep -q 'stream did not contain valid UTF-8'; then
  echo "CON was read in the console's code page" >&2
  screen >&2
  exit 1
fi
pane send-keys -t named C-c
wait_for_end "check of CON ended with status"
echo "console named as a file passed"

# The Ctrl-Z cases, each run to its end; a case that does not end is stopped after 15 seconds.
session=typist
pane new-session -d -x 150 -y 40 -s typist \
  "wine '$typist' '$(winepath -w "$program")' '$(winepath -w "$report")'; status=\$?; echo;
   echo \"typist ended with status \$status\"; sleep 600"
for _ in $(seq 900); do
  if screen | grep -q '^typist ended with status'; then break; fi
  sleep 0.2
done
cat "$report"
if ! screen | grep -qxF 'typist ended with status 0'; then
  echo "--- screen:" >&2
  screen >&2
  exit 1
fi
echo "console Ctrl-Z cases passed"
