#!/usr/bin/env python3
"""Whole-process benchmark of kestrilon against the tools a user would pick instead.

Run through bench/run.sh, which builds the programs and writes the workloads first. For every
workload: the records of each peer are checked against kestrilon's, byte for byte; then every
command runs several times, its standard input the workload file and its standard output
/dev/null, and the median wall time, the throughput, the throughput relative to kestrilon and the
peak resident memory are reported. The latency probe then times one event line at a time for each
command, pinned to one CPU and free. Everything goes to a table on standard output and to the
results folder: results.md, results.tsv, latency.tsv, throughput.dat, latency.dat and
throughput.svg (the plot: throughput relative to kestrilon, and latency). --replot draws the plot
again from the results of an earlier run.
"""

import argparse
import datetime
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

MB = 1_000_000
HERE = os.path.dirname(os.path.abspath(__file__))
TIMED_RUN = None  # the timed runner program, from --timed-run
SCRATCH = None  # a folder for the runs' files, removed at the end

# The jq peer. `fromjson?` drops the lines that do not parse, so a bad line does not end the run.
# The envelope's line breaks become spaces by split and join, which is twice as fast as
# gsub("[\r\n]"; " ") on ordinary envelopes; but jq 1.6 joins by adding string to string, which
# takes quadratic time, so a long envelope goes through explode and implode instead, which is
# linear (an 8 MB line: 26 s the one way, 5 s the other).
JQ_FILTER = (
    'fromjson? | select(type == "object" and .type == "event" and (.envelope | type) == "string")'
    ' | {key: "ctrl+s"}, {delay_ms: 50},'
    ' {text: ((.envelope | if length < 65536'
    ' then split("\\r") | join(" ") | split("\\n") | join(" ")'
    ' else explode | map(if . == 10 or . == 13 then 32 else . end) | implode end) + "\\r")},'
    " {commit: true}"
)

WORKLOADS = (
    ("mixed", "10% events, 88% other records, 2% unparseable lines"),
    ("events", "event records only"),
    ("records", "other records only: no output at all"),
    ("nested", "records nested 100 to 127 deep, 10% events"),
    ("long", "one event line of about 100 MB"),
)
STREAMING = ("mixed", "events", "records", "nested")

# Differences from kestrilon's records that are known and explained; each is a byte replacement
# that, applied to the peer's output, should leave kestrilon's records.
REPLACEMENT_CHARACTER = "\ufffd".encode()
KNOWN_DIFFERENCES = {
    "jq": [(b"\\u007f", b"\x7f", "jq writes DEL (U+007F) as \\u007f; kestrilon writes the byte")],
}


class Command:
    def __init__(self, name, argv, workloads=None, compare=True):
        self.name = name
        self.argv = argv
        self.workloads = workloads  # None: every workload
        self.compare = compare

    def runs_on(self, workload):
        return self.workloads is None or workload in self.workloads


def commands(args):
    found = []
    found.append(Command("kestrilon", [args.kestrilon]))
    # The On-Demand peer, and the reference row: the DOM parse of every line.
    for name, program in (("simdjson", args.simdjson), ("simdjson-dom", args.simdjson_dom)):
        if program and os.access(program, os.X_OK):
            found.append(Command(name, [program]))
        else:
            print("note: the %s peer is not built (install libsimdjson-dev); left out" % name,
                  file=sys.stderr)
    found.append(Command("python", [args.python, os.path.join(HERE, "peers", "python_peer.py")]))
    found.append(Command("jq", ["jq", "-R", "-c", "--unbuffered", JQ_FILTER]))
    found.append(Command("cat", ["cat"], compare=False))
    # The floor reads and splits the lines and writes four records for each line that holds
    # "event", found by a byte search: the work no filter can avoid, on every workload.
    found.append(Command("floor", [args.floor], compare=False))
    return [c for c in found if not args.only_commands or c.name in args.only_commands]


def run_once(argv, stdin_path, stdout_path=os.devnull, stderr_path=os.devnull):
    """Runs `argv` once under the timed runner; returns (wall seconds, peak resident KiB of the
    command, exit status)."""
    report = os.path.join(SCRATCH, "timed-run.report")
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout, \
            open(stderr_path, "wb") as stderr:
        subprocess.run([TIMED_RUN, report] + argv, stdin=stdin, stdout=stdout, stderr=stderr,
                       check=True)
    with open(report) as f:
        wall_ns, peak_kib, status = (int(field) for field in f.read().split())
    return wall_ns / 1e9, peak_kib, status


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


def check_outputs(workload, path, cmds, work_dir, report):
    """Runs every compared command once with its output kept, and checks it against kestrilon's.
    Returns the number of failures: a command that did not end with status 0, or a difference
    that no known difference explains."""
    failures = 0
    outputs = {}
    notices = {}
    for cmd in cmds:
        if not cmd.runs_on(workload) or not cmd.compare:
            continue
        out = os.path.join(work_dir, "%s.%s.out" % (workload, cmd.name))
        err = os.path.join(work_dir, "%s.%s.err" % (workload, cmd.name))
        _, _, status = run_once(cmd.argv, path, out, err)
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


def time_workload(workload, path, cmds, runs, slow_seconds):
    """Runs the commands in turn, `runs` rounds, so that a noisy moment hits them all alike."""
    walls = {c.name: [] for c in cmds if c.runs_on(workload)}
    peaks = {name: 0 for name in walls}
    limit = {name: runs for name in walls}
    for round_index in range(runs):
        for cmd in cmds:
            if not cmd.runs_on(workload) or round_index >= limit[cmd.name]:
                continue
            wall, peak, status = run_once(cmd.argv, path)
            if status != 0:
                print("warning: %s on %s exited with status %d" % (cmd.name, workload, status),
                      file=sys.stderr)
            walls[cmd.name].append(wall)
            peaks[cmd.name] = max(peaks[cmd.name], peak)
            if round_index == 0 and wall > slow_seconds:
                limit[cmd.name] = min(runs, 3)  # a slow peer: three runs give a fair median
    return {name: (statistics.median(w), len(w), peaks[name]) for name, w in walls.items()}


def latency(args, cmds):
    rows = []
    if not os.access(args.probe, os.X_OK):
        print("note: the latency probe is not built; latency left out", file=sys.stderr)
        return rows
    for cmd in cmds:
        if cmd.name == "cat":
            continue  # cat passes the event line on; it writes no records
        row = {"name": cmd.name}
        for mode, extra in (("pinned", ["--cpu", str(args.cpu)]), ("free", [])):
            argv = [args.probe, "--iterations", str(args.latency_iterations), "--warmup",
                    str(args.latency_warmup), "--tsv", "--label", cmd.name] + extra + ["--"] + \
                cmd.argv
            done = subprocess.run(argv, capture_output=True, text=True)
            if done.returncode != 0:
                print("warning: latency of %s (%s) failed: %s" % (cmd.name, mode,
                                                                    done.stderr.strip()),
                      file=sys.stderr)
                continue
            fields = done.stdout.split("\t")
            row[mode] = tuple(float(x) for x in fields[2:6])
        rows.append(row)
        print("latency %-12s pinned p50/p90/p99 %s  free %s" % (
            cmd.name, "/".join("%.1f" % x for x in row.get("pinned", ())[:3]),
            "/".join("%.1f" % x for x in row.get("free", ())[:3])), flush=True)
    return rows


def prefix_file(path, size, out_path):
    """The first lines of `path` up to about `size` bytes, cut after a line feed."""
    with open(path, "rb") as f, open(out_path, "wb") as out:
        data = f.read(size)
        out.write(data[: data.rfind(b"\n") + 1])


def machine_facts(args):
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass

    def version(argv):
        try:
            done = subprocess.run(argv, capture_output=True, text=True)
            return (done.stdout or done.stderr).strip().splitlines()[0]
        except (OSError, IndexError):
            return "?"

    def package(name):
        return version(["dpkg-query", "-W", "-f", "${Version}", name])

    commit = version(["git", "-C", HERE, "rev-parse", "--short", "HEAD"])
    dirty = subprocess.run(["git", "-C", HERE, "status", "--porcelain", "--", "../src"],
                           capture_output=True, text=True).stdout.strip()
    return {
        "date": datetime.date.today().isoformat(),
        "cores": os.cpu_count(),
        "cpu": cpu,
        "kernel": platform.release(),
        "kestrilon": "%s (%s%s)" % (args.kestrilon, commit, ", src/ modified" if dirty else ""),
        "jq": version(["jq", "--version"]),
        "python": version([args.python, "--version"]),
        "simdjson": "libsimdjson-dev " + package("libsimdjson-dev"),
    }


def fmt_share(value):
    """A share of the floor's throughput, or a dash where there is no floor to divide by."""
    return "-" if value is None or value != value else "%.3f" % value


def fmt_rate(value):
    return "%.0f" % value if value >= 10 else "%.1f" % value


# Commands drawn against kestrilon in the ratio panel. cat is left out: it only moves the bytes,
# some 15 to 70 times faster than any filter, and would squash every other bar; the panel's title
# gives its speed instead.
RATIO_COMMANDS = ("simdjson", "simdjson-dom", "python", "jq", "floor")

# One colour for each command, the same in both panels: kestrilon's is the line at 1 in the ratio
# panel and its bars in the latency panel.
COLOURS = {
    "kestrilon": "#c0392b",
    "simdjson": "#2471a3",
    "simdjson-dom": "#76d7ea",
    "python": "#229954",
    "jq": "#d68910",
    "floor": "#7f8c8d",
}

# The figures of the latency panel, each a cluster of one bar per command.
LATENCY_FIGURES = (("p50 pinned", "pinned", 0), ("p99 pinned", "pinned", 2),
                   ("p50 free", "free", 0), ("p99 free", "free", 2))


def log_ticks(low, high, unit):
    """Tick marks for a log axis from `low` to `high` at 1, 2 and 5 times the powers of ten,
    labelled as plain numbers with `unit`: `set ytics ("0.05×" 0.05, ...)`."""
    ticks = []
    power = 10.0 ** math.floor(math.log10(low))
    while power <= high:
        for step in (1, 2, 5):
            value = step * power
            if low <= value <= high:
                ticks.append('"%s%s" %r' % (("%.4f" % value).rstrip("0").rstrip("."), unit,
                                            value))
        power *= 10
    return "set ytics (%s)" % ", ".join(ticks)


def write_plot(out_dir, table, cmds, lat):
    """Two panels, one colour per command in both: each command's throughput relative to
    kestrilon's per workload, on a log scale around 1 (ratios, not speeds, so that a 1.6x
    difference shows); and the latency of one event line per command, p50 and p99, pinned and
    free, on a log scale."""
    names = [c.name for c in cmds if c.name in RATIO_COMMANDS]
    ratio_data = os.path.join(out_dir, "throughput.dat")
    with open(ratio_data, "w") as f:
        f.write("workload " + " ".join(names) + "\n")
        for workload, _ in WORKLOADS:
            if workload not in table:
                continue
            row = table[workload]["rows"]
            f.write(workload + " " + " ".join(
                "%.4f" % row[n]["relative"] if n in row else "-" for n in names) + "\n")
    latency_names = [row["name"] for row in lat if "pinned" in row or "free" in row]
    by_name = {row["name"]: row for row in lat}
    latency_data = os.path.join(out_dir, "latency.dat")
    latency_values = []
    with open(latency_data, "w") as f:
        f.write("figure " + " ".join(latency_names) + "\n")
        for label, mode, index in LATENCY_FIGURES:
            values = [by_name[n][mode][index] if mode in by_name[n] else None
                      for n in latency_names]
            latency_values += [v for v in values if v]
            f.write('"%s" ' % label + " ".join("-" if v is None else "%.2f" % v
                                              for v in values) + "\n")
    if not shutil.which("gnuplot"):
        print("note: gnuplot is not installed; no plot", file=sys.stderr)
        return None
    cat_rates = [table[w]["rows"]["cat"]["rate"] for w in table if "cat" in table[w]["rows"]]
    cat_note = (" (cat, which only moves the bytes: %.0f to %.0f MB/s, left out)" % (
        min(cat_rates), max(cat_rates))) if cat_rates else ""
    ratios = [table[w]["rows"][n]["relative"] for w in table for n in names
              if n in table[w]["rows"]]
    low = min(ratios + [1.0]) / 1.6
    high = max(ratios + [1.0]) * 1.6

    def bars(data, columns):
        return ", ".join(
            '"%s" using %d:xtic(1) title columnheader(%d) lc rgb "%s"' % (
                data, i + 2, i + 2, COLOURS.get(name, "#000000"))
            for i, name in enumerate(columns))

    common = [
        "set style data histograms",
        "set style histogram clustered gap 1",
        "set style fill solid 0.85 border -1",
        "set boxwidth 0.9",
        "set grid ytics",
        'set datafile missing "-"',
        "set key outside right top",
    ]
    ratio_panel = common + [
        'set title "Throughput relative to kestrilon (1 = as fast; log scale; higher is faster)%s"'
        % cat_note,
        "set logscale y 10",
        "set yrange [%g:%g]" % (low, high),
        log_ticks(low, high, "×"),
        'set ylabel "throughput ÷ kestrilon\'s"',
        # The line at 1 is kestrilon itself, in its colour.
        'set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead lw 3 lc rgb "%s"'
        % COLOURS["kestrilon"],
        'set label 1 "kestrilon = 1" at graph 0.005, first 1.3 tc rgb "%s"' % COLOURS["kestrilon"],
        "plot " + bars(ratio_data, names),
        "unset arrow 1",
        "unset label 1",
    ]
    latency_panel = common + [
        'set title "Latency of one event line (µs from the write of the line to the read of the '
        'fourth record; log scale; lower is better)\\npinned: the probe and the command on one '
        'CPU; free: each on any CPU"',
        "set logscale y 10",
        "set yrange [%g:%g]" % (min(latency_values) / 1.5, max(latency_values) * 1.5),
        log_ticks(min(latency_values) / 1.5, max(latency_values) * 1.5, " µs"),
        'set ylabel "µs"',
        "plot " + bars(latency_data, latency_names),
    ] if latency_values else []
    panels = 2 if latency_panel else 1
    height = 400 * panels
    svg = os.path.join(out_dir, "throughput.svg")
    plot = ["set encoding utf8", "set multiplot layout %d,1" % panels] + ratio_panel + \
        latency_panel + ["unset multiplot"]
    # The SVG is the plot; the PNG is the same for viewers that show no SVG.
    for terminal, path in (('svg size 1100,%d dynamic font "sans,12" background "#ffffff"' % height,
                            svg),
                           ("pngcairo size 1100,%d font \"sans,10\"" % height,
                            os.path.join(out_dir, "throughput.png"))):
        script = "\n".join(["set terminal " + terminal, 'set output "%s"' % path] + plot) + "\n"
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    return svg


def read_results(out_dir):
    """The table and the latency rows of an earlier run, from its results.tsv and latency.tsv."""
    table = {}
    with open(os.path.join(out_dir, "results.tsv")) as f:
        next(f)
        for line in f:
            workload, size, name, runs, wall, rate, relative, peak = line.rstrip("\n").split("\t")
            entry = table.setdefault(workload, {"bytes": int(size), "rows": {}})
            entry["rows"][name] = {"wall": float(wall), "runs": int(runs), "rate": float(rate),
                                   "relative": float(relative), "peak": int(peak)}
    lat = {}
    path = os.path.join(out_dir, "latency.tsv")
    if os.path.exists(path):
        with open(path) as f:
            next(f)
            for line in f:
                name, mode, *figures = line.rstrip("\n").split("\t")
                lat.setdefault(name, {"name": name})[mode] = tuple(float(x) for x in figures)
    return table, list(lat.values())


# The throughput targets, as shares of the floor's throughput on the same workload.
FLOOR_TARGETS = (("records", 0.5), ("mixed", 0.5), ("nested", 0.5), ("events", 0.85))


def target_lines(table, lat, mem_flat):
    """The targets, each as a ratio measured in this run."""
    out = []

    def row(workload, name):
        return table.get(workload, {}).get("rows", {}).get(name, {})

    for workload, wanted in FLOOR_TARGETS:
        k, f = row(workload, "kestrilon").get("rate"), row(workload, "floor").get("rate")
        if k and f:
            ratio = k / f
            out.append("| %s: kestrilon ÷ floor throughput | ≥ %.2f | %.2f | %s |" % (
                workload, wanted, ratio, "met" if ratio >= wanted else "missed"))
    if "long" in table and "kestrilon" in table["long"]["rows"]:
        size = table["long"]["bytes"]
        ratio = table["long"]["rows"]["kestrilon"]["peak"] * 1024 / size
        out.append("| long line: peak RSS ÷ line size | ≤ 1.2 | %.2f | %s |" % (
            ratio, "met" if ratio <= 1.2 else "missed"))
    peaks = [table[w]["rows"]["kestrilon"]["peak"] for w in STREAMING
             if w in table and "kestrilon" in table[w]["rows"]]
    if peaks:
        peak = max(peaks) / 1024
        out.append("| peak RSS on the streaming workloads (largest) | ≤ 4 MiB | %.1f MiB | %s |" % (
            peak, "met" if peak <= 4 else "missed"))
    if mem_flat:
        small, large = mem_flat
        out.append("| peak RSS, mixed stream at a tenth of its length vs in full | no growth | "
                   "%.2f MiB vs %.2f MiB | %s |" % (small / 1024, large / 1024,
                                                  "met" if large <= small * 1.05 + 64 else
                                                  "missed"))
    by_name = {r["name"]: r for r in lat}
    if "kestrilon" in by_name and "floor" in by_name and "pinned" in by_name["kestrilon"] \
            and "pinned" in by_name["floor"]:
        k, f = by_name["kestrilon"]["pinned"], by_name["floor"]["pinned"]
        out.append("| latency p50 (pinned): kestrilon ÷ floor | ≤ 1.05 | %.2f | %s |" % (
            k[0] / f[0], "met" if k[0] / f[0] <= 1.05 else "missed"))
        out.append("| latency p99 (pinned): kestrilon ÷ floor | — | %.2f | |" % (k[2] / f[2]))
    return out


def headline(table, lat, events, mem_peak):
    """The run in one paragraph: kestrilon's throughput on the mixed stream and on records alone
    with its ratio to each peer, the time per event, the peak memory, and one event's latency,
    pinned and free, from this run."""
    def rows(workload):
        return table.get(workload, {}).get("rows", {})

    def against(workload, names):
        own = rows(workload).get("kestrilon")
        parts = ["%.2f× %s" % (own["rate"] / rows(workload)[n]["rate"], label)
                 for n, label in names if own and n in rows(workload)]
        return ", ".join(parts)

    peers = (("simdjson", "the simdjson On-Demand peer"),
             ("simdjson-dom", "the simdjson DOM reference"), ("jq", "jq"))
    parts = []
    for workload, what in (("mixed", "on the mixed stream"), ("records", "on records alone")):
        own = rows(workload).get("kestrilon")
        if own:
            parts.append("%s MB/s %s (%s)" % (fmt_rate(own["rate"]), what,
                                             against(workload, peers)))
    own, floor = rows("events").get("kestrilon"), rows("events").get("floor")
    if own and events:
        text = "%.2f µs per event (%d events in %.2f s" % (own["wall"] / events * 1e6, events,
                                                          own["wall"])
        if floor:
            text += ", of which the floor's four writes per event take %.2f µs" % (
                floor["wall"] / events * 1e6)
        parts.append(text + ")")
    if mem_peak:
        parts.append("a peak of %.1f MiB on the streams" % (mem_peak / 1024))
    by_name = {row["name"]: row for row in lat}
    own = by_name.get("kestrilon", {})
    if "pinned" in own and "free" in own:
        parts.append("one event's round trip %.1f µs p50 and %.1f µs p99 pinned (the probe and "
                     "kestrilon on one CPU), %.1f µs p50 and %.1f µs p99 free (each on any CPU)"
                     % (own["pinned"][0], own["pinned"][2], own["free"][0], own["free"][2]))
    return "; ".join(parts) + "." if parts else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", help="folder of the workloads")
    parser.add_argument("--out", required=True, help="folder for the results")
    parser.add_argument("--kestrilon")
    parser.add_argument("--simdjson", help="the On-Demand peer")
    parser.add_argument("--simdjson-dom", help="the DOM peer of the reference row")
    parser.add_argument("--floor")
    parser.add_argument("--probe")
    parser.add_argument("--timed-run", help="the kestrilon_bench_timed_run program")
    parser.add_argument("--python", default="/usr/bin/python3" if os.access(
        "/usr/bin/python3", os.X_OK) else "python3", help="the Python of the Python peer")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--slow-seconds", type=float, default=20,
                        help="a command whose first run takes longer runs three times at most")
    parser.add_argument("--latency-iterations", type=int, default=5000)
    parser.add_argument("--latency-warmup", type=int, default=200)
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)),
                        help="the CPU for the pinned latency runs")
    parser.add_argument("--workloads", nargs="*", help="only these workloads")
    parser.add_argument("--only-commands", nargs="*", help="only these commands")
    parser.add_argument("--no-latency", action="store_true")
    parser.add_argument("--strict", action="store_true",
                        help="exit with status 1 when a check finds a difference that no known "
                             "difference explains, or a command fails")
    parser.add_argument("--replot", action="store_true",
                        help="only draw the plot again from results.tsv and latency.tsv in --out")
    args = parser.parse_args()

    if args.replot:
        table, lat = read_results(args.out)
        known = [name for name in ("kestrilon",) + RATIO_COMMANDS + ("cat",)
                 if any(name in entry["rows"] for entry in table.values())]
        print("written: %s" % write_plot(args.out, table, [Command(n, []) for n in known], lat))
        return
    for name in ("data", "kestrilon", "floor", "probe", "timed_run"):
        if not getattr(args, name):
            parser.error("--%s is needed for a run" % name.replace("_", "-"))

    os.makedirs(args.out, exist_ok=True)
    work_dir = os.path.join(args.out, "scratch")
    os.makedirs(work_dir, exist_ok=True)
    global TIMED_RUN, SCRATCH
    TIMED_RUN = args.timed_run
    SCRATCH = work_dir
    cmds = commands(args)
    if not any(c.name == "kestrilon" for c in cmds):
        sys.exit("kestrilon must be among the commands: every ratio is to it")
    facts = machine_facts(args)
    print("%s, %s cores (%s), kernel %s" % (facts["date"], facts["cores"], facts["cpu"],
                                            facts["kernel"]), flush=True)

    check_report = []
    failures = 0
    table = {}
    for workload, _ in WORKLOADS:
        if args.workloads and workload not in args.workloads:
            continue
        path = os.path.join(args.data, workload + ".jsonl")
        if not os.path.exists(path):
            print("note: %s is missing; workload left out" % path, file=sys.stderr)
            continue
        size = os.path.getsize(path)
        failures += check_outputs(workload, path, cmds, work_dir, check_report)
        timed = time_workload(workload, path, cmds, args.runs, args.slow_seconds)
        base = timed["kestrilon"][0]
        floor = timed["floor"][0] if "floor" in timed else None
        rows = {}
        for name, (wall, count, peak) in timed.items():
            rows[name] = {"wall": wall, "runs": count, "peak": peak, "rate": size / wall / MB,
                          "relative": base / wall,
                          "of_floor": floor / wall if floor else float("nan")}
        table[workload] = {"bytes": size, "rows": rows}
        for name, row in rows.items():
            print("%-8s %-12s %8.3f s  %8s MB/s  %6.3f× kestrilon  %6.3f of floor  %8.1f MiB peak"
                  "  (%d runs)" % (workload, name, row["wall"], fmt_rate(row["rate"]),
                                   row["relative"], row["of_floor"], row["peak"] / 1024,
                                   row["runs"]), flush=True)

    mem_flat = None
    mixed = os.path.join(args.data, "mixed.jsonl")
    if "mixed" in table:
        tenth = os.path.join(work_dir, "mixed-tenth.jsonl")
        prefix_file(mixed, os.path.getsize(mixed) // 10, tenth)
        small = max(run_once([args.kestrilon], tenth)[1] for _ in range(3))
        large = table["mixed"]["rows"]["kestrilon"]["peak"]
        os.remove(tenth)
        mem_flat = (small, large)

    lat = [] if args.no_latency else latency(args, cmds)

    names = [c.name for c in cmds]
    events_path = os.path.join(args.data, "events.jsonl")
    events = count_lines(events_path) if "events" in table else 0
    peaks = [table[w]["rows"]["kestrilon"]["peak"] for w in STREAMING
             if w in table and "kestrilon" in table[w]["rows"]]
    md = []
    summary = headline(table, lat, events, max(peaks) if peaks else 0)
    if summary:
        md.append("**Headline:** " + summary)
        md.append("")
    md.append("Measured %s on %s cores (%s), Linux %s; release build of %s." % (
        facts["date"], facts["cores"], facts["cpu"], facts["kernel"], facts["kestrilon"]))
    md.append("Peers: %s; %s; %s. Runs per command: median of %d (3 for a command slower than "
              "%g s)." % (facts["jq"], facts["python"], facts["simdjson"], args.runs,
                          args.slow_seconds))
    md.append("")
    md.append("### Throughput (median wall time; MB = 10^6 bytes; × kestrilon: the command's "
              "throughput ÷ kestrilon's; of floor: the command's throughput ÷ the floor's)")
    md.append("")
    md.append("| workload | size | command | median s | MB/s | × kestrilon | of floor "
              "| peak RSS MiB |")
    md.append("|---|---:|---|---:|---:|---:|---:|---:|")
    for workload, _ in WORKLOADS:
        if workload not in table:
            continue
        entry = table[workload]
        for name in names:
            if name not in entry["rows"]:
                continue
            row = entry["rows"][name]
            md.append("| %s | %.0f MB | %s | %.3f | %s | %.3f | %s | %.1f |" % (
                workload, entry["bytes"] / MB, name, row["wall"], fmt_rate(row["rate"]),
                row["relative"], fmt_share(row.get("of_floor")), row["peak"] / 1024))
    if lat:
        md.append("")
        md.append("### Latency of one event line (µs, from the write of the line to the read of "
                  "the fourth record; %d lines after %d of warm-up)" % (
                      args.latency_iterations, args.latency_warmup))
        md.append("")
        md.append("| command | pinned p50 | p90 | p99 | free p50 | p90 | p99 | p50 ÷ floor "
                  "(pinned) |")
        md.append("|---|---:|---:|---:|---:|---:|---:|---:|")
        floor = next((row["pinned"][0] for row in lat if row["name"] == "floor" and
                      "pinned" in row), None)
        for row in lat:
            pinned = row.get("pinned", (float("nan"),) * 4)
            free = row.get("free", (float("nan"),) * 4)
            md.append("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %s |" % (
                row["name"], pinned[0], pinned[1], pinned[2], free[0], free[1], free[2],
                "%.2f" % (pinned[0] / floor) if floor else "-"))
        md.append("")
        md.append("Pinned: the probe and the command on CPU %d." % args.cpu)
    md.append("")
    md.append("### Output check (records compared with kestrilon's; notices counted only)")
    md.append("")
    md.append("```")
    md.extend(check_report)
    md.append("```")
    targets = target_lines(table, lat, mem_flat)
    if targets:
        md.append("")
        md.append("### Targets")
        md.append("")
        md.append("| target | wanted | measured | |")
        md.append("|---|---|---|---|")
        md.extend(targets)

    with open(os.path.join(args.out, "results.tsv"), "w") as f:
        f.write("workload\tbytes\tcommand\truns\tmedian_s\tmb_per_s\tkestrilon_time_ratio\t"
                "peak_rss_kib\n")
        for workload, entry in table.items():
            for name, row in entry["rows"].items():
                f.write("%s\t%d\t%s\t%d\t%.6f\t%.3f\t%.4f\t%d\n" % (
                    workload, entry["bytes"], name, row["runs"], row["wall"], row["rate"],
                    row["relative"], row["peak"]))
    with open(os.path.join(args.out, "latency.tsv"), "w") as f:
        f.write("command\tmode\tp50_us\tp90_us\tp99_us\tmax_us\n")
        for row in lat:
            for mode in ("pinned", "free"):
                if mode in row:
                    f.write("%s\t%s\t%s\n" % (row["name"], mode,
                                              "\t".join("%.2f" % x for x in row[mode])))
    svg = write_plot(args.out, table, cmds, lat) if table else None
    if svg:
        md.append("")
        md.append("Plot: %s" % svg)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write("\n".join(md) + "\n")
    shutil.rmtree(work_dir, ignore_errors=True)
    print()
    print("\n".join(md))
    print("\nwritten: %s" % os.path.join(args.out, "results.md"))
    if failures:
        print("%d check failures (see the output check above)" % failures, file=sys.stderr)
        if args.strict:
            sys.exit(1)


if __name__ == "__main__":
    main()
