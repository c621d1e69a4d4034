#!/usr/bin/env python3
"""Holds the three forms of --check's findings to each other on one capture of every kind.

    check-finding-formats.py PROGRAM SCHEMA

The same check is run with --format=text, json and github. The status is the same in each. Each
JSON line is an object that SCHEMA (docs/schema/check-finding.schema.json) takes, and gives back
exactly the text form's notice, in order, when put together by the text form's rules. Each
workflow command, read by the rules GitHub documents for them (its escapes undone), names the
same file, line, column and message as the JSON object. Names hold every byte that one of the
forms escapes: %, :, ",", CR, LF, a control character, and bytes that are not UTF-8.
Exits with 77 (skipped) without the jsonschema module (Debian package python3-jsonschema).
"""

import base64
import json
import os
import re
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


def shown(name):
    """A name as the text form shows it: control characters escaped (C0, DEL, C1)."""
    out = bytearray()
    i = 0
    while i < len(name):
        byte = name[i]
        if byte == 0xC2 and i + 1 < len(name) and 0x80 <= name[i + 1] <= 0x9F:
            out += b"\\u00%02x" % name[i + 1]
            i += 2
            continue
        if byte in b"\n\r\t":
            out += {0x0A: b"\\n", 0x0D: b"\\r", 0x09: b"\\t"}[byte]
        elif byte < 0x20 or byte == 0x7F:
            out += b"\\x%02x" % byte
        else:
            out.append(byte)
        i += 1
    return bytes(out)


def name_bytes(finding):
    if "input_base64" in finding:
        return base64.b64decode(finding["input_base64"], validate=True)
    return finding["input"].encode()


def text_notice(finding):
    """The text form's notice of a JSON finding, by the rules of the text form."""
    message = finding["message"].encode()
    position = b""
    if finding["line"] is not None:
        position = b" at line %d" % finding["line"]
        if finding["column"] is not None:
            position += b" column %d" % finding["column"]
    if finding["input"] is None:
        prefix = {"refused": b"skipping unparseable line: ", "passed_over": b"",
                  "unreadable": b"error reading input: ", "nothing_checked": b""}
        return b"kestrilon: " + prefix[finding["kind"]] + message + position
    name = shown(name_bytes(finding))
    if finding["line"] is None:
        return b"kestrilon: " + name + b": " + message
    where = b"%s:%d" % (name, finding["line"])
    if finding["column"] is not None:
        where += b":%d" % finding["column"]
    return where + b": " + message


COMMAND = re.compile(rb"^::error(?: ([^:]*))?::(.*)$", re.S)


def unescape(text, property_value):
    pairs = [(b"%0D", b"\r"), (b"%0A", b"\n")]
    if property_value:
        pairs += [(b"%3A", b":"), (b"%2C", b",")]
    for escaped, byte in pairs:
        text = text.replace(escaped, byte)
    return text.replace(b"%25", b"%")


def annotation(command):
    """file, line, col and message of a workflow command, as the runner reads it."""
    found = COMMAND.match(command)
    if not found:
        return None
    properties = {}
    if found.group(1):
        for item in found.group(1).split(b","):
            key, _, value = item.partition(b"=")
            properties[key.decode()] = unescape(value, True)
    return properties, unescape(found.group(2), False)


def run(program, arguments, folder, stdin):
    done = subprocess.run([program] + arguments, cwd=folder, input=stdin, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, schema_path = os.path.abspath(sys.argv[1]), sys.argv[2]
    try:
        import jsonschema
    except ImportError:
        print("SKIPPED: the jsonschema module is not installed (Debian package python3-jsonschema)")
        return 77
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    with tempfile.TemporaryDirectory() as folder:
        def write(name, data):
            path = os.path.join(os.fsencode(folder), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

        odd = b"50%, odd: name\r\n\x1b.jsonl"
        not_utf8 = b"na\xefve.jsonl"
        write(b"captures/a.jsonl", b'{"a":1}\n\n  [1,]\r\n')
        write(b"captures/b.jsonl", b'{"\xc3\xa9":"\xff"}\n{"x":\n')
        write(odd, b"[,\n")
        write(not_utf8, b"{\n")
        write(b"list", b"captures/b.jsonl\n" + not_utf8 + b"\n")
        write(b"empty", b"")
        runs = [
            ("every kind of input", [b"captures/a.jsonl", odd, b"missing.jsonl",
                                     b"--files-from=list", b"-", b"captures"], b"[1,]\n"),
            ("nothing checked", [], b""),
            ("an empty list", [b"--files-from=empty"], b""),
            ("a list that cannot be read", [b"--files-from=missing"], b""),
        ]
        for what, arguments, stdin in runs:
            status, out, text = run(program, [b"--check"] + arguments, folder, stdin)
            check(out == b"", "%s: the text form writes nothing on standard output" % what)
            notices = text.split(b"\n")
            check(notices.pop() == b"" and notices, "%s: notices, each ended by a line feed" % what)
            findings = []
            for form in ("json", "github"):
                got = run(program, [b"--check", b"--format=" + form.encode()] + arguments, folder,
                          stdin)
                check(got[0] == status, "%s: --format=%s ends with %d as the text form does (%d)"
                      % (what, form, got[0], status))
                check(got[2] == b"", "%s: --format=%s writes nothing on standard error: %r"
                      % (what, form, got[2]))
                lines = got[1].split(b"\n")
                check(lines.pop() == b"", "%s: --format=%s ends its last line" % (what, form))
                check(len(lines) == len(notices), "%s: --format=%s gives %d findings for %d notices"
                      % (what, form, len(lines), len(notices)))
                if form == "json":
                    for line in lines:
                        finding = json.loads(line.decode("utf-8"))
                        errors = [e.message for e in validator.iter_errors(finding)]
                        check(not errors, "%s: %s matches the schema %s" % (what, line, errors))
                        findings.append(finding)
                    for finding, notice in zip(findings, notices):
                        check(text_notice(finding) == notice, "%s: %r is the notice %r"
                              % (what, finding, notice))
                    continue
                for finding, command in zip(findings, lines):
                    read = annotation(command)
                    check(read is not None, "%s: %r is a workflow command" % (what, command))
                    if read is None:
                        continue
                    properties, message = read
                    expected = {}
                    if finding["input"] is not None:
                        expected["file"] = finding["input"].encode()
                    if finding["line"] is not None:
                        expected["line"] = str(finding["line"]).encode()
                    if finding["column"] is not None:
                        expected["col"] = str(finding["column"]).encode()
                    check(properties == expected and message == finding["message"].encode(),
                          "%s: %r names what %r does" % (what, command, finding))
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
