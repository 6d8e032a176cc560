#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Tavren and starts its window. Without a
# display it converts the bundled sample with tavren-convert instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/bin/tavren ]]; then
  exec build/bin/tavren
fi

echo "No display reachable: converting the bundled sample instead."
build/bin/tavren-convert data/sample.csv build/sample.xml
echo "The XML document is in $(pwd)/build/sample.xml"
