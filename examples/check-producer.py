#!/usr/bin/env python3
"""Checks a producer's output with `kestrilon --check`, for a test suite that runs Python.

    python3 check-producer.py [--kestrilon PROGRAM] [FILE]

The same as `kestrilon --check < FILE` (standard input when FILE is left out): kestrilon reads
every line, writes no records, and writes a notice naming the input line and the byte column in
it for every line it refuses. The status is kestrilon's: 0 when no line was refused, 1 when one
was (or reading the input failed, which kestrilon reports); and 2 when kestrilon could not be run
or does not know --check (it then writes records, which --check never does).
Standard library only; Python 3.8 or later.
"""

import argparse
import os
import shutil
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file", nargs="?", help="the producer's output (default: standard input)")
    parser.add_argument("--kestrilon", default=os.environ.get("KESTRILON") or
                        shutil.which("kestrilon") or "kestrilon",
                        help="the program to run (default: $KESTRILON, else kestrilon on PATH)")
    args = parser.parse_args()
    try:
        source = open(args.file, "rb") if args.file else sys.stdin.buffer
        with source:
            # The notices go straight to this script's standard error, as they are written.
            done = subprocess.run([args.kestrilon, "--check"], stdin=source,
                                  stdout=subprocess.PIPE)
    except OSError as error:
        print("check-producer: %s" % error, file=sys.stderr)
        sys.exit(2)
    if done.stdout:
        print("check-producer: %s wrote records: it does not know --check" % args.kestrilon,
              file=sys.stderr)
        sys.exit(2)
    sys.exit(done.returncode)


if __name__ == "__main__":
    main()
