#!/usr/bin/env python3
"""Interleaved A/B timing of two builds of kestrilon (or any two filters) on the same inputs.

    ab.py --a OLD --b NEW [--pairs 15] [--cpu 12] [--args ...] FILE...

For every input file the two commands run in pairs, A then B then B then A and so on (the order
alternates, so neither always runs second), each pinned to the one CPU given, its standard input
the file and its output and notices /dev/null. Prints, per file, the median wall time of each, the
ratio of the medians (B ÷ A, below 1: B is faster) and the median of the pairs' own ratios, which a
slow moment that hits both runs of a pair does not move. Take the figures as ratios: the machine
is shared.
"""

import argparse
import os
import statistics
import subprocess
import time


def run(argv, path, cpu):
    with open(path, "rb") as stdin, open(os.devnull, "wb") as sink:
        start = time.perf_counter_ns()
        subprocess.run(["taskset", "-c", str(cpu)] + argv, stdin=stdin, stdout=sink, stderr=sink)
        return (time.perf_counter_ns() - start) / 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--a", required=True, help="the command timed first in the first pair")
    parser.add_argument("--b", required=True)
    parser.add_argument("--pairs", type=int, default=15)
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--args", nargs="*", default=[], help="arguments given to both commands")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    print("| input | pairs | A median s | B median s | B ÷ A (medians) | B ÷ A (median of pairs) |")
    print("|---|---:|---:|---:|---:|---:|")
    for path in args.files:
        a_argv, b_argv = [args.a] + args.args, [args.b] + args.args
        run(a_argv, path, args.cpu)  # the file into the page cache, the programs warm
        run(b_argv, path, args.cpu)
        a_walls, b_walls, ratios = [], [], []
        for index in range(args.pairs):
            if index % 2 == 0:
                a, b = run(a_argv, path, args.cpu), run(b_argv, path, args.cpu)
            else:
                b, a = run(b_argv, path, args.cpu), run(a_argv, path, args.cpu)
            a_walls.append(a)
            b_walls.append(b)
            ratios.append(b / a)
        a_median, b_median = statistics.median(a_walls), statistics.median(b_walls)
        print("| %s | %d | %.4f | %.4f | %.3f | %.3f |" % (
            os.path.basename(path), args.pairs, a_median, b_median, b_median / a_median,
            statistics.median(ratios)), flush=True)


if __name__ == "__main__":
    main()
