#!/usr/bin/env python3
"""Checks a producer's output: runs it through kestrilon once and names the input line number of
every line that kestrilon rejects.

    python3 check-producer.py [--kestrilon PROGRAM] [FILE]

FILE (standard input when left out) is what the producer writes. For every rejected line this
prints `line N: ` and kestrilon's notice; at the end it prints how many lines, events and
rejected lines there were, on standard error. Status 0 when no line was rejected, 1 otherwise,
2 when kestrilon could not be run. Standard library only; Python 3.8 or later.

kestrilon reads every line alone, so its notices always say "line 1" and the column counts within
that line. To tell which input line a notice belongs to, this script sends a probe event after
each line and reads kestrilon's output and notices as one stream, in the order they were written:
a notice that comes before the N-th probe's records belongs to line N.
"""

import argparse
import os
import shutil
import subprocess
import sys
import threading

# An event no producer sends: its text record marks the end of the previous line's answer.
PROBE = b'{"type":"event","envelope":"\\u0000check-producer probe"}\n'
PROBE_TEXT = b'{"text":"\\u0000check-producer probe\\r"}\n'
NOTICE_PREFIX = b"kestrilon: "


def feed(lines, stdin):
    """Writes every line, each followed by the probe, then closes kestrilon's input."""
    try:
        for line in lines:
            stdin.write(line + b"\n")
            stdin.write(PROBE)
        stdin.close()
    except BrokenPipeError:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file", nargs="?", help="the producer's output (default: standard input)")
    parser.add_argument("--kestrilon", default=os.environ.get("KESTRILON") or
                        shutil.which("kestrilon") or "kestrilon",
                        help="the program to run (default: $KESTRILON, else kestrilon on PATH)")
    args = parser.parse_args()

    if args.file:
        with open(args.file, "rb") as f:
            data = f.read()
    else:
        data = sys.stdin.buffer.read()
    # Only a line feed ends a line for kestrilon, and a last line may lack one.
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()

    try:
        # Notices and records through one pipe: their order is the order kestrilon wrote them.
        process = subprocess.Popen([args.kestrilon], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except OSError as error:
        print("check-producer: cannot run %s: %s" % (args.kestrilon, error), file=sys.stderr)
        sys.exit(2)
    writer = threading.Thread(target=feed, args=(lines, process.stdin), daemon=True)
    writer.start()

    out = sys.stdout.buffer
    number = 1
    events = rejected = 0
    probe_text_seen = False
    for answer in iter(process.stdout.readline, b""):
        if answer == PROBE_TEXT:
            probe_text_seen = True
        elif probe_text_seen and answer == b'{"commit":true}\n':
            # The probe's last record: the line's answer is complete.
            probe_text_seen = False
            number += 1
        elif answer.startswith(b'{"text":'):
            events += 1
        elif not answer.startswith(b"{"):
            # A notice (or the second line of a fatal report) of the current line.
            out.write(b"line %d: %s" % (number, answer if answer.endswith(b"\n") else answer + b"\n"))
            out.flush()
            if answer.startswith(NOTICE_PREFIX):
                rejected += 1
    writer.join()
    status = process.wait()
    print("%d lines, %d events, %d rejected" % (len(lines), events, rejected), file=sys.stderr)
    if status != 0:
        print("check-producer: kestrilon ended with status %d" % status, file=sys.stderr)
        sys.exit(2)
    sys.exit(1 if rejected else 0)


if __name__ == "__main__":
    main()
