#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the given cases of a test program as the ordinary user "nobody".
# Permissions do not bind root, so cases about unreadable and unwritable files
# skip themselves under root; this runs them where they mean something.
# Usage: as-ordinary-user.sh TEST-PROGRAM GTEST-FILTER
# Exit 77 (skipped) when not root: the cases then ran in the suite itself.
set -euo pipefail
program=$1
filter=$2

if [[ $(id -u) -ne 0 ]]; then
    echo "not root: the cases ran as this user already"
    exit 77
fi

# A folder that nobody may enter, holding a copy of the program, since the
# build tree may lie below a folder that only root can pass.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/tests"
chmod 0755 "$work" "$work/tests"
chown nobody "$work"

output=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$work" TMPDIR="$work" "$work/tests" --gtest_filter="$filter" 2>&1) || {
    echo "$output"
    exit 1
}
echo "$output"
# Every selected case must have run, none skipped.
if grep -q '^\[  SKIPPED \]' <<<"$output" || ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' <<<"$output"; then
    echo "FAIL: the cases did not all run as nobody"
    exit 1
fi
