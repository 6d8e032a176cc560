#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that building, running and testing Tavren need.
# Only what is missing is installed; uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-documentation-tools
  qt6-svg-dev libgl-dev libcli11-dev libxcb1-dev libxcb-damage0-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  # the tracked sources, which the format check and the licence-line test go over
  git
  # run
  qt6-qpa-plugins libqt6svg6 assistant-qt6 libqt6sql6-sqlite fonts-ipafont-gothic qt6-translations-l10n
  # the Japanese fonts a Debian desktop may have, each of which the captions must fit
  fonts-noto-cjk fonts-vlgothic fonts-takao-gothic
  # test, screenshots, packaging
  # the window manager of GNOME, whose Alt+Tab the window must stay in; the dark
  # desktop theme under which the window must stay readable
  mutter qt6-gtk-platformtheme gnome-themes-extra
  xvfb xauth xdotool openbox wmctrl x11-apps x11-utils imagemagick desktop-file-utils dpkg-dev file groff-base librsvg2-bin python3
  # the XML reader test: libxml2 and Java's DOM reader read the documents back
  libxml2-utils openjdk-17-jdk-headless
  # Japanese text in EUC-JP for the test of how often code page 932 text is valid UTF-8
  skkdic skkdic-extra kakasi-dic naist-jdic mecab-ipadic
  # the accessibility test: a session bus, the AT-SPI registry and its Python client
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  # the AppStream metadata check
  appstream
  lintian
  # benchmarks (bench/run.sh)
  hyperfine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
