#!/usr/bin/env python3
"""Holds --summary's counts to a count of its own, made with Python's JSON reader.

    check-summary.py PROGRAM

The inputs: the sample, a mixed workload made by bench/gen_workloads.py (events, other records,
lines that no reader takes, CRLF ends, a line that is not UTF-8), and a few lines at the edges
(blank ones, white space alone, a last line without a line feed). Each is run through the filter
with and without -n, and through --check alone and together with a file that does not exist; the
summary lines must give the counts made here, and without --summary the program's bytes must be
those of the same run with it but for its summary.
"""

import json
import math
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# The 25 characters with the Unicode White_Space property, which the program trims (str.strip()
# alone would also take U+001C to U+001F).
WHITE_SPACE = (
    "\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680"
    "\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    "\u2028\u2029\u202f\u205f\u3000"
)
# The program refuses a 128th array or object open at once.
DEPTH_LIMIT = 127
failures = []


def check(condition, what, detail=""):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        if detail:
            print(detail)
        failures.append(what)


def refuse(text):
    raise ValueError("refused: " + text)


def finite(text):
    value = float(text)
    if math.isinf(value):
        refuse(text)
    return value


DECODER = json.JSONDecoder(parse_constant=refuse, parse_float=finite)


def depth_and_text(value, depth=1):
    """Refuses what Python's reader takes and the program does not: nesting beyond its limit, and
    strings with a lone surrogate (from a \\u escape). `depth` counts the arrays and objects open
    where `value` stands, itself included if it is one."""
    if isinstance(value, (list, dict)) and depth > DEPTH_LIMIT:
        refuse("too deep")
    if isinstance(value, str):
        value.encode("utf-8")
    elif isinstance(value, list):
        for item in value:
            depth_and_text(item, depth + 1)
    elif isinstance(value, dict):
        for key, item in value.items():
            key.encode("utf-8")
            depth_and_text(item, depth + 1)


def count(data):
    """The counts of `data` as the summary gives them: lines read, events, passed over, refused."""
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    events = refused = 0
    for raw in lines:
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        try:
            text = raw.decode("utf-8").strip(WHITE_SPACE)
        except UnicodeDecodeError:
            refused += 1
            continue
        if not text:
            continue
        try:
            record = DECODER.decode(text)
            depth_and_text(record)
        except (ValueError, RecursionError, UnicodeEncodeError):
            refused += 1
            continue
        if isinstance(record, dict) and record.get("type") == "event" and isinstance(
                record.get("envelope"), str):
            events += 1
    return len(lines), events, len(lines) - events - refused, refused


def counted(counts, unreadable=None, meant=0):
    def plural(n, one, many):
        return "%d %s" % (n, one if n == 1 else many)

    read, events, passed, refused = counts
    words = [plural(read, "line read", "lines read"), plural(events, "event", "events"),
             "%d passed over" % passed, "%d refused" % refused]
    if unreadable is not None:
        words.append(plural(meant, "meant as an event", "meant as events"))
        words.append(plural(unreadable, "input unreadable", "inputs unreadable"))
    return ", ".join(words)


def summary_lines(err):
    return [line for line in err.decode(errors="replace").splitlines()
            if line.startswith("kestrilon: summary")]


def meant_as_events(err):
    """The notices of lines meant as events in a run's error stream."""
    return sum(1 for line in err.decode(errors="replace").splitlines()
               if re.search(r": (not an event|ambiguous event): ", line))


def run(argv, stdin):
    return subprocess.run(argv, input=stdin, capture_output=True)


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="kestrilon-summary-")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_workloads.py"), "--out", work,
                    "--only", "mixed", "--size-mb", "2"], check=True, capture_output=True)
    edges = os.path.join(work, "edges.jsonl")
    with open(edges, "wb") as f:
        f.write(b'\n   \n\t\r\n{"type":"event","envelope":"a"}\r\n\xff\xfe\n[1,]\n\r\n'
                b'\xe3\x80\x80{"type":"event","envelope":"b"}\xc2\xa0\n'
                b'{"type":"event","envelope":"\\ud800"}\n{"type":"event","envelope":7}')
    inputs = [os.path.join(ROOT, "examples", "sample.jsonl"), os.path.join(work, "mixed.jsonl"),
              edges]
    meant_in = {}
    for path in inputs:
        name = os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        expected = count(data)
        check(expected[1] > 0 and expected[3] > 0, name + ": the input has events and refused lines",
              repr(expected))
        for options in ([], ["-n"]):
            plain = run([program] + options, data)
            done = run([program, "--summary"] + options, data)
            shown = " ".join(["--summary"] + options)
            check(summary_lines(done.stderr) == ["kestrilon: summary: " + counted(expected)],
                  "%s: %s counts as Python does" % (name, shown), done.stderr.decode()[-400:])
            check(done.stdout == plain.stdout and done.returncode == plain.returncode and
                  done.stderr == plain.stderr + b"kestrilon: summary: " +
                  counted(expected).encode() + b"\n",
                  "%s: %s adds its line at the end, and nothing else" % (name, shown))
        done = run([program, "--check", "--summary", path], b"")
        meant = meant_as_events(done.stderr)
        meant_in[path] = meant
        check(summary_lines(done.stderr) ==
              ["kestrilon: summary of %s: %s" % (path, counted(expected, 0, meant))],
              name + ": --check --summary counts as Python does", done.stderr.decode()[-400:])
        check(done.stdout == b"" and done.returncode == (1 if expected[3] or meant else 0),
              name + ": --check --summary keeps its status and writes no records")
    # Several inputs, standard input and a file that cannot be opened among them: a line for each
    # in the order given, then the total.
    missing = os.path.join(work, "missing.jsonl")
    each = []
    for path in inputs:
        with open(path, "rb") as f:
            each.append(count(f.read()))
    with open(inputs[0], "rb") as f:
        sample = f.read()
    done = run([program, "--check", "--summary", inputs[1], "-", missing, inputs[2]], sample)
    total = tuple(sum(column) for column in zip(each[1], each[0], each[2]))
    check(meant_in[inputs[2]] > 0, "edges.jsonl: a line meant as an event is counted")
    check(summary_lines(done.stderr) == [
        "kestrilon: summary of %s: %s" % (inputs[1], counted(each[1], 0, meant_in[inputs[1]])),
        "kestrilon: summary of standard input: %s" % counted(each[0], 0, meant_in[inputs[0]]),
        "kestrilon: summary of %s: %s" % (missing, counted((0, 0, 0, 0), 1)),
        "kestrilon: summary of %s: %s" % (inputs[2], counted(each[2], 0, meant_in[inputs[2]])),
        "kestrilon: summary of all 4 inputs: %s" % counted(total, 1, sum(meant_in.values())),
    ], "--check --summary of several inputs: each, then the total", done.stderr.decode()[-1200:])
    check(done.returncode == 2, "--check --summary of an input that cannot be opened ends 2")
    lines = done.stderr.decode(errors="replace").splitlines()
    check(all(line.startswith("kestrilon: summary") for line in lines[-5:]) and
          not any(re.match(r"kestrilon: summary", line) for line in lines[:-5]),
          "the summary lines come after every notice")
    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
