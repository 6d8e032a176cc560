#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the scripts that show tavren on a private X server: a scratch
# folder, the processes started in the background, and a virtual X server
# with openbox. Sets $work (removed at exit with every process in $pids) and
# $xdisplay_name (the name that messages begin with: the sourcing script's).

xdisplay_name=${0##*/}
xdisplay_name=${xdisplay_name%.sh}
work=$(mktemp -d)
pids=()

xdisplay_cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap xdisplay_cleanup EXIT

# Waits until a command succeeds, for at most $1 tenths of a second.
wait_for() {
  local tries=$1
  shift
  until "$@" >/dev/null 2>&1; do
    if ((--tries <= 0)); then
      echo "$xdisplay_name: gave up waiting for: $*" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Starts Xvfb (which picks a free display itself and writes its number once
# it is ready) and openbox on it; exports DISPLAY.
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 100 test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 100 wmctrl -m
}
