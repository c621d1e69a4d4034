"""The report of a run: the facts of the machine, the headline, the tables, the targets, and the
TSV files that --replot reads back."""

import datetime
import os
import platform
import subprocess

from suite.commands import BENCH, CLEAN, MB, STREAMING, WORKLOADS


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

    commit = version(["git", "-C", BENCH, "rev-parse", "--short", "HEAD"])
    dirty = subprocess.run(["git", "-C", BENCH, "status", "--porcelain", "--", "../src"],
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
    """The run in one paragraph: kestrilon's throughput on the mixed stream, on records alone and
    on the clean stream with its ratio to each peer, the time per event, the peak memory, and one
    event's latency, pinned and free, from this run. The DOM reference and the document stream
    are given only where they refuse no line, on the clean workloads: elsewhere the DOM row reads
    a refused line twice, and the stream cannot read the workload at all."""
    def rows(workload):
        return table.get(workload, {}).get("rows", {})

    def against(workload, names):
        own = rows(workload).get("kestrilon")
        parts = ["%.2f× %s" % (own["rate"] / rows(workload)[n]["rate"], label)
                 for n, label in names if own and n in rows(workload)]
        return ", ".join(parts)

    peers = (("simdjson", "the simdjson On-Demand peer"), ("jq", "jq"))
    references = (("simdjson-dom", "the simdjson DOM reference"),
                  ("parse_many", "simdjson's parse_many"))
    parts = []
    for workload, what in (("mixed", "on the mixed stream"), ("records", "on records alone"),
                           ("clean", "on the clean stream")):
        own = rows(workload).get("kestrilon")
        if own:
            named = (references if workload in CLEAN else ()) + peers
            parts.append("%s MB/s %s (%s)" % (fmt_rate(own["rate"]), what,
                                             against(workload, named)))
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


def markdown(args, facts, table, lat, names, check_report, mem_flat, events, mem_peak):
    """results.md: the headline, the facts of the run, the throughput and latency tables, the
    output check and the targets, as lines."""
    md = []
    summary = headline(table, lat, events, mem_peak)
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

    return md


def write_tsv(out_dir, table, lat):
    """results.tsv and latency.tsv, which --replot reads back."""
    with open(os.path.join(out_dir, "results.tsv"), "w") as f:
        f.write("workload\tbytes\tcommand\truns\tmedian_s\tmb_per_s\tkestrilon_time_ratio\t"
                "peak_rss_kib\n")
        for workload, entry in table.items():
            for name, row in entry["rows"].items():
                f.write("%s\t%d\t%s\t%d\t%.6f\t%.3f\t%.4f\t%d\n" % (
                    workload, entry["bytes"], name, row["runs"], row["wall"], row["rate"],
                    row["relative"], row["peak"]))
    with open(os.path.join(out_dir, "latency.tsv"), "w") as f:
        f.write("command\tmode\tp50_us\tp90_us\tp99_us\tmax_us\n")
        for row in lat:
            for mode in ("pinned", "free"):
                if mode in row:
                    f.write("%s\t%s\t%s\n" % (row["name"], mode,
                                              "\t".join("%.2f" % x for x in row[mode])))
