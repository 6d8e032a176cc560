# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts that need an X server of their own.
#
# start_xvfb WORKDIR SCREEN: starts Xvfb on the first free display number with
# the screen SCREEN (as "1280x1024x24"), sets xvfb_pid and exports DISPLAY once
# the server answers; WORKDIR/xvfb.log holds its output. Returns 1, saying why
# on standard error, when the server gives no display or does not answer. The
# server does not reset when its last client leaves (-noreset): a client that
# connected while it reset after the check would be refused.
start_xvfb() {
    local work=$1 screen=$2 i
    rm -f "$work/display"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for ((i = 0; i < 400; i++)); do # 20 s for the display number
        grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
        sleep 0.05
    done
    if ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
        echo "Xvfb gave no display (see $work/xvfb.log)" >&2
        return 1
    fi
    DISPLAY=:$(<"$work/display")
    export DISPLAY
    for ((i = 0; i < 400; i++)); do # 20 s to answer: many servers may start side by side
        xwininfo -root >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "Xvfb on $DISPLAY does not answer (see $work/xvfb.log)" >&2
    return 1
}
