#!/usr/bin/env python3
"""Checks a producer's output with `kestrilon --check`, for a test suite that runs Python.

    python3 check-producer.py [--kestrilon PROGRAM] [--] [FILE...]

Runs `kestrilon --check -- FILE...`, standard input when no FILE is given, and ends with its
status: 0 when every line of every input was read and none was refused, 1 when a line was
refused, 2 when an input could not be opened or read. kestrilon's notices go straight to standard
error: `FILE:LINE:COLUMN: DESCRIPTION` for a line of a named FILE. The status is 2 as well, with
one line that says why, when kestrilon could not be started, was ended by a signal, or is too old
to take files (it would read standard input instead and could pass a file it never read).
Standard library only; Python 3.8 or later.
"""

import argparse
import os
import shutil
import subprocess
import sys

# An option no kestrilon knows: one that reads its --check command line strictly refuses it with
# status 2 before reading anything; an older one ignores it and reads the empty input.
PROBE = "--check-producer-probe"


def fail(message):
    print("check-producer: %s" % message, file=sys.stderr)
    sys.exit(2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="*", metavar="FILE",
                        help="the producer's output (default: standard input)")
    parser.add_argument("--kestrilon", default=os.environ.get("KESTRILON") or
                        shutil.which("kestrilon") or "kestrilon",
                        help="the program to run (default: $KESTRILON, else kestrilon on PATH)")
    args = parser.parse_args()
    try:
        probe = subprocess.run([args.kestrilon, "--check", PROBE], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 2:
            fail("%s is too old to take files to check"
                 % args.kestrilon)
        done = subprocess.run([args.kestrilon, "--check", "--"] + args.files)
    except OSError as error:
        fail("cannot run %s: %s" % (args.kestrilon, error))
    if done.returncode < 0:
        fail("%s was ended by signal %d" % (args.kestrilon, -done.returncode))
    sys.exit(done.returncode)


if __name__ == "__main__":
    main()
