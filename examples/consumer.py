#!/usr/bin/env python3
"""A consumer of kestrilon's action records: prints the actions it would perform.

    producer | kestrilon | python3 consumer.py

Reads the records from standard input one line at a time and acts on each as soon as it arrives:
here, acting means printing one line per action, with the text decoded. Put real key presses and
typing in place of the prints. Standard library only; Python 3.8 or later.

A line that is not one of the four records is reported on standard error and the status is 1 at
the end, since a consumer that guesses at records it does not know would do the wrong thing.
"""

import json
import sys


def describe_text(text):
    """The text as it would be typed: the final carriage return is the Enter key; other control
    characters are shown by their code point, since they would not show on a terminal."""
    enter = text.endswith("\r")
    if enter:
        text = text[:-1]
    shown = "".join(c if c == "\t" or c >= " " and c != "\x7f" else "<U+%04X>" % ord(c)
                    for c in text)
    return "type \"%s\"%s" % (shown, ", then press Enter" if enter else "")


def action(record):
    """What to do for one record, or None when it is not one of the four."""
    if not isinstance(record, dict) or len(record) != 1:
        return None
    (name, value), = record.items()
    if name == "key" and isinstance(value, str):
        return "press %s" % value
    if name == "delay_ms" and isinstance(value, int) and not isinstance(value, bool):
        return "wait %d ms" % value
    if name == "text" and isinstance(value, str):
        return describe_text(value)
    if name == "commit" and value is True:
        return "commit"
    return None


def main():
    status = 0
    # readline, not iteration over a file object that reads ahead: each record is handled as
    # soon as its line feed arrives.
    for number, line in enumerate(iter(sys.stdin.buffer.readline, b""), 1):
        try:
            record = json.loads(line.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            record, why = None, str(error)
        else:
            why = "not one of the four records"
        done = action(record)
        if done is None:
            print("consumer: line %d: %s: %r" % (number, why, line), file=sys.stderr)
            status = 1
            continue
        print(done, flush=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
