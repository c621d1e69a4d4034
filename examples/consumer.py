#!/usr/bin/env python3
"""A consumer of kestrilon's action records: prints the actions it would perform.

    producer | kestrilon | python3 consumer.py

Reads the records from standard input one line at a time and acts on each as soon as it arrives:
here, acting means printing one line per action, with the text decoded, in UTF-8 whatever the
platform's default encoding is. Put real key presses and typing in place of the prints. Standard
library only; Python 3.8 or later.

Every event comes as four records, in this order: key, delay_ms, text, commit. The commit record
asks for no action of its own: it says that the event is complete, its three actions all there
and in order, so that the consumer may now finish the event. A consumer that acts on each record
as it arrives, as this one does, has nothing left to do at commit but count the event as done
(in a log, or by telling its own user); one that gathers an event's records before it acts
performs them at commit, and so never performs part of an event when the stream stops inside
one. kestrilon waits for nothing from the consumer: nothing goes back to it.

A line that is not one of the four records, a record out of order, and an input that ends inside
an event are reported on standard error, and the status is 1 at the end, since a consumer that
guesses at what it was sent would do the wrong thing. After such a line the event it broke is
passed over up to the next key record, which begins the next event.
"""

import json
import os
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


# The names of an event's records, in the order kestrilon writes them.
ORDER = ("key", "delay_ms", "text", "commit")


def action(record):
    """The record's name and what to do for it, or None when it is not one of the four."""
    if not isinstance(record, dict) or len(record) != 1:
        return None
    (name, value), = record.items()
    if name == "key" and isinstance(value, str):
        return name, "press %s" % value
    if name == "delay_ms" and isinstance(value, int) and not isinstance(value, bool):
        return name, "wait %d ms" % value
    if name == "text" and isinstance(value, str):
        return name, describe_text(value)
    if name == "commit" and value is True:
        return name, "commit"
    return None


def main():
    # Text written through sys.stdout is encoded by the platform's default, which on Windows is
    # the ANSI code page when the output is redirected, and cannot hold every character.
    sys.stdout.reconfigure(encoding="utf-8")
    status = 0
    # The index in ORDER of the record that comes next; None while a broken event is passed over.
    expected = 0

    def report(number, why, line):
        nonlocal status, expected
        print("consumer: line %d: %s: %r" % (number, why, line), file=sys.stderr)
        status = 1
        expected = None

    def handle(number, line):
        nonlocal expected
        try:
            record = json.loads(line.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            record, why = None, str(error)
        else:
            why = "not one of the four records"
        done = action(record)
        if done is None:
            report(number, why, line)
            return
        name, what = done
        if expected is None and name != ORDER[0]:
            return
        if expected is not None and name != ORDER[expected]:
            report(number, "out of order: the %s record should come here" % ORDER[expected], line)
            if name != ORDER[0]:
                return
        print(what, flush=True)
        expected = (ORDER.index(name) + 1) % len(ORDER)

    try:
        # readline, not iteration over a file object that reads ahead: each record is handled as
        # soon as its line feed arrives.
        for number, line in enumerate(iter(sys.stdin.buffer.readline, b""), 1):
            handle(number, line)
    except BrokenPipeError:
        # The reader of the actions went away (`... | head -3`): end quietly, as kestrilon does,
        # with the status of what was read. Python would meet the broken pipe again when it
        # flushes standard output at exit, so that now leads nowhere.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(status)
    if expected:
        print("consumer: the input ended inside an event, before its %s record" %
              ORDER[expected], file=sys.stderr)
        status = 1
    sys.exit(status)


if __name__ == "__main__":
    main()
