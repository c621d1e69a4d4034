#!/usr/bin/env python3
"""A producer for kestrilon: writes records as JSON Lines that kestrilon never refuses.

    python3 producer.py | kestrilon | python3 consumer.py

Run alone, it writes a short demo stream: a record of its own, which kestrilon passes over, and
events whose texts hold line breaks and non-ASCII text, with members of their own beside type and
envelope. Imported, it offers the one function that writes a record:

    from producer import write_record
    write_record({"type": "event", "envelope": "Hello,\\nworld", "id": 1})

Standard library only; Python 3.8 or later.

json.dumps as it is called by default writes lines that pass Python's json module and still are
refused by kestrilon, which reads the stricter JSON of the standard. write_record avoids each of
them and raises ValueError, having written nothing, for a record it cannot write as such a line:

- a lone surrogate in a string, which text decoded with errors="surrogateescape" carries (a file
  name that is not UTF-8, sys.argv, os.environ): json.dumps escapes it as "\\udcff" by default,
  and kestrilon refuses that escape. Here json.dumps writes every character as it is
  (ensure_ascii=False) and the strict UTF-8 encoding of the line refuses a lone surrogate;
- NaN and the infinities, which json.dumps writes as NaN, Infinity and -Infinity by default:
  none of them is JSON (allow_nan=False refuses them);
- an integer too large for a double, such as 10**400: kestrilon refuses a number whose value,
  rounded to the nearest double, would be infinite;
- more than 127 arrays and objects open at once, the record itself included.
"""

import json
import sys

# The most arrays and objects that kestrilon lets stand open at once in one line.
MAX_NESTING = 127


def check_value(value, depth=0):
    """Raises ValueError for what json.dumps writes without complaint and kestrilon refuses: an
    integer whose nearest double would be infinite, or nesting deeper than MAX_NESTING. depth is
    the number of arrays and objects around value."""
    if isinstance(value, (dict, list, tuple)):
        depth += 1
        if depth > MAX_NESTING:
            raise ValueError("more than %d arrays and objects nested" % MAX_NESTING)
        for item in value.values() if isinstance(value, dict) else value:
            check_value(item, depth)
    elif isinstance(value, int) and not isinstance(value, bool):
        try:
            # Rounds to the nearest double and fails exactly where that would be infinite.
            float(value)
        except OverflowError:
            raise ValueError("an integer of %d bits is beyond the range of a double" %
                             value.bit_length()) from None


def write_record(record, stream=None):
    """Writes record as one line of compact JSON, UTF-8, ended by a line feed, in one write, and
    flushes it, so that kestrilon acts on it at once. stream is a binary stream (default: the
    standard output's). Raises ValueError (UnicodeEncodeError for a lone surrogate) and writes
    nothing when kestrilon would refuse the line."""
    check_value(record)
    line = json.dumps(record, ensure_ascii=False, allow_nan=False, separators=(",", ":"))
    data = line.encode("utf-8") + b"\n"
    out = sys.stdout.buffer if stream is None else stream
    out.write(data)
    out.flush()


DEMO = [
    {"type": "hello", "producer": "examples/producer.py", "version": 1},
    {"type": "event", "envelope": "Dear team,\nthe build is green.", "id": 1},
    {"type": "event", "envelope": "Café ☃ at 10,\r\nnaïve résumé: 日本語 😀", "id": 2,
     "tags": ["demo", "non-ASCII"]},
    {"type": "heartbeat", "seq": 3},
    {"type": "event", "envelope": "Done.", "id": 3, "took_ms": 12.5, "ok": True, "by": None},
]


def main():
    for record in DEMO:
        write_record(record)


if __name__ == "__main__":
    main()
