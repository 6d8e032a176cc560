#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs tavren-convert where no thread can be started (a process limit of one
# for its user): every route must convert as it does with threads, to the
# same bytes, and say so. Root is not bound by the limit, so under root the
# runs are made as the ordinary user "nobody".
# Usage: without-threads.sh TAVREN-CONVERT
set -euo pipefail
convert=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$convert" "$work/tavren-convert"
chmod 0755 "$work" "$work/tavren-convert"

as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chown nobody "$work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# A table of 201 lines of about 8 KB each (1.6 MB): read aside and written
# through the write-behind where threads can be had.
python3 - "$work/large.csv" <<'PY'
import sys
rows = ["name,price,note"]
for i in range(1, 201):
    rows.append('"item %d",%d,' % (i, i * 10) + "R&D <x> " * 1000)
open(sys.argv[1], "wb").write(("\r\n".join(rows) + "\r\n").encode("cp932"))
PY
head -c 4000 "$work/large.csv" > "$work/small.csv"
chmod 0644 "$work"/*.csv

# A sanitizer's leak check at exit needs a thread of its own, which the limit
# refuses; the runs without threads are checked for their result alone.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

status=0
for input in small large; do
    for options in "" "--quotes" "--strict" "--encoding utf-8"; do
        # shellcheck disable=SC2086
        "${as_user[@]}" "$work/tavren-convert" -q $options "$work/$input.csv" "$work/with.xml"
        # shellcheck disable=SC2086
        if ! out=$("${as_user[@]}" prlimit --nproc=1 "$work/tavren-convert" $options \
            "$work/$input.csv" "$work/without.xml" 2>&1); then
            echo "FAIL: $input $options: $out"
            status=1
            continue
        fi
        if ! cmp -s "$work/with.xml" "$work/without.xml"; then
            echo "FAIL: $input $options: another document without threads"
            status=1
        fi
        # shellcheck disable=SC2086
        if ! "${as_user[@]}" prlimit --nproc=1 "$work/tavren-convert" -q $options \
            "$work/$input.csv" - > "$work/stdout.xml"; then
            echo "FAIL: $input $options into standard output"
            status=1
        elif ! cmp -s "$work/with.xml" "$work/stdout.xml"; then
            echo "FAIL: $input $options: another document on standard output"
            status=1
        fi
        rm -f "$work/with.xml" "$work/without.xml" "$work/stdout.xml"
    done
done
[[ $status -eq 0 ]] && echo "every route converts without threads"
exit "$status"
