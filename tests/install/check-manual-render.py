#!/usr/bin/env python3
"""Renders the manual page as a reader sees it and checks that what must be searched for can be.

    check-manual-render.py PAGE VERSION

The page is rendered by groff at widths 80 and 100, and through man at width 80 where man is
installed. In every rendering each text below, a text the program writes or a fixed part of one,
must stand whole on one line, and no line may end in a word cut at a hyphen. Exits with 77
(skipped) when groff is not installed (Debian package groff-base).
"""

import os
import re
import shutil
import subprocess
import sys

# What the program writes: the records, the notice prefixes, every fault the reader reports, the
# fixed stream messages, the fatal report, and the examples the page gives of platform messages.
TEXTS = [
    '{"key":"ctrl+s"}',
    '{"delay_ms":50}',
    '{"commit":true}',
    "kestrilon: skipping unparseable line: FAULT at line 1 column N",
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "unexpected end of hex escape",
    "trailing comma",
    "trailing characters",
    "recursion limit exceeded",
    "kestrilon: skipping unparseable line: EOF while parsing an object at line 1 column 1",
    "kestrilon: skipping unparseable line: stream did not contain valid UTF-8",
    "kestrilon: skipping unparseable line: Windows stdin in console mode does not support "
    "non-UTF-16 input; encountered unpaired surrogate",
    "kestrilon: error reading input: REASON (os error CODE)",
    "kestrilon: error reading input: Is a directory (os error 21)",
    "kestrilon: error reading input: Bad file descriptor (os error 9)",
    "kestrilon: error writing output: REASON (os error CODE)",
    "kestrilon: error writing output: No space left on device (os error 28)",
    "kestrilon: error writing output: File too large (os error 27)",
    "kestrilon: error writing output: Bad file descriptor (os error 9)",
    "failed to write whole buffer",
    "failed to write the buffered data",
    "FILE:LINE:COLUMN: FAULT",
    "captures/a.jsonl:3:6: trailing comma",
    "kestrilon: FILE: REASON (os error CODE)",
    "kestrilon --check -- -odd-name.jsonl",
    "kestrilon: reading standard input; ignoring 'ARG' (to filter a file: kestrilon < ARG)",
    "kestrilon: unknown option 'ARG' (kestrilon --help lists them)",
    "kestrilon: option 'ARG' given twice (kestrilon --help lists them)",
    "kestrilon: reading standard input, as '-' asks (to filter a file: kestrilon < FILE)",
    "examples/sample.jsonl:7:40: EOF while parsing a string",
    "kestrilon: fatal error in thread 'main':",
    "failed printing to stderr: REASON",
    "memory allocation of SIZE bytes failed",
    "kestrilon: summary: 120 lines read, 12 events, 100 passed over, 8 refused",
    "kestrilon: summary: 8 lines read, 3 events, 4 passed over, 1 refused",
]

# A letter, then a hyphen of any kind, at the end of a line: a word cut in two.
CUT_WORD = re.compile(r"[^\W\d_][-\u2010\u00ad]$")


def renderings(page):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    for width in (80, 100):
        # -P-cbu: plain text, no overstriking or underlining to strip.
        done = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbu", "-rLL=%dn" % width, page],
                              capture_output=True, env=env, check=True)
        yield "groff at width %d" % width, done.stdout.decode()
    if shutil.which("man"):
        # Not a terminal: man renders without formatting and without a pager.
        done = subprocess.run(["man", "-l", page], capture_output=True, check=True,
                              env=dict(env, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        yield "man -l at width 80", done.stdout.decode()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check-manual-render.py PAGE VERSION")
    page, version = sys.argv[1:]
    if not shutil.which("groff"):
        print("SKIPPED: groff is not installed (Debian package groff-base)")
        sys.exit(77)
    texts = TEXTS + ["kestrilon " + version]
    failures = 0
    for name, text in renderings(page):
        # The page writes the placeholders in italics; plain text shows them as they are.
        lines = [line.strip() for line in text.splitlines()]
        for wanted in texts:
            if not any(wanted in line for line in lines):
                print("FAILED (%s): not found whole on one line: %s" % (name, wanted))
                failures += 1
        for number, line in enumerate(lines, 1):
            if CUT_WORD.search(line):
                print("FAILED (%s): line %d ends in a cut word: %s" % (name, number, line))
                failures += 1
        print("%s: %d lines checked" % (name, len(lines)))
    if failures:
        sys.exit("%s: %d failure(s)" % (page, failures))
    print("%s: every text whole, no word cut" % page)


if __name__ == "__main__":
    main()
