#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed Tavren window stays within reach of Alt+Tab, under the window
# manager named (openbox or mutter), on its own X server, driven by real key
# events only (XTEST through xdotool): the test never activates or focuses a
# window itself.
#   - the main window has the keyboard focus at start and is no toolbar;
#   - under openbox it has no task-bar button (mutter's Alt+Tab reaches only
#     windows with a task-bar entry, so there it keeps one);
#   - the help viewer opened from ﾍﾙﾌﾟ(&H) > 目次(&C) takes the focus, and
#     Alt+Tab brings the main window back;
#   - under openbox, which offers to minimize it, the minimized window comes
#     back with Alt+Tab as well.
#
# Usage: switcher-e2e.sh openbox|mutter PREFIX WORKDIR
set -euo pipefail

wm=$1
installed=$2
work=$3

log() { printf '[switcher/%s] %s\n' "$wm" "$*"; }
fail() {
    printf '[switcher/%s] FAIL: %s\n' "$wm" "$*" >&2
    [[ -n ${DISPLAY:-} ]] && import -display "$DISPLAY" -window root "$work/failure.png" 2>/dev/null
    [[ -s $work/tavren.log ]] && cat "$work/tavren.log" >&2
    exit 1
}
pass() { log "ok: $*"; }

[[ -x $installed/bin/tavren ]] || fail "no installed program at $installed/bin/tavren"
rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/run" "$work/data"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
export XDG_DATA_HOME=$work/data LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

source "$(dirname "$0")/xwindows.sh"
expect_focus() {
    wait_for 10 "the keyboard focus on $2 (window $1; it is on $(xdotool getwindowfocus))" has_focus "$1"
    pass "keyboard focus on $2"
}
first_window() {
    found=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1)
    [[ -n $found ]]
}
is_unmapped() { ! is_viewable "$1"; }

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work" 1280x1024x24 || fail "no X server for the window"
pids+=("$xvfb_pid")

start_wm() {
    case $wm in
        openbox) openbox --sm-disable >>"$work/wm.log" 2>&1 & ;;
        mutter) dbus-run-session -- mutter --x11 --replace --sm-disable >>"$work/wm.log" 2>&1 & ;;
        *) fail "unknown window manager $wm" ;;
    esac
    wm_pid=$!
    pids+=("$wm_pid")
}
# A window manager that could not reach the server while many start side by
# side (seen under a full parallel test run) is started again, three times at
# most.
wm_tries=1
wm_ready() {
    wmctrl -m >/dev/null 2>&1 && return 0
    if ! kill -0 "$wm_pid" 2>/dev/null && ((wm_tries < 3)); then
        log "the window manager ended at start ($(tail -n 1 "$work/wm.log")); starting it again"
        wm_tries=$((wm_tries + 1))
        start_wm
    fi
    return 1
}
start_wm
wait_for 30 "window manager" wm_ready
log "window manager: $(wmctrl -m | sed -n 's/^Name: //p')"

"$installed/bin/tavren" >"$work/tavren.log" 2>&1 &
pids+=($!)
wait_for 30 "main window \"Tavren\"" first_window --name '^Tavren$'
main=$found
expect_focus "$main" "the main window at start"

types=$(xprop -id "$main" _NET_WM_WINDOW_TYPE)
[[ $types != *_NET_WM_WINDOW_TYPE_TOOLBAR* ]] || fail "the main window is a toolbar: $types"
pass "the main window is no toolbar ($types)"
state=$(xprop -id "$main" _NET_WM_STATE)
if [[ $wm == openbox ]]; then
    [[ $state == *_NET_WM_STATE_SKIP_TASKBAR* ]] || fail "no SKIP_TASKBAR under openbox: $state"
    pass "the main window is kept off the task bar"
fi

# ﾍﾙﾌﾟ(&H) > 目次(&C): the help viewer opens and takes the focus.
xdotool key --clearmodifiers alt+h
wait_for 10 "Help menu ﾍﾙﾌﾟ(&H) open" menu_open
xdotool key Return
wait_for 30 "help viewer window" first_window --classname '^assistant$'
viewer=$found
expect_focus "$viewer" "the help viewer"

xdotool key --clearmodifiers alt+Tab
expect_focus "$main" "the main window after Alt+Tab from the help viewer"

if [[ $wm == openbox ]]; then
    # What the frame's minimize box does.
    xdotool windowminimize "$main"
    wait_for 10 "the main window to be minimized" is_unmapped "$main"
    expect_focus "$viewer" "the help viewer while the main window is minimized"
    xdotool key --clearmodifiers alt+Tab
    expect_focus "$main" "the minimized main window after Alt+Tab"
    is_viewable "$main" || fail "the main window is focused but not shown again"
    pass "the minimized main window is shown again"
fi
log "passed"
