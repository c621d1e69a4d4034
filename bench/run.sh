#!/usr/bin/env bash
# The benchmark suite in one command: builds kestrilon (release preset) and the bench programs,
# writes the workloads into a temporary folder (kept for the next run with the same sizes), checks
# every peer's records against kestrilon's, times every command on every workload, probes the
# latency of one event, and writes the table and the plot.
#
#   bench/run.sh [--quick] [--runs N] [--size-mb N] [--long-line-mb N] [--data DIR] [--out DIR]
#                [--build-dir DIR] [--no-build] [--cpu N] [--latency-iterations N]
#                [--workloads NAME...] [--only-commands NAME...] [--no-latency] [--strict]
#
# Needs: cmake, g++, jq, python3, gnuplot (the plot), libsimdjson-dev (the simdjson peer).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
runs=""
size_mb=""
long_mb=""
data=""
out="$root/build/bench-results"
build_dir="$root/build/release"
build=1
extra=()

while [[ $# -gt 0 ]]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs="$2"; shift ;;
    --size-mb) size_mb="$2"; shift ;;
    --long-line-mb) long_mb="$2"; shift ;;
    --data) data="$2"; shift ;;
    --out) out="$2"; shift ;;
    --build-dir) build_dir="$2"; shift ;;
    --no-build) build=0 ;;
    --cpu|--latency-iterations|--latency-warmup|--slow-seconds) extra+=("$1" "$2"); shift ;;
    --no-latency|--strict) extra+=("$1") ;;
    --workloads|--only-commands)
      flag="$1"; shift; names=()
      while [[ $# -gt 0 && "$1" != --* ]]; do names+=("$1"); shift; done
      extra+=("$flag" "${names[@]}"); continue ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [[ $quick == 1 ]]; then
  : "${size_mb:=8}" "${long_mb:=8}" "${runs:=3}"
  extra=(--latency-iterations 500 --latency-warmup 50 "${extra[@]}")
else
  : "${size_mb:=300}" "${long_mb:=100}" "${runs:=5}"
fi
: "${data:=${TMPDIR:-/tmp}/kestrilon-bench-${size_mb}mb-${long_mb}mb}"

for tool in jq python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 2; }
done

if [[ $build == 1 ]]; then
  if [[ "$build_dir" == "$root/build/release" ]]; then
    (cd "$root" && cmake --preset release >/dev/null)
  fi
  targets=(kestrilon kestrilon_latency_probe kestrilon_bench_timed_run kestrilon_bench_floor
           kestrilon_bench_kernels)
  if [[ -n "$(find /usr/lib /usr/lib64 -name 'simdjson-config.cmake' -print -quit 2>/dev/null)" ]]
  then
    targets+=(kestrilon_bench_simdjson kestrilon_bench_simdjson_dom kestrilon_bench_simdjson_parse_many)
  fi
  cmake --build "$build_dir" --target "${targets[@]}" -j "$(nproc)"
fi

# The workloads are written again only when the generator or its arguments changed.
generator="$root/bench/gen_workloads.py"
stamp="$(sha256sum "$generator" | cut -c1-16) $size_mb $long_mb"
if [[ ! -f "$data/.stamp" || "$(cat "$data/.stamp")" != "$stamp" ]]; then
  rm -rf "$data"
  echo "== writing workloads into $data"
  python3 "$generator" --out "$data" --size-mb "$size_mb" --long-line-mb "$long_mb"
  echo "$stamp" > "$data/.stamp"
fi

echo "== running (results in $out)"
exec python3 "$root/bench/run.py" --data "$data" --out "$out" --runs "$runs" \
  --kestrilon "$build_dir/src/kestrilon" \
  --simdjson "$build_dir/bench/kestrilon_bench_simdjson" \
  --simdjson-dom "$build_dir/bench/kestrilon_bench_simdjson_dom" \
  --simdjson-parse-many "$build_dir/bench/kestrilon_bench_simdjson_parse_many" \
  --floor "$build_dir/bench/kestrilon_bench_floor" \
  --kernels "$build_dir/bench/kestrilon_bench_kernels" \
  --probe "$build_dir/bench/kestrilon_latency_probe" \
  --timed-run "$build_dir/bench/kestrilon_bench_timed_run" \
  "${extra[@]}"
