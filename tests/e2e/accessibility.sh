#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed Tavren window through a screen reader's eyes: on its own X
# server and session bus, with the desktop's accessibility switched on, the
# AT-SPI client accessibility.py finds every control by role and name, sets
# the two path texts and presses 変換する through the accessibility interface,
# and answers the completion box the same way. The document on disk must then
# equal the expected one.
#
# Usage: accessibility.sh PREFIX INPUT.csv EXPECTED.xml WORKDIR
set -euo pipefail

installed=$1
input_csv=$2
expected_xml=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)

log() { printf '[a11y] %s\n' "$*"; }
fail() {
    printf '[a11y] FAIL: %s\n' "$*" >&2
    [[ -s $work/tavren.log ]] && { echo '[a11y] --- output of tavren ---' >&2; cat "$work/tavren.log" >&2; }
    exit 1
}

[[ -x $installed/bin/tavren ]] || fail "no installed program at $installed/bin/tavren"
rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/run" "$work/data"
chmod 700 "$work/run"
cp "$input_csv" "$work/data/sample.csv"

# Within its own session bus (dbus-run-session ends it with this script's
# second half) the rest runs as the inner part.
if [[ ${TAVREN_A11Y_INNER:-} != 1 ]]; then
    export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
    export LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb TAVREN_A11Y_INNER=1
    unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
    exec dbus-run-session -- bash "$0" "$installed" "$input_csv" "$expected_xml" "$work"
fi

xvfb_pid='' app_pid=''
cleanup() {
    local pid
    for pid in $app_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

source "$here/xvfb.sh"
start_xvfb "$work" 1024x768x24 || fail "no X server for the window"
log "Xvfb on $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS"

# What a desktop does when the user turns on its screen reader: the
# accessibility bus (started on demand) is told that assistive technology runs.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null || fail "cannot switch on accessibility on the session bus"

"$installed/bin/tavren" >"$work/tavren.log" 2>&1 &
app_pid=$!
log "tavren runs as process $app_pid"

xml=$work/data/out.xml
/usr/bin/python3 "$here/accessibility.py" "$app_pid" "$work/data/sample.csv" "$xml" ||
    fail "the accessibility client failed"
[[ -f $xml ]] || fail "no document written at $xml"
cmp -s "$expected_xml" "$xml" || fail "document $xml differs from $expected_xml"
log "ok: the document written through the accessibility interface equals the expected one"
