"""The commands the suite runs and the workloads it runs them on."""

import os
import subprocess
import sys

MB = 1_000_000
BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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
    ("clean", "10% events, 90% other records, none that the simdjson DOM parser refuses"),
    ("posts", "social-media posts of about 5 KB, 5% events, none that the DOM parser refuses"),
)
STREAMING = ("mixed", "events", "records", "nested", "clean", "posts")

# The workloads whose every line the simdjson DOM parser takes: the only ones on which the DOM
# reference reads each line once and the document stream can run at all, so the only ones its
# ratios are taken on. No command may refuse a line of them (the output check sees to it).
CLEAN = ("clean", "posts")

# simdjson's AVX2 kernel, which the DOM reference runs as a second row wherever it would choose
# another (SIMDJSON_FORCE_IMPLEMENTATION).
DOM_AVX2 = "haswell"


def implementation(dom_peer, forced=None):
    """The kernel that simdjson's DOM parser runs in `dom_peer`, or "?"."""
    env = dict(os.environ)
    if forced:
        env["SIMDJSON_FORCE_IMPLEMENTATION"] = forced
    try:
        done = subprocess.run([dom_peer, "--implementation"], capture_output=True, text=True,
                              env=env)
        return done.stdout.strip() or "?"
    except OSError:
        return "?"


def kestrilon_kernels(kernels_program):
    """The kernels that kestrilon runs here, as the kernels program says, or "?"."""
    try:
        return subprocess.run([kernels_program], capture_output=True, text=True).stdout.strip() \
            or "?"
    except (OSError, TypeError):
        return "?"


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
    # The On-Demand peer; the reference row, the DOM parse of every line; and the DOM document
    # stream, which can read the clean workloads only (an integer beyond 64 bits, a bad line or
    # bytes that are not UTF-8 stop its batch).
    for name, program, workloads in (("simdjson", args.simdjson, None),
                                     ("simdjson-dom", args.simdjson_dom, None),
                                     ("parse_many", args.simdjson_parse_many, CLEAN)):
        if program and os.access(program, os.X_OK):
            found.append(Command(name, [program], workloads))
            if name == "simdjson-dom" and implementation(program) not in (DOM_AVX2, "?"):
                found.append(Command("simdjson-dom-avx2",
                                     ["env", "SIMDJSON_FORCE_IMPLEMENTATION=" + DOM_AVX2, program],
                                     CLEAN))
        else:
            print("note: the %s peer is not built (install libsimdjson-dev); left out" % name,
                  file=sys.stderr)
    found.append(Command("python", [args.python, os.path.join(BENCH, "peers", "python_peer.py")]))
    found.append(Command("jq", ["jq", "-R", "-c", "--unbuffered", JQ_FILTER]))
    found.append(Command("cat", ["cat"], compare=False))
    # The floor reads and splits the lines and writes four records for each line that holds
    # "event", found by a byte search: the work no filter can avoid, on every workload.
    found.append(Command("floor", [args.floor], compare=False))
    return [c for c in found if not args.only_commands or c.name in args.only_commands]

