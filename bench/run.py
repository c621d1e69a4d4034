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

This file only runs the steps; each job has its module in suite/: the commands and workloads
(commands.py), the output check (check.py), the timed runs and the latency probe (measure.py),
the tables and the headline (report.py), and the plot (plot.py). The workloads are written by
gen_workloads.py.
"""

import argparse
import os
import shutil
import sys

from suite.check import check_outputs, count_lines
from suite.commands import (DOM_AVX2, MB, STREAMING, WORKLOADS, Command, commands,
                            implementation, kestrilon_kernels)
from suite.measure import Runner, latency, prefix_file, time_workload
from suite.plot import RATIO_COMMANDS, write_plot
from suite.report import fmt_rate, machine_facts, markdown, read_results, write_tsv


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", help="folder of the workloads")
    parser.add_argument("--out", required=True, help="folder for the results")
    parser.add_argument("--kestrilon")
    parser.add_argument("--simdjson", help="the On-Demand peer")
    parser.add_argument("--simdjson-dom", help="the DOM peer of the reference row")
    parser.add_argument("--simdjson-parse-many", help="the DOM document stream peer")
    parser.add_argument("--floor")
    parser.add_argument("--kernels", help="the kestrilon_bench_kernels program")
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
    return parser, parser.parse_args()


def replot(args):
    table, lat = read_results(args.out)
    known = [name for name in ("kestrilon",) + RATIO_COMMANDS + ("cat",)
             if any(name in entry["rows"] for entry in table.values())]
    print("written: %s" % write_plot(args.out, table, [Command(n, []) for n in known], lat))


def main():
    parser, args = parse_arguments()
    if args.replot:
        replot(args)
        return
    for name in ("data", "kestrilon", "floor", "probe", "timed_run"):
        if not getattr(args, name):
            parser.error("--%s is needed for a run" % name.replace("_", "-"))

    os.makedirs(args.out, exist_ok=True)
    work_dir = os.path.join(args.out, "scratch")
    os.makedirs(work_dir, exist_ok=True)
    runner = Runner(args.timed_run, work_dir)
    cmds = commands(args)
    if not any(c.name == "kestrilon" for c in cmds):
        sys.exit("kestrilon must be among the commands: every ratio is to it")
    facts = machine_facts(args)
    print("%s, %s cores (%s), kernel %s" % (facts["date"], facts["cores"], facts["cpu"],
                                            facts["kernel"]), flush=True)
    kernels_line = None
    if args.simdjson_dom and os.access(args.simdjson_dom, os.X_OK):
        kernels_line = ("Kernels: kestrilon %s; the simdjson DOM reference %s (the row "
                        "simdjson-dom-avx2: %s, forced)" % (
                            kestrilon_kernels(args.kernels), implementation(args.simdjson_dom),
                            implementation(args.simdjson_dom, DOM_AVX2)))
        print(kernels_line, flush=True)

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
        failures += check_outputs(runner, workload, path, cmds, work_dir, check_report)
        timed = time_workload(runner, workload, path, cmds, args.runs, args.slow_seconds)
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

    # The peak on the first tenth of the mixed stream, against the peak on all of it.
    mem_flat = None
    mixed = os.path.join(args.data, "mixed.jsonl")
    if "mixed" in table:
        tenth = os.path.join(work_dir, "mixed-tenth.jsonl")
        prefix_file(mixed, os.path.getsize(mixed) // 10, tenth)
        small = max(runner.run_once([args.kestrilon], tenth)[1] for _ in range(3))
        large = table["mixed"]["rows"]["kestrilon"]["peak"]
        os.remove(tenth)
        mem_flat = (small, large)

    lat = [] if args.no_latency else latency(args, cmds)

    events = count_lines(os.path.join(args.data, "events.jsonl")) if "events" in table else 0
    peaks = [table[w]["rows"]["kestrilon"]["peak"] for w in STREAMING
             if w in table and "kestrilon" in table[w]["rows"]]
    md = markdown(args, facts, table, lat, [c.name for c in cmds], check_report, mem_flat, events,
                  max(peaks) if peaks else 0)
    if kernels_line:
        md[1:1] = ["", kernels_line]
    write_tsv(args.out, table, lat)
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
