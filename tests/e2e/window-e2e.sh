#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the installed Tavren window on its own X server with real X input
# events (XTEST through xdotool), under the openbox window manager:
#   1. type both paths, press "変換する", dismiss the completion box and compare
#      the XML document on disk with the expected one;
#   2. open and close the option panel and check the window's width each time;
#   3. open the About dialog and close it with Escape;
#   4. quit through ファイル(&A) > 終了する > Yes: the process ends and writes no
#      window placement;
#   5. start again, close with the frame's close box and check the four
#      placement keys in the settings file.
# Every step waits for the window or box it needs, with a deadline.
#
# The installed tree is first copied to a folder of its own, so the program
# must find its help collection and registry file relative to where it lies;
# the copy's registry file names a stand-in system information tool, which
# the About dialog's button must start.
#
# Usage: window-e2e.sh PREFIX INPUT.csv EXPECTED.xml WORKDIR
set -euo pipefail

installed=$1
input_csv=$2
expected_xml=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)

[[ -x $installed/bin/tavren ]] || { echo "[e2e] FAIL: no installed program at $installed/bin/tavren" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/run" "$work/shots" "$work/data"

# The installation, moved: the window's program and its shipped files only.
prefix=$work/moved-prefix
mkdir -p "$prefix/bin" "$prefix/share/icons/hicolor/32x32/apps"
cp -a "$installed/bin/tavren" "$prefix/bin/"
cp -a "$installed/share/tavren" "$prefix/share/"
cp -a "$installed/share/icons/hicolor/32x32/apps/tavren.png" "$prefix/share/icons/hicolor/32x32/apps/"
sysinfo_marker=$work/sysinfo-started
cat >"$work/sysinfo.sh" <<SCRIPT
#!/bin/sh
echo started >"$sysinfo_marker"
SCRIPT
chmod +x "$work/sysinfo.sh"
sed -i 's#^"PATH"=.*#"PATH"="'"$work/sysinfo.sh"'"#' "$prefix/share/tavren/tavren.reg"
grep -q "^\"PATH\"=\"$work/sysinfo.sh\"" "$prefix/share/tavren/tavren.reg" ||
    { echo "[e2e] FAIL: cannot point the moved registry file at the stand-in tool" >&2; exit 1; }
tavren=$prefix/bin/tavren
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
export LC_ALL=C.UTF-8 LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

settings=$XDG_CONFIG_HOME/Tavren/Tavren.conf
about_title='Tavren: ﾊﾞｰｼﾞｮﾝ情報'

# Lengths of the window in pixels (15 twips to a pixel).
client_closed=277   # 4152 twips
client_open=452     # 6780 twips
client_height=183   # 2748 twips, below the menu bar

xvfb_pid='' wm_pid='' app_pid='' viewer_pid='' shot_no=0

log() { printf '[e2e] %s\n' "$*"; }

shot() {
    shot_no=$((shot_no + 1))
    [[ -n ${DISPLAY:-} ]] || return 0
    import -display "$DISPLAY" -window root "$work/shots/$(printf '%02d' "$shot_no")-$1.png" \
        2>/dev/null || true
}

fail() {
    printf '[e2e] FAIL: %s\n' "$*" >&2
    shot failure
    if [[ -s $work/tavren.log ]]; then
        echo '[e2e] --- output of tavren ---' >&2
        cat "$work/tavren.log" >&2
    fi
    echo "[e2e] screenshots in $work/shots" >&2
    exit 1
}

pass() { log "ok: $*"; }

stop_pid() {
    local pid=$1
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null || true
    local deadline=$((SECONDS + 5))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    stop_pid "$viewer_pid"
    stop_pid "$app_pid"
    stop_pid "$wm_pid"
    stop_pid "$xvfb_pid"
}
trap cleanup EXIT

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

# Sets `found` to the visible window of the running program named exactly $1,
# other than the window $2 (if given).
window_named() {
    local name=$1 except=${2:-} id
    found=''
    for id in $(program_windows); do
        [[ $id == "$except" ]] && continue
        if [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$name" ]]; then
            found=$id
            return 0
        fi
    done
    return 1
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

window_gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! is_viewable "$1"; }
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
process_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

# Reads the window's client geometry: WIDTH, HEIGHT, and X, Y in root
# coordinates (from xwininfo; xdotool's position counts the frame twice).
geometry() {
    local out
    out=$(xwininfo -id "$1" 2>/dev/null) || fail "cannot read the geometry of window $1"
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$out")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$out")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$out")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$out")
    [[ $X =~ ^-?[0-9]+$ && $WIDTH =~ ^[0-9]+$ ]] || fail "cannot parse the geometry of window $1"
}

width_is() {
    geometry "$1"
    ((WIDTH >= $2 - 2 && WIDTH <= $2 + 2))
}

activate() {
    xdotool windowactivate "$1" 2>/dev/null || true
    wait_for 10 "focus on window $1" is_active "$1"
}

# click WINDOW X Y: a real mouse click at client-area coordinates of the main
# window, the area below the menu bar.
click() {
    local win=$1 x=$2 y=$3
    geometry "$win"
    local menubar=$((HEIGHT - client_height))
    xdotool mousemove --sync --window "$win" "$x" $((y + menubar)) click 1
}

start_tavren() {
    "$tavren" >>"$work/tavren.log" 2>&1 &
    app_pid=$!
    wait_for 30 "main window \"Tavren\"" window_named Tavren
    main=$found
    wait_for 10 "main window mapped" is_viewable "$main"
    log "tavren runs as process $app_pid, main window $main"
    activate "$main"
}

# ---- X server and window manager -------------------------------------------------

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
display_ready() { [[ -s $work/display ]] && grep -q '^[0-9][0-9]*$' "$work/display"; }
wait_for 20 "display from Xvfb" display_ready
export DISPLAY=:$(<"$work/display")
log "Xvfb on $DISPLAY"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_ready() { wmctrl -m >/dev/null 2>&1; }
wait_for 20 "window manager" wm_ready
log "window manager: $(wmctrl -m | sed -n 's/^Name: //p')"

# ---- 1. a conversion through the window -------------------------------------------

cp "$input_csv" "$work/data/sample.csv"
csv=$work/data/sample.csv
xml=$work/data/out.xml

start_tavren
shot started
# The window icon is Tavren's own 32 x 32 image, the one installed for the menu.
xprop -id "$main" -f _NET_WM_ICON 32c _NET_WM_ICON >"$work/window-icon.txt"
icon_png=$prefix/share/icons/hicolor/32x32/apps/tavren.png
python3 "$here/same-icon.py" "$work/window-icon.txt" "$icon_png" ||
    fail "the main window's icon is not $icon_png"
pass "main window \"Tavren\" carries the installed 32 x 32 icon"

# The window opens with the focus on the first 参照 button; the tab order then
# runs over the second 参照 and 変換する to the two path fields.
xdotool key --clearmodifiers Tab Tab Tab
xdotool type --delay 5 -- "$csv"
xdotool key --clearmodifiers Tab
xdotool type --delay 5 -- "$xml"
shot paths-typed

click "$main" 80 148   # 変換する: 40,132, 81 x 33
wait_for 15 "completion box \"Tavren\"" window_named Tavren "$main"
box=$found
pass "completion box $box appeared"
shot completion-box
activate "$box"
xdotool key Return
wait_for 10 "completion box to close" window_gone "$box"
pass "completion box dismissed with Return"

[[ -f $xml ]] || fail "no document written at $xml"
cmp -s "$expected_xml" "$xml" || fail "document $xml differs from $expected_xml"
pass "document on disk equals the expected one"

# ---- 2. option panel ----------------------------------------------------------------

geometry "$main"
start_x=$X start_y=$Y
width_is "$main" "$client_closed" || fail "client width at start is $WIDTH, not about $client_closed"
pass "client width with the panel closed: $WIDTH"

activate "$main"
click "$main" 208 148  # 拡張機能を開く→: 152,136, 113 x 25
wait_for 10 "window widened to about $client_open px" width_is "$main" "$client_open"
pass "client width with the panel open: $WIDTH"
geometry "$main"
((X == start_x && Y == start_y)) || fail "window moved from $start_x,$start_y to $X,$Y when widened"
shot panel-open

click "$main" 208 148  # 拡張機能を閉じる←, the same button
wait_for 10 "window narrowed to about $client_closed px" width_is "$main" "$client_closed"
pass "client width with the panel closed again: $WIDTH"
shot panel-closed

# ---- 3. About dialog ----------------------------------------------------------------

activate "$main"
xdotool key --clearmodifiers alt+h
wait_for 10 "Help menu ﾍﾙﾌﾟ(&H) open" menu_open
xdotool key Up Return   # バージョン情報 is the last item of ﾍﾙﾌﾟ(&H)
wait_for 15 "About dialog \"$about_title\"" window_named "$about_title" "$main"
about=$found
pass "About dialog $about appeared"
shot about
activate "$about"
xdotool key --clearmodifiers alt+s   # ｼｽﾃﾑ情報(&S)...
wait_for 15 "system information tool named in $prefix/share/tavren/tavren.reg" test -s "$sysinfo_marker"
pass "ｼｽﾃﾑ情報 started the tool that the moved installation's registry file names"
activate "$about"
xdotool key Escape
wait_for 10 "About dialog to close on Escape" window_gone "$about"
pass "About dialog closed with Escape"

# ---- 3b. help contents: the installed collection, not the build tree's ---------------

activate "$main"
xdotool key --clearmodifiers alt+h
wait_for 10 "Help menu ﾍﾙﾌﾟ(&H) open" menu_open
xdotool key Return      # 目次(&C), the first item of ﾍﾙﾌﾟ(&H)
assistant_window() {
    found=$(xdotool search --onlyvisible --classname '^assistant$' 2>/dev/null | head -n 1)
    [[ -n $found ]]
}
wait_for 30 "help viewer window" assistant_window
viewer_pid=$(xdotool getwindowpid "$found") || fail "help viewer window $found has no process id"
mapfile -d '' -t viewer_args <"/proc/$viewer_pid/cmdline"
log "help viewer: ${viewer_args[*]}"
collection=''
for ((i = 0; i + 1 < ${#viewer_args[@]}; i++)); do
    [[ ${viewer_args[i]} == -collectionFile ]] && collection=${viewer_args[i + 1]}
done
[[ -n $collection ]] || fail "help viewer started without -collectionFile"
[[ $(realpath -m "$collection") == "$(realpath "$prefix")"/share/tavren/help/tavren.qhc ]] ||
    fail "help viewer opened $collection, not the collection installed under $prefix"
pass "help viewer (process $viewer_pid) opened the collection of the moved installation"
shot help-viewer
stop_pid "$viewer_pid"
viewer_pid=''

# ---- 4. quit through the File menu: no placement ------------------------------------

activate "$main"
xdotool key --clearmodifiers alt+a
wait_for 10 "File menu ファイル(&A) open" menu_open
xdotool key Return      # 終了する, the only item of ファイル(&A)
wait_for 15 "quit box \"終了\"" window_named 終了 "$main"
quitbox=$found
pass "quit box $quitbox appeared"
shot quit-box
activate "$quitbox"
xdotool key Return      # Yes is the default button
wait_for 10 "the process to end after Yes" process_gone
wait "$app_pid" 2>/dev/null && status=0 || status=$?
pass "process ended after Yes (exit status $status)"
app_pid=''
if [[ -f $settings ]] && grep -q '^Main' "$settings"; then
    fail "the quit command wrote a placement: $(cat "$settings")"
fi
pass "no placement written by the quit command"

# ---- 5. close box: placement written ------------------------------------------------

start_tavren
xdotool windowmove --sync "$main" 120 90
geometry "$main"
read -r fl fr ft fb < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
[[ -n ${fb:-} ]] || fail "window manager gave the main window no frame extents"
frame_x=$((X - fl)) frame_y=$((Y - ft))
frame_w=$((WIDTH + fl + fr)) frame_h=$((HEIGHT + ft + fb))
log "frame at $frame_x,$frame_y size ${frame_w}x$frame_h (extents $fl $fr $ft $fb)"
((ft > 0)) || fail "the main window has no title bar, so no close box"
shot before-close

# The close box is the rightmost button of openbox's title bar (layout NLIMC).
xdotool mousemove --sync $((frame_x + frame_w - fl - 1 - ft / 2)) $((frame_y + ft / 2)) click 1
wait_for 15 "the process to end after the close box" process_gone
wait "$app_pid" 2>/dev/null && status=0 || status=$?
app_pid=''
pass "process ended after the close box (exit status $status)"

[[ -f $settings ]] || fail "no settings file $settings after closing"
log "settings file:"
sed 's/^/[e2e]     /' "$settings"
value() { sed -n '/^\[Settings\]/,/^\[/s/^'"$1"'=//p' "$settings" | tr -d '\r'; }
near() { (( $1 >= $2 - 15 && $1 <= $2 + 15 )); }   # within a pixel
for key in MainLeft MainTop MainWidth MainHeight; do
    v=$(value "$key")
    [[ $v =~ ^-?[0-9]+$ ]] || fail "[Settings] $key is \"$v\", not a whole number"
    declare "$key=$v"
done
near "$MainLeft" $((frame_x * 15)) || fail "MainLeft $MainLeft is not about $((frame_x * 15))"
near "$MainTop" $((frame_y * 15)) || fail "MainTop $MainTop is not about $((frame_y * 15))"
near "$MainWidth" $((frame_w * 15)) || fail "MainWidth $MainWidth is not about $((frame_w * 15))"
near "$MainHeight" $((frame_h * 15)) || fail "MainHeight $MainHeight is not about $((frame_h * 15))"
pass "placement MainLeft=$MainLeft MainTop=$MainTop MainWidth=$MainWidth MainHeight=$MainHeight"

log "all steps passed"
