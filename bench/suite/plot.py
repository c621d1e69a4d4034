"""The plot: each command's throughput relative to kestrilon's, and the latency of one event."""

import math
import os
import shutil
import subprocess
import sys

from suite.commands import WORKLOADS

# Commands drawn against kestrilon in the ratio panel. cat is left out: it only moves the bytes,
# some 15 to 70 times faster than any filter, and would squash every other bar; the panel's title
# gives its speed instead.
RATIO_COMMANDS = ("simdjson", "simdjson-dom", "parse_many", "python", "jq", "floor")

# One colour for each command, the same in both panels: kestrilon's is the line at 1 in the ratio
# panel and its bars in the latency panel.
COLOURS = {
    "kestrilon": "#c0392b",
    "simdjson": "#2471a3",
    "simdjson-dom": "#76d7ea",
    "parse_many": "#6c3483",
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
        # Plain text: a name such as parse_many must not turn into a subscript.
        script = "\n".join(["set terminal " + terminal, "set termoption noenhanced",
                            'set output "%s"' % path] + plot) + "\n"
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    return svg

