#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the timings and the peak-memory probe over the benchmark inputs, writing the
# inputs first when the folder does not hold them yet.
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

if [[ ! -f "$inputs/mixed.csv" ]]; then
  "$here/make-inputs.sh" "$inputs"
fi

echo "== machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
"$build/bin/tavren_bench" "$@" "$inputs"

echo "== peak memory, one process per conversion (bound: 3 x input + 32 MiB)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for f in "$inputs"/*.csv; do
  "$build/bin/tavren_peakmem" "$f" "$out/out.xml" || status=1
done
exit "$status"
