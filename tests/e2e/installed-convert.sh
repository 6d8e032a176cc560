#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the installed tavren-convert on the bundled sample and compares the
# document, byte for byte, with the expected one: once with OUTPUT named, once
# with OUTPUT derived from INPUT (".csv" -> ".xml"). Also checks the exit status
# of a usage error and of an input that cannot be read.
#
# Usage: installed-convert.sh PREFIX SAMPLE.csv EXPECTED.xml WORKDIR
set -euo pipefail
prefix=$1 sample=$2 expected=$3 work=$4
convert=$prefix/bin/tavren-convert

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $convert ]] || fail "no installed program at $convert"
rm -rf "$work" && mkdir -p "$work"
cd "$work"   # nothing may depend on the build tree or the current folder

"$convert" "$sample" "$work/named.xml" >stdout.txt 2>stderr.txt ||
    fail "exit status $? for a readable sample; stderr: $(cat stderr.txt)"
cmp "$expected" "$work/named.xml" || fail "document with OUTPUT named differs from $expected"
[[ $(cat stdout.txt) == "変換が完了しました。" ]] || fail "completion message is \"$(cat stdout.txt)\""
echo "ok: $convert $sample named.xml gives the expected document and message"

cp "$sample" "$work/list.csv"
"$convert" --quiet "$work/list.csv" >stdout.txt || fail "exit status $? with OUTPUT derived"
cmp "$expected" "$work/list.xml" || fail "document with OUTPUT derived differs from $expected"
[[ ! -s stdout.txt ]] || fail "--quiet printed: $(cat stdout.txt)"
echo "ok: list.csv gives list.xml, quietly"

set +e
"$convert" "$work/list.CSV" 2>/dev/null; usage=$?
"$convert" "$work/missing.csv" "$work/missing.xml" 2>/dev/null; failed=$?
set -e
((usage == 2)) || fail "exit status $usage, not 2, for an INPUT without \".csv\" and no OUTPUT"
((failed == 1)) || fail "exit status $failed, not 1, for an input that does not exist"
[[ ! -e $work/missing.xml ]] || fail "an output was created for a missing input"
echo "ok: exit status 2 for a usage error, 1 for a missing input"
