"""The output check: every compared command runs once on a workload with its output kept, and
its records are compared with kestrilon's, line by line; notices are only counted."""

import os

from suite.commands import CLEAN

# Differences from kestrilon's records that are known and explained; each is a byte replacement
# that, applied to the peer's output, should leave kestrilon's records.
REPLACEMENT_CHARACTER = "\ufffd".encode()
KNOWN_DIFFERENCES = {
    "jq": [(b"\\u007f", b"\x7f", "jq writes DEL (U+007F) as \\u007f; kestrilon writes the byte")],
}


def count_lines(path):
    count = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            count += block.count(b"\n")
    return count


def compare_lines(ours_path, theirs_path, replacements=()):
    """Compares two outputs line by line, after applying `replacements` to theirs. Returns
    (lines in ours, lines in theirs, differing lines, the first differing line number and pair of
    lines or None, number of lines of theirs that a replacement changed, number of differing lines
    where theirs holds U+FFFD and ours does not)."""
    differing = 0
    first = None
    changed = 0
    replaced = 0
    ours_count = theirs_count = 0
    with open(ours_path, "rb") as ours, open(theirs_path, "rb") as theirs:
        while True:
            a = ours.readline()
            b = theirs.readline()
            if not a and not b:
                break
            if a:
                ours_count += 1
            if b:
                theirs_count += 1
                for old, new, _ in replacements:
                    if old in b:
                        b = b.replace(old, new)
                        changed += 1
            if a != b:
                differing += 1
                if REPLACEMENT_CHARACTER in b and REPLACEMENT_CHARACTER not in a:
                    replaced += 1
                if first is None:
                    first = (max(ours_count, theirs_count), a, b)
    return ours_count, theirs_count, differing, first, changed, replaced


def describe_difference(first):
    """Where the first differing lines part, with a few bytes around, and a likely reason."""
    number, a, b = first
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    text = "line %d, byte %d: kestrilon %r, theirs %r" % (
        number, at + 1, a[max(0, at - 12):at + 12], b[max(0, at - 12):at + 12])
    if REPLACEMENT_CHARACTER in b[max(0, at - 3):at + 3] and REPLACEMENT_CHARACTER not in a:
        text += " (U+FFFD in place of a character: jq 1.6's raw input splits a multi-byte " \
                "character that straddles two of its read blocks)"
    return text


def check_outputs(runner, workload, path, cmds, work_dir, report):
    """Runs every compared command once with its output kept, and checks it against kestrilon's.
    Returns the number of failures: a command that did not end with status 0, or a difference
    that no known difference explains, or a notice on a clean workload, whose every line each
    command must take."""
    failures = 0
    outputs = {}
    notices = {}
    for cmd in cmds:
        if not cmd.runs_on(workload) or not cmd.compare:
            continue
        out = os.path.join(work_dir, "%s.%s.out" % (workload, cmd.name))
        err = os.path.join(work_dir, "%s.%s.err" % (workload, cmd.name))
        _, _, status = runner.run_once(cmd.argv, path, out, err)
        outputs[cmd.name] = out
        notices[cmd.name] = count_lines(err)
        if status != 0:
            report.append("%s: %s exited with status %d" % (workload, cmd.name, status))
            failures += 1
    ours = outputs["kestrilon"]
    records = count_lines(ours)
    lines = ["%s: kestrilon wrote %d records (%d events); notices: %s" % (
        workload, records, records // 4,
        ", ".join("%s %d" % (name, count) for name, count in notices.items()))]
    if workload in CLEAN:
        refused = [name for name, count in notices.items() if count]
        if refused:
            lines.append("  a clean workload, yet refused lines: %s" % ", ".join(refused))
            failures += len(refused)
    for name, theirs in outputs.items():
        if name == "kestrilon":
            continue
        ours_count, theirs_count, differing, first, _, _ = compare_lines(ours, theirs)
        if differing == 0:
            lines.append("  %-12s byte-identical" % name)
            continue
        text = "  %-12s DIFFERS: %d of %d lines (theirs %d)" % (
            name, differing, ours_count, theirs_count)
        known = KNOWN_DIFFERENCES.get(name, [])
        explained = False
        if known:
            _, _, left, first, changed, replaced = compare_lines(ours, theirs, known)
            why = "; ".join(reason for _, _, reason in known)
            if left == 0:
                text += "; all explained by a known difference (%s), on %d lines" % (why, changed)
                explained = True
            else:
                text += "; %d left once the known difference (%s) is read back" % (left, why)
                # jq's raw reader writes U+FFFD for a character cut by its read blocks.
                if name == "jq" and replaced == left:
                    text += ", each with U+FFFD where kestrilon has a character"
                    explained = True
        if not explained:
            failures += 1
        if first is not None:
            text += "\n               first: " + describe_difference(first)
        lines.append(text)
    for out in outputs.values():
        os.remove(out)
    for name in outputs:
        os.remove(os.path.join(work_dir, "%s.%s.err" % (workload, name)))
    report.extend(lines)
    for line in lines:
        print(line, flush=True)
    return failures


