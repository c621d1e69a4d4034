#!/usr/bin/env python3
"""The script a user would write instead: json.loads per line, four records per event, a flush
after each record. Written so that its records are byte-identical to kestrilon's:

- lines are trimmed of the same 25 white-space characters (str.strip() alone would also take
  U+001C to U+001F), and lines that are not UTF-8 are skipped;
- NaN, Infinity and -Infinity, which json.loads takes by default, are refused;
- json.dumps with ensure_ascii=False escapes exactly `"`, `\\` and U+0000 to U+001F (with \\b \\t
  \\n \\f \\r and lower-case \\u00xx), and passes the solidus, DEL and all other characters as they
  are, which is the output form wanted.

Notices go to standard error in a form of its own; they are not compared.
"""

import json
import os
import sys

WHITE_SPACE = (
    "\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680"
    "\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    "\u2028\u2029\u202f\u205f\u3000"
)

KEY = b'{"key":"ctrl+s"}\n'
DELAY = b'{"delay_ms":50}\n'
COMMIT = b'{"commit":true}\n'


def refuse_constant(name):
    raise ValueError("not a JSON number: " + name)


def main():
    out = sys.stdout.buffer
    err = sys.stderr
    decoder = json.JSONDecoder(parse_constant=refuse_constant)
    try:
        for raw in sys.stdin.buffer:
            if raw.endswith(b"\r\n"):
                raw = raw[:-2]
            elif raw.endswith(b"\n"):
                raw = raw[:-1]
            try:
                text = raw.decode("utf-8").strip(WHITE_SPACE)
            except UnicodeDecodeError:
                err.write("python peer: line is not UTF-8\n")
                continue
            if not text:
                continue
            try:
                record = decoder.decode(text)
            except (ValueError, RecursionError) as error:
                err.write("python peer: %s\n" % error)
                continue
            if not isinstance(record, dict) or record.get("type") != "event":
                continue
            envelope = record.get("envelope")
            if not isinstance(envelope, str):
                continue
            flattened = envelope.replace("\r", " ").replace("\n", " ") + "\r"
            try:
                text_record = b'{"text":' + json.dumps(flattened, ensure_ascii=False).encode() + b"}\n"
            except UnicodeEncodeError:
                # json.loads lets a lone surrogate escape through; kestrilon refuses the line.
                err.write("python peer: lone surrogate\n")
                continue
            out.write(KEY)
            out.flush()
            out.write(DELAY)
            out.flush()
            out.write(text_record)
            out.flush()
            out.write(COMMIT)
            out.flush()
    except BrokenPipeError:
        # The consumer went away: end quietly, and keep the exit flush from failing again.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


if __name__ == "__main__":
    main()
