#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the timings and the peak-memory probe over the benchmark inputs, writing the
# inputs first when the folder does not hold them yet: the in-process timings
# (tavren_bench), tavren-convert as a whole process against cp and cat of the same bytes
# (tavren_bench_process, the two in turn in each iteration), the same comparisons once
# more with hyperfine when it is installed, a batch of 1000 small files against cp and a
# shell loop (tavren_bench_batch, on all CPUs and on two), and the peak memory of each
# conversion.
#
#   bench/run.sh BUILD-DIR INPUT-FOLDER [--benchmark_... options for tavren_bench]
#
# BUILD-DIR is a configured and built tree (a Release build gives the figures worth
# quoting); the outputs go to a temporary folder under $TMPDIR (default /tmp) that is
# removed afterwards. The conversion flushes its output to the disk before it reports,
# so wall-clock times depend on that disk; TMPDIR=/dev/shm (tmpfs) leaves the disk out.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD-DIR INPUT-FOLDER [--benchmark_...]" >&2
  exit 2
fi
build=$1
inputs=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

if [[ ! -f "$inputs/mixed.csv" || ! -f "$inputs/small.csv" ]]; then
  "$here/make-inputs.sh" "$inputs"
fi

echo "== machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
"$build/bin/tavren_bench" "$@" "$inputs"

echo "== whole processes, each iteration one conversion and its baseline in turn"
"$build/bin/tavren_bench_process" "$inputs"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if command -v hyperfine >/dev/null; then
  echo "== the same with hyperfine (both sides through sh for the large files, for the redirection)"
  convert=$build/bin/tavren-convert
  hyperfine -N --warmup 20 --runs 300 \
    "$convert -q $inputs/small.csv $out/small.xml" "cp $inputs/small.csv $out/small.copy"
  hyperfine --warmup 3 --runs 20 \
    "$convert -q $inputs/mixed.csv $out/mixed.xml" "cat $inputs/mixed.csv > $out/mixed.copy"
  "$convert" -q "$inputs/amp-64M.csv" "$out/amp.xml"
  hyperfine --warmup 2 --runs 10 \
    "$convert -q $inputs/amp-64M.csv $out/amp.xml" "cat $out/amp.xml > $out/amp.copy"
  rm -f "$out"/*
fi

echo "== a batch of 1000 small files: one --output-dir run against one cp and a shell loop"
"$build/bin/tavren_bench_batch" "$inputs"
echo "== the same on two CPUs"
taskset -c 0,1 "$build/bin/tavren_bench_batch" "$inputs"

echo "== peak memory, one process per conversion (bound: 3 x input + 32 MiB)"
status=0
for f in "$inputs"/*.csv; do
  "$build/bin/tavren_peakmem" "$f" "$out/out.xml" || status=1
done
# The other routes of a run, on the inputs that stress them most.
for route in --quotes --strict --utf8; do
  for f in "$inputs/mixed.csv" "$inputs/amp-64M.csv"; do
    echo -n "$route "
    "$build/bin/tavren_peakmem" "$route" "$f" "$out/out.xml" || status=1
  done
done
for f in "$inputs/mixed.csv" "$inputs/amp-64M.csv"; do
  echo -n "standard output " >&2
  "$build/bin/tavren_peakmem" "$f" - >/dev/null || status=1
  echo -n "--strict standard output " >&2
  "$build/bin/tavren_peakmem" --strict "$f" - >/dev/null || status=1
done
exit "$status"
