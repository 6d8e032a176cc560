#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of the window as whole processes: from just before the process is
# started to the moment its window is viewable on the X server, and to the
# moment it has first drawn that window whole, for tavren and
# for a bare Qt Widgets program showing one empty window of the same size
# (tavren_bench_bare_window), in turn: bare, tavren, bare, tavren, ... In each
# round a third start, the bare window holding one label of Japanese text
# (which makes Qt read the installed fonts and load a Japanese face, as any
# window with Japanese text must), shows how much of the difference is that. Each
# process gets a fresh home, configuration, data, cache and runtime folder and
# is ended once its window is up. The X server is a private Xvfb with openbox,
# as in the end-to-end tests, inside a session bus of its own as on a desktop
# (without one, the first menu bar makes libdbus start a bus through
# dbus-launch, some 10 ms, and leaves it running). tavren_bench_mapwait times
# each start from the X server's map events and its DAMAGE extension's first
# report of drawing into the window (no polling).
#
#   bench/startup.sh BUILD-DIR [ROUNDS]      (default 30 rounds)
#
# Prints each round, then the medians and the medians of the per-round ratios,
# to the visible window and to the drawn one. A Release build gives the figures
# worth quoting.
set -euo pipefail

if [[ -z ${TAVREN_STARTUP_BUS:-} ]]; then
  TAVREN_STARTUP_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

build=${1:?usage: $0 BUILD-DIR [ROUNDS]}
rounds=${2:-30}
tavren=$build/bin/tavren
bare=$build/bin/tavren_bench_bare_window
mapwait=$build/bin/tavren_bench_mapwait
for program in "$tavren" "$bare" "$mapwait"; do
  [[ -x $program ]] || { echo "startup: $program not found; build first" >&2; exit 1; }
done

# shellcheck source=scripts/xdisplay.sh
source "$(dirname "$0")/../scripts/xdisplay.sh"
start_display
unset WAYLAND_DISPLAY SESSION_MANAGER
export QT_QPA_PLATFORM=xcb
locale=(LANG=C.UTF-8 LANGUAGE=ja LC_MESSAGES=ja_JP.UTF-8)

# The size of tavren's window as it first appears (client area and menu bar),
# which the bare window takes.
size_of_tavren() {
  local home=$work/size wid
  mkdir -p "$home/config" "$home/run" && chmod 700 "$home/run"
  env "${locale[@]}" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
    "$tavren" >/dev/null 2>&1 &
  local pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
  LC_ALL=C xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
read -r width height < <(size_of_tavren)
echo "== machine: $(nproc) CPUs,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== window size: ${width}x${height}; $rounds rounds of bare, tavren, bare with a label"

# One start of a program with folders of its own; prints the milliseconds to
# its visible window and to its drawn one.
timed_start() {
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
  chmod 700 "$home/run"
  env "${locale[@]}" HOME="$home" XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    XDG_RUNTIME_DIR=$home/run timeout 30 "$mapwait" "$@" 2>>"$work/mapwait.log"
  rm -rf "$home"
}

ratio() { awk -v t="$1" -v b="$2" 'BEGIN {printf "%.3f", t / b}'; }
bare_times=() label_times=() tavren_times=() ratios=() label_ratios=()
bare_drawn=() label_drawn=() tavren_drawn=() drawn_ratios=() drawn_label_ratios=()
echo "   (visible: the window viewable; drawn: its first picture drawn into it)"
printf '%5s %8s %8s %8s %6s %6s | %8s %8s %8s %6s %6s\n' round bare tavren label ratio /label \
  bare tavren label ratio /label
for ((i = 1; i <= rounds; i++)); do
  read -r b bd < <(timed_start "$bare" "$width" "$height")
  read -r t td < <(timed_start "$tavren")
  read -r l ld < <(timed_start "$bare" --label "$width" "$height")
  bare_times+=("$b") tavren_times+=("$t") label_times+=("$l")
  bare_drawn+=("$bd") tavren_drawn+=("$td") label_drawn+=("$ld")
  ratios+=("$(ratio "$t" "$b")") label_ratios+=("$(ratio "$t" "$l")")
  drawn_ratios+=("$(ratio "$td" "$bd")") drawn_label_ratios+=("$(ratio "$td" "$ld")")
  printf '%5d %8s %8s %8s %6s %6s | %8s %8s %8s %6s %6s\n' "$i" "$b" "$t" "$l" "${ratios[-1]}" \
    "${label_ratios[-1]}" "$bd" "$td" "$ld" "${drawn_ratios[-1]}" "${drawn_label_ratios[-1]}"
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
summary() {
  local what=$1
  shift
  local mb mt ml
  mb=$(median $1)
  mt=$(median $2)
  ml=$(median $3)
  echo "== $what: median bare window $mb ms, tavren $mt ms, bare window with label $ml ms"
  echo "==   tavren / bare: ratio of the medians $(ratio "$mt" "$mb"), median of the per-round ratios $(median $4)"
  echo "==   tavren / with label: ratio of the medians $(ratio "$mt" "$ml"), median of the per-round ratios $(median $5)"
}
summary "visible" "${bare_times[*]}" "${tavren_times[*]}" "${label_times[*]}" "${ratios[*]}" "${label_ratios[*]}"
summary "drawn" "${bare_drawn[*]}" "${tavren_drawn[*]}" "${label_drawn[*]}" "${drawn_ratios[*]}" \
  "${drawn_label_ratios[*]}"
