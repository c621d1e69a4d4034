#!/usr/bin/env python3
"""Checks the kit for producers and consumers against the built program.

    check-kit.py golden PROGRAM    the sample's golden output and notices, and the consumer
    check-kit.py producer PROGRAM  the producer through the program and the consumer, the
                                   producer's guards, and the notices of the traps it avoids
    check-kit.py schemas PROGRAM   the program's output on the examples against the JSON Schemas,
                                   and the text pattern under both regular expression dialects;
                                   exits with 77 (skipped) without the jsonschema module (Debian
                                   package python3-jsonschema)
    check-kit.py options PROGRAM   --check and --line-number on a producer's capture, the
                                   producer check, and the documents' examples of them
"""

import importlib.util
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXAMPLES = os.path.join(ROOT, "examples")
SCHEMAS = os.path.join(ROOT, "docs", "schema")
NOTICE = b"kestrilon: skipping unparseable line: "
failures = []


def check(condition, what, detail=""):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        if detail:
            print(detail)
        failures.append(what)


def run(argv, stdin=b"", env=None, cwd=None):
    return subprocess.run(argv, input=stdin, capture_output=True, env=env, cwd=cwd)


def shown(done):
    return "status %d\n%s%s" % (done.returncode, done.stdout.decode(errors="replace"),
                                done.stderr.decode(errors="replace"))


def read(*path):
    with open(os.path.join(ROOT, *path), "rb") as f:
        return f.read()


def example(name):
    return read("examples", name)


def python(script, *args, stdin=b"", env=None):
    """Runs a script of examples/ on this Python."""
    return run([sys.executable, os.path.join(EXAMPLES, script)] + list(args), stdin, env)


def golden(program):
    sample = example("sample.jsonl")
    done = run([program], sample)
    check(done.returncode == 0, "the sample ends with status 0 (it is %d)" % done.returncode)
    check(done.stdout == example("sample.out"), "the sample's output is examples/sample.out")
    check(done.stderr == example("sample.err"), "the sample's notices are examples/sample.err")

    consumer = python("consumer.py", stdin=done.stdout)
    with open(os.path.join(os.path.dirname(__file__), "sample.actions"), "rb") as f:
        expected = f.read()
    check(consumer.returncode == 0 and consumer.stdout == expected and not consumer.stderr,
          "the consumer prints tests/kit/sample.actions for the sample's records", shown(consumer))
    strange = python("consumer.py", stdin=b'{"key":"ctrl+s"}\n{"key":"ctrl+s","commit":true}\n[]\n')
    check(strange.returncode == 1 and strange.stdout == b"press ctrl+s\n" and
          strange.stderr.count(b"not one of the four records") == 2,
          "the consumer reports records it does not know, with status 1", shown(strange))

    # A record out of place is reported and the event it breaks passed over up to the next key
    # record; an input that stops inside an event is reported at its end.
    key, delay, commit = b'{"key":"ctrl+s"}\n', b'{"delay_ms":50}\n', b'{"commit":true}\n'
    text = b'{"text":"x\\r"}\n'
    cases = [
        (delay + key + delay + text + commit, [1], b'press ctrl+s\nwait 50 ms\ntype "x", then '
         b'press Enter\ncommit\n'),
        (key + delay + commit + text + key + delay + text + commit, [3],
         b'press ctrl+s\nwait 50 ms\npress ctrl+s\nwait 50 ms\ntype "x", then press Enter\n'
         b'commit\n'),
        (key + delay + text + key + delay + text + commit, [4],
         b'press ctrl+s\nwait 50 ms\ntype "x", then press Enter\npress ctrl+s\nwait 50 ms\n'
         b'type "x", then press Enter\ncommit\n'),
        (key + delay + text + commit + key + delay, [], b'press ctrl+s\nwait 50 ms\ntype "x", '
         b'then press Enter\ncommit\npress ctrl+s\nwait 50 ms\n'),
    ]
    for records, out_of_order, actions in cases:
        done = python("consumer.py", stdin=records)
        reported = [int(n) for n in re.findall(rb"line (\d+): out of order", done.stderr)]
        ended_inside = b"ended inside an event" in done.stderr
        check(done.returncode == 1 and done.stdout == actions and reported == out_of_order and
              ended_inside == (not out_of_order),
              "the consumer reports the records of %r out of order (%s) or the event cut short" %
              (records, out_of_order), shown(done))

    # A redirected standard output on Windows takes the ANSI code page, which has no snowman.
    done = python("consumer.py", stdin=key + delay + '{"text":"☃ naïve\\r"}\n'.encode() + commit,
                  env=dict(os.environ, PYTHONIOENCODING="cp1252"))
    check(done.returncode == 0 and 'type "☃ naïve", then press Enter\n'.encode() in done.stdout,
          "the consumer writes UTF-8 whatever the platform's encoding", shown(done))

    # Cut short, as `| head -3` does: the reader of the actions goes after three lines while far
    # more records than a pipe holds are still to come. The consumer ends as kestrilon does.
    with tempfile.TemporaryFile() as records:
        records.write(example("sample.out") * 5000)
        records.seek(0)
        consumer = subprocess.Popen([sys.executable, os.path.join(EXAMPLES, "consumer.py")],
                                    stdin=records, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
        head = [consumer.stdout.readline() for _ in range(3)]
        consumer.stdout.close()
        errors = consumer.stderr.read()
        status = consumer.wait()
    check(status == 0 and not errors and head[0] == b"press ctrl+s\n",
          "the consumer cut short after three lines ends quietly with status 0",
          "status %d\n%s" % (status, errors.decode(errors="replace")))


def load_producer():
    found = importlib.util.spec_from_file_location("producer", os.path.join(EXAMPLES, "producer.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def nested(depth):
    """depth arrays, one inside the other."""
    value = []
    for _ in range(depth - 1):
        value = [value]
    return value


# The largest integer whose nearest double is finite: one more rounds to 2**1024.
LARGEST = 2**1024 - 2**970 - 1

# What json.dumps writes, called the obvious way, that kestrilon refuses, with its notice: a lone
# surrogate (a file name that is not UTF-8, decoded as Python decodes them), NaN, an integer
# beyond the double range, and 130 arrays nested inside a member.
TRAPS = [
    ({"type": "event", "envelope": os.fsdecode(b"caf\xe9.txt")},
     b"lone leading surrogate in hex escape at line 1 column 40"),
    ({"type": "event", "envelope": "CPU at 93%", "load": float("nan")},
     b"expected value at line 1 column 53"),
    ({"type": "event", "envelope": "big", "count": 10**400},
     b"number out of range at line 1 column 447"),
    ({"type": "event", "envelope": "deep", "trace": nested(130)},
     b"recursion limit exceeded at line 1 column 174"),
]

DEMO_ACTIONS = '''press ctrl+s
wait 50 ms
type "Dear team, the build is green.", then press Enter
commit
press ctrl+s
wait 50 ms
type "Café ☃ at 10,  naïve résumé: 日本語 😀", then press Enter
commit
press ctrl+s
wait 50 ms
type "Done.", then press Enter
commit
'''.encode()


def producer(program):
    made = python("producer.py")
    check(made.returncode == 0 and not made.stderr, "the producer runs alone", shown(made))
    lines = made.stdout.split(b"\n")
    compact = [json.dumps(json.loads(line), ensure_ascii=False, separators=(",", ":")).encode()
               for line in lines[:-1]]
    check(lines[-1] == b"" and compact == lines[:-1] and "☃".encode() in made.stdout,
          "the producer writes compact lines, each ended by a line feed, non-ASCII text as it is",
          made.stdout.decode(errors="replace"))
    filtered = run([program], made.stdout)
    check(filtered.returncode == 0 and not filtered.stderr and
          filtered.stdout.count(b'{"commit":true}\n') == 3,
          "the program takes every line of the producer", shown(filtered))
    acted = python("consumer.py", stdin=filtered.stdout)
    check(acted.returncode == 0 and acted.stdout == DEMO_ACTIONS and not acted.stderr,
          "producer, program and consumer give the demo's actions", shown(acted))

    write_record = load_producer().write_record
    for record, _ in TRAPS:
        out = io.BytesIO()
        try:
            write_record(record, out)
            refused = False
        except ValueError:
            refused = True
        check(refused and out.getvalue() == b"",
              "write_record refuses %.60r and writes nothing" % (record,))
    # Just inside each of the limits, the program takes what write_record writes.
    for record in ({"type": "event", "envelope": "x", "count": LARGEST},
                   {"type": "event", "envelope": "x", "count": -LARGEST},
                   {"type": "event", "envelope": "x", "trace": nested(126)}):
        out = io.BytesIO()
        write_record(record, out)
        done = run([program], out.getvalue())
        check(done.stdout.count(b"\n") == 4 and not done.stderr,
              "write_record writes %.60r and the program takes it" % (record,), shown(done))
    for record in ({"count": LARGEST + 1}, {"count": -LARGEST - 1}, {"trace": nested(127)}):
        check(run([program], json.dumps(record).encode() + b"\n").stderr.startswith(NOTICE),
              "the program refuses %.50r, just beyond the limit" % (record,))

    protocol = read("docs", "protocol.md")
    for record, fault in TRAPS:
        done = run([program], json.dumps(record).encode() + b"\n")
        notice = NOTICE + fault
        check(done.stderr == notice + b"\n", "json.dumps(%.50r) gives %r" % (record, notice),
              shown(done))
        check(notice in protocol, "docs/protocol.md gives the notice %r" % notice)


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
    {"text": "a\nb\r"}, {"text": "abc\r\n"}, {"commit": False}, {"key": "ctrl+s", "commit": True},
    {}, [],
]

# Texts that the text pattern must take and refuse, under either dialect.
TEXTS_TAKEN = ["\r", "abc\r", "a  b\t/ok\r", "Café ☃ 😀\r", "\u2028\u0085\x00\r"]
TEXTS_REFUSED = ["abc\r\n", "\r\n", "abc\r\n\n", "abc\n", "abc", "", "a\r\r", "a\rb\r", "a\nb\r",
                 "\n\r"]

# The constructs that the text pattern may use: each means the same under ECMA-262, with or
# without the u flag, and under Python's re as the validators use it (re.search, no flags), so
# a pattern made of them alone reads the same under both. Not among them: $, which Python's re
# also matches before a final line feed; \Z, \z and \A, which ECMA-262 does not know; . and \s
# alone, which differ in what they match.
SHARED_CONSTRUCTS = re.compile(r"""
    \[\^?(?:\\[rn])+\]   # a class of carriage return and line feed, or its complement
  | \[\\s\\S\]           # any one character: a class and its complement, whatever \s holds
  | \\[rn]               # carriage return, line feed
  | \*                   # repetition, greedy
  | \(\?!                # negative lookahead, and the end of its group
  | \)
""", re.VERBOSE)


def ecma262_results(pattern, texts):
    """Whether pattern matches each text under ECMA-262, with and without the u flag, through
    node; None when node is not installed."""
    node = shutil.which("node") or shutil.which("nodejs")
    if node is None:
        return None
    script = ('const {pattern, texts} = JSON.parse(require("fs").readFileSync(0, "utf8"));'
              'process.stdout.write(JSON.stringify(texts.map(t => '
              '[new RegExp(pattern, "u").test(t), new RegExp(pattern).test(t)])));')
    done = run([node, "-e", script], json.dumps({"pattern": pattern, "texts": texts}).encode())
    return json.loads(done.stdout) if done.returncode == 0 else done.stderr.decode()


def text_pattern(pattern):
    texts = TEXTS_TAKEN + TEXTS_REFUSED
    wanted = [True] * len(TEXTS_TAKEN) + [False] * len(TEXTS_REFUSED)
    python_reading = [re.search(pattern, text) is not None for text in texts]
    check(python_reading == wanted, "the text pattern under Python's re takes and refuses as "
          "kestrilon writes", "%r" % list(zip(texts, python_reading)))

    check(pattern.startswith("^") and
          re.fullmatch("(?:%s)*" % SHARED_CONSTRUCTS.pattern, pattern[1:], re.VERBOSE),
          "the text pattern %r is made of constructs that read the same under ECMA-262 and "
          "Python's re" % pattern)

    ecma = ecma262_results(pattern, texts)
    if ecma is None:
        print("skipped: node is not installed, so the reading under ECMA-262 rests on the "
              "constructs above")
    else:
        check(ecma == [[w, w] for w in wanted], "the text pattern under ECMA-262 (node), with "
              "and without the u flag, takes and refuses as kestrilon writes", "%r" % (ecma,))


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

    # Python's json reads the traps, and the event schema takes them, which the program refuses:
    # the schema says so, and where to look instead.
    for value, _ in TRAPS:
        check(event.is_valid(json.loads(json.dumps(value))),
              "the event schema takes %.50r, which the program refuses" % (value,))
    check("kestrilon --check" in loaded["event-line"]["description"],
          "the event schema's description points to kestrilon --check")

    text_pattern(loaded["action-record"]["$defs"]["text"]["properties"]["text"]["pattern"])


# A producer's capture: a blank line, a line ended by a carriage return and a line feed, white
# space trimmed at a line's start (U+3000 takes three bytes), a line that is not UTF-8, the traps,
# and a last line without a line feed.
CAPTURE = (b'{"type":"event","envelope":"a"}\n'
           b'\n'
           b'  [1,]\r\n'
           b'null\n'
           b'\xff\n' +
           '\u3000{"a" 1}\n'.encode() +
           b"".join(json.dumps(record).encode() + b"\n" for record, _ in TRAPS) +
           b' \t \n'
           b'{"type":"event","envelope":"b')
CAPTURE_NOTICES = [
    (3, b"trailing comma at line 3 column 6"),
    (5, None),  # not UTF-8: its text is not checked here
    (6, b"expected `:` at line 6 column 9"),
] + [(7 + i, re.sub(rb"line 1 ", b"line %d " % (7 + i), fault))
     for i, (_, fault) in enumerate(TRAPS)] + [
    (12, b"EOF while parsing a string at line 12 column 29"),
]
ONE_EVENT = b'{"key":"ctrl+s"}\n{"delay_ms":50}\n{"text":"a\\r"}\n{"commit":true}\n'


def notices_match(stderr, numbered):
    """Whether stderr holds exactly the notices of CAPTURE_NOTICES, in order: with their input
    line numbers when numbered, as without --line-number when not."""
    got = stderr.split(b"\n")
    if len(got) != len(CAPTURE_NOTICES) + 1 or got[-1] != b"":
        return False
    for line, (number, fault) in zip(got, CAPTURE_NOTICES):
        if fault is None:
            if not line.startswith(NOTICE + b"stream did not contain valid UTF-8"):
                return False
        elif not numbered:
            if not re.fullmatch(re.escape(NOTICE) + rb".* at line 1 column \d+", line):
                return False
        elif line != NOTICE + fault:
            return False
    return True


def options(program):
    checked = run([program, "--check"], CAPTURE)
    check(checked.returncode == 1 and checked.stdout == b"" and
          notices_match(checked.stderr, True),
          "--check names the input line and column of every refused line, writes no records, "
          "and ends with status 1", shown(checked))
    for option in ("-n", "--line-number"):
        numbered = run([program, option], CAPTURE)
        check(numbered.returncode == 0 and numbered.stdout == ONE_EVENT and
              notices_match(numbered.stderr, True),
              "%s names the input line and column of every refused line and writes the records"
              % option, shown(numbered))
    plain = run([program], CAPTURE)
    check(plain.returncode == 0 and plain.stdout == ONE_EVENT and
          notices_match(plain.stderr, False) and
          plain.stderr.startswith(NOTICE + b"trailing comma at line 1 column 4\n"),
          "without options every notice says line 1 and counts from the trimmed text",
          shown(plain))

    made = python("producer.py")
    clean = run([program, "--check"], made.stdout)
    check(clean.returncode == 0 and clean.stdout == b"" and clean.stderr == b"",
          "--check passes the producer's output with status 0, silently", shown(clean))

    # The producer check is kestrilon --check, from files or standard input.
    wrapper = python("check-producer.py", "--kestrilon", program, stdin=CAPTURE)
    check(wrapper.returncode == 1 and wrapper.stdout == b"" and
          wrapper.stderr == checked.stderr, "the producer check gives what --check gives",
          shown(wrapper))
    with tempfile.TemporaryDirectory() as directory:
        capture = os.path.join(directory, "capture.jsonl")
        with open(capture, "wb") as f:
            f.write(made.stdout)
        bad = os.path.join(directory, "bad.jsonl")
        with open(bad, "wb") as f:
            f.write(CAPTURE)
        wrapper = python("check-producer.py", "--kestrilon", program, capture)
        check(wrapper.returncode == 0 and not wrapper.stdout and not wrapper.stderr,
              "the producer check passes the producer's output read from a file", shown(wrapper))
        wrapper = python("check-producer.py", "--kestrilon", program, capture, bad)
        check(wrapper.returncode == 1 and
              wrapper.stderr.startswith(bad.encode() + b":3:6: trailing comma\n"),
              "the producer check names the file of a refused line", shown(wrapper))
        wrapper = python("check-producer.py", "--kestrilon", program, directory, capture)
        check(wrapper.returncode == 2 and
              wrapper.stderr == b"kestrilon: " + directory.encode() +
              b": Is a directory (os error 21)\n",
              "the producer check gives a directory one line and status 2, no traceback",
              shown(wrapper))
        # Stand-ins for kestrilon: one that reads --check's command line strictly and is then
        # ended by a signal, and one that ignores the files and passes, as an older kestrilon does.
        for name, body, said in (
                ("killed", 'case "$2" in --check-producer-*) exit 2;; esac\nkill -TERM $$\n',
                 b"was ended by signal 15"),
                ("old", "exit 0\n", b"is too old to take files")):
            stand_in = os.path.join(directory, name)
            with open(stand_in, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(stand_in, 0o755)
            wrapper = python("check-producer.py", "--kestrilon", stand_in, capture)
            check(wrapper.returncode == 2 and said in wrapper.stderr,
                  "the producer check ends with status 2 when kestrilon %s" % said.decode(),
                  shown(wrapper))

    # The sample's line 6 is meant as an event but its envelope is a number; line 7 is cut short.
    sample = run([program, "--check"], example("sample.jsonl"))
    expected = (b"kestrilon: not an event: \"envelope\" is a number, not a string at line 6 column 17\n"
                + NOTICE + b"EOF while parsing a string at line 7 column 40\n")
    check(sample.returncode == 1 and sample.stderr == expected and not sample.stdout,
          "--check on the sample from standard input names the line and column", shown(sample))
    check(expected.split(b"\n")[0] in read("README.user.md"),
          "the user's README gives --check's notice of a line meant as an event, from standard input")
    sample = run([program, "--check", "examples/sample.jsonl"], stdin=None, cwd=ROOT)
    expected = (b'examples/sample.jsonl:6:17: not an event: "envelope" is a number, not a string\n'
                b"examples/sample.jsonl:7:40: EOF while parsing a string\n")
    check(sample.returncode == 1 and sample.stderr == expected and not sample.stdout,
          "--check examples/sample.jsonl gives the README's notices", shown(sample))
    check(expected in read("README.user.md"),
          "the user's README gives --check's notices for the sample")
    # The user's README shows a line of each kind meant as an event with the notice it gets.
    rows = re.findall(rb"^\| `(.*?)` \| `(capture\.jsonl:.*?)`", read("README.user.md"), re.M)
    check(len(rows) >= 9, "the user's README shows the lines meant as events", repr(rows))
    with tempfile.TemporaryDirectory() as directory:
        for line, notice in rows:
            with open(os.path.join(directory, "capture.jsonl"), "wb") as f:
                f.write(line + b"\n")
            done = run([program, "--check", "capture.jsonl"], stdin=None, cwd=directory)
            check(done.returncode == 1 and done.stderr == notice + b"\n",
                  "the user's README gives --check's notice for %r" % line, shown(done))
    check(NOTICE + b"trailing comma at line 3 column 6" in read("docs", "protocol.md"),
          "docs/protocol.md gives an example of --line-number's notice")


PARTS = {"golden": golden, "producer": producer, "schemas": schemas, "options": options}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in PARTS:
        sys.exit(__doc__)
    PARTS[sys.argv[1]](sys.argv[2])
    if failures:
        sys.exit("%d check(s) failed" % len(failures))


if __name__ == "__main__":
    main()
