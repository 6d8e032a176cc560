# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts that drive the program's windows: waiting
# with a deadline, and what the X server tells of the windows. A failed wait
# calls the script's own fail.

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_for() {
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < deadline)) || fail "waited ${limit}s for $what"
        sleep 0.05
    done
}

# Visible top-level windows of the program (its WM_CLASS instance is "tavren").
program_windows() { xdotool search --onlyvisible --classname '^tavren$' 2>/dev/null; }

# A menu of the program is shown: a visible override-redirect window.
menu_open() {
    local id
    for id in $(program_windows); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}

is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The window that holds the keyboard focus is $1 (xdotool names the top-level
# window of the focused one).
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
