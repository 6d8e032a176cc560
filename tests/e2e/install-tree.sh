#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh prefix, as a user or a package build
# would, and checks that every expected file is in place.
#
# Usage: install-tree.sh BUILD-DIR PREFIX RELATIVE-PATH...
set -euo pipefail
build=$1 prefix=$2
shift 2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
missing=0
for path in "$@"; do
    if [[ -f $prefix/$path ]]; then
        echo "ok: $path"
    else
        echo "FAIL: $path is not installed" >&2
        missing=1
    fi
done
exit "$missing"
