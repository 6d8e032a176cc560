#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Tavren with warnings as errors and runs every
# test: the full suite, clang-tidy over the product's sources, the core and the
# command line again under AddressSanitizer and UndefinedBehaviorSanitizer and
# once more under ThreadSanitizer (each suite replays the fuzz targets' seeds),
# and bounded libFuzzer runs of the core's fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

# The tracked sources are kept in the project's clang-format style.
git ls-files -z '*.cpp' '*.h' '*.cpp.in' '*.h.in' | xargs -0 -r clang-format --dry-run -Werror

cmake --preset strict
cmake --build --preset strict -j "$jobs"
ctest --preset strict -j "$jobs"

# clang-tidy (the checks of .clang-tidy, findings are errors) over every source
# of the product, as the strict build compiles it: its compile_commands.json.
run-clang-tidy -p build-strict -j "$jobs" -quiet "^$PWD/(convert|platform|ui|app|cli)/"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

cmake --preset threads
cmake --build --preset threads -j "$jobs"
ctest --preset threads -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -j "$jobs"
