"""Running a command under the timed runner: its wall time and peak memory, the rounds of the
throughput runs, and the latency probe."""

import os
import statistics
import subprocess
import sys


class Runner:
    """Runs commands under the timed runner program (kestrilon_bench_timed_run), which reports
    a command's wall time, peak resident memory and status; `scratch` holds its report."""

    def __init__(self, timed_run, scratch):
        self.timed_run = timed_run
        self.scratch = scratch

    def run_once(self, argv, stdin_path, stdout_path=os.devnull, stderr_path=os.devnull):
        """Runs `argv` once; returns (wall seconds, peak resident KiB of the command, exit
        status)."""
        report = os.path.join(self.scratch, "timed-run.report")
        with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout, \
                open(stderr_path, "wb") as stderr:
            subprocess.run([self.timed_run, report] + argv, stdin=stdin, stdout=stdout,
                           stderr=stderr, check=True)
        with open(report) as f:
            wall_ns, peak_kib, status = (int(field) for field in f.read().split())
        return wall_ns / 1e9, peak_kib, status


def time_workload(runner, workload, path, cmds, runs, slow_seconds):
    """Runs the commands in turn, `runs` rounds, so that a noisy moment hits them all alike."""
    walls = {c.name: [] for c in cmds if c.runs_on(workload)}
    peaks = {name: 0 for name in walls}
    limit = {name: runs for name in walls}
    for round_index in range(runs):
        for cmd in cmds:
            if not cmd.runs_on(workload) or round_index >= limit[cmd.name]:
                continue
            wall, peak, status = runner.run_once(cmd.argv, path)
            if status != 0:
                print("warning: %s on %s exited with status %d" % (cmd.name, workload, status),
                      file=sys.stderr)
            walls[cmd.name].append(wall)
            peaks[cmd.name] = max(peaks[cmd.name], peak)
            if round_index == 0 and wall > slow_seconds:
                limit[cmd.name] = min(runs, 3)  # a slow peer: three runs give a fair median
    return {name: (statistics.median(w), len(w), peaks[name]) for name, w in walls.items()}


def latency(args, cmds):
    """The latency probe on each command that writes records, pinned to one CPU and free: a row
    of p50, p90, p99 and the largest time per mode."""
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

