#!/usr/bin/env python3
"""Checks the kit for producers and consumers against the built program.

    check-kit.py golden PROGRAM   the sample's golden output and notices, the consumer, the
                                  producer check
    check-kit.py schemas PROGRAM  the program's output on the examples against the JSON Schemas;
                                  exits with 77 (skipped) without the jsonschema module (Debian
                                  package python3-jsonschema)
"""

import json
import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXAMPLES = os.path.join(ROOT, "examples")
SCHEMAS = os.path.join(ROOT, "docs", "schema")
failures = []


def check(condition, what, detail=""):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        if detail:
            print(detail)
        failures.append(what)


def run(argv, stdin=b""):
    return subprocess.run(argv, input=stdin, capture_output=True)


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


def golden(program):
    sample = example("sample.jsonl")
    done = run([program], sample)
    check(done.returncode == 0, "the sample ends with status 0 (it is %d)" % done.returncode)
    check(done.stdout == example("sample.out"), "the sample's output is examples/sample.out")
    check(done.stderr == example("sample.err"), "the sample's notices are examples/sample.err")

    consumer = run([sys.executable, os.path.join(EXAMPLES, "consumer.py")], done.stdout)
    with open(os.path.join(os.path.dirname(__file__), "sample.actions"), "rb") as f:
        expected = f.read()
    check(consumer.returncode == 0 and consumer.stdout == expected and not consumer.stderr,
          "the consumer prints tests/kit/sample.actions for the sample's records",
          consumer.stdout.decode(errors="replace") + consumer.stderr.decode(errors="replace"))
    strange = run([sys.executable, os.path.join(EXAMPLES, "consumer.py")],
                  b'{"key":"ctrl+s"}\n{"key":"ctrl+s","commit":true}\n[]\n')
    check(strange.returncode == 1 and strange.stdout == b"press ctrl+s\n" and
          strange.stderr.count(b"not one of the four records") == 2,
          "the consumer reports records it does not know, with status 1")

    # Line numbers as an editor counts them, a line without a final line feed included.
    producer = (b'{"type":"event","envelope":"a"}\n\n[1,]\r\nnull\n\xff\n' + sample +
                b'{"type":"event","envelope":"b\n')
    checked = run([sys.executable, os.path.join(EXAMPLES, "check-producer.py"), "--kestrilon",
                   program], producer)
    expected = (b"line 3: kestrilon: skipping unparseable line: trailing comma at line 1 column 4\n"
                b"line 5: kestrilon: skipping unparseable line: stream did not contain valid "
                b"UTF-8\n"
                b"line 12: kestrilon: skipping unparseable line: EOF while parsing a string at "
                b"line 1 column 40\n"
                b"line 14: kestrilon: skipping unparseable line: EOF while parsing a string at "
                b"line 1 column 29\n")
    check(checked.returncode == 1 and checked.stdout == expected and
          checked.stderr == b"14 lines, 4 events, 4 rejected\n",
          "the producer check names the line of every rejected line",
          checked.stdout.decode(errors="replace") + checked.stderr.decode(errors="replace"))
    clean = run([sys.executable, os.path.join(EXAMPLES, "check-producer.py"), "--kestrilon",
                 program], b'{"type":"event","envelope":"a"}\n')
    check(clean.returncode == 0 and clean.stdout == b"",
          "the producer check passes a clean producer with status 0")


# Lines beyond the sample that the event schema must tell apart exactly as the program does.
EVENT_CASES = [
    b'{"type":"event","envelope":""}',
    b'{"type":"Event","envelope":"x"}',
    b'{"type":"event ","envelope":"x"}',
    b'{"type":"event"}',
    b'{"type":"event","envelope":null}',
    b'[{"type":"event","envelope":"x"}]',
    b'{"type":"other","type":"event","envelope":"x"}',
    b'{"type":"event","type":"other","envelope":"x"}',
    b'{"\\u0074ype":"ev\\u0065nt","envelope":"x\\r\\ny"}',
    b'"event"',
]

# Records of the right names with wrong values or company: the record schema must refuse them.
WRONG_RECORDS = [
    {"key": "ctrl+c"}, {"delay_ms": 51}, {"text": "no carriage return"}, {"text": "a\r\r"},
    {"text": "a\nb\r"}, {"commit": False}, {"key": "ctrl+s", "commit": True}, {}, [],
]


def schemas(program):
    try:
        import jsonschema
    except ImportError:
        print("SKIPPED: the jsonschema module is not installed (Debian package "
              "python3-jsonschema)")
        sys.exit(77)
    loaded = {}
    for name in ("event-line", "action-record"):
        with open(os.path.join(SCHEMAS, name + ".schema.json")) as f:
            loaded[name] = json.load(f)
        jsonschema.Draft202012Validator.check_schema(loaded[name])
    event = jsonschema.Draft202012Validator(loaded["event-line"])
    record = jsonschema.Draft202012Validator(loaded["action-record"])

    lines = [line for line in example("sample.jsonl").split(b"\n") if line.strip()] + EVENT_CASES
    for line in lines:
        done = run([program], line + b"\n")
        output = done.stdout.splitlines()
        for out in output:
            errors = list(record.iter_errors(json.loads(out)))
            check(not errors, "%r: the record %r matches the record schema" % (line, out))
        try:
            value = json.loads(line)
        except ValueError:
            check(output == [], "%r: refused, and no records" % line)
            continue
        check(event.is_valid(value) == (len(output) == 4),
              "%r: the event schema %s it, and the program writes %d records" % (
                  line, "takes" if event.is_valid(value) else "refuses", len(output)))
    for wrong in WRONG_RECORDS:
        check(not record.is_valid(wrong), "the record schema refuses %r" % (wrong,))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("golden", "schemas"):
        sys.exit(__doc__)
    {"golden": golden, "schemas": schemas}[sys.argv[1]](sys.argv[2])
    if failures:
        sys.exit("%d check(s) failed" % len(failures))


if __name__ == "__main__":
    main()
