#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives the installed Tavren window on its own X server with real X input
# events (XTEST through xdotool), under the openbox window manager, as a person
# at the keyboard would: the test never activates, focuses or moves a window
# itself, so a window that does not take the keyboard focus fails it.
# Each stage is a test of its own, with its own X server and a program started
# afresh; the window has the keyboard focus at its start in every stage.
#   conversion: Space on the first 参照
#      opens the chooser, a path typed there fills the input field; after the
#      chooser the focus is back, Tab leads to the output field, a path is
#      typed, Space on 変換する converts, Return dismisses the box, the focus is
#      back (Space converts again), and the XML document on disk is compared
#      with the expected one;
#   panel: open and close the option panel by mouse and check the window's
#      width, then by Tab and Space from the input field, over the output field
#      to the panel button (the hidden tag fields are no stops);
#   about: open the About dialog from the keyboard, start the system
#      information tool from it and close it with Escape;
#   the main window's frame (at start and with the panel open and closed) and
#   the About dialog's offer closing, no maximize or resize, and the About
#   dialog no minimize either;
#   help_then_quit: open the help contents and check the collection the viewer
#      opens, click back into the window, then quit through ファイル(&A) >
#      終了する: No keeps the window with the focus, Yes ends the process, which
#      writes no window placement;
#   close_box: drag the window by its title bar, close it with the frame's
#      close box and check the four placement keys in the settings file.
# Every step waits for the window or box it needs, with a deadline, and checks
# which window holds the keyboard focus after each box.
#
# The installed tree is first copied to a folder of its own, so the program
# must find its help collection and registry file relative to where it lies;
# the copy's registry file names a stand-in system information tool, which
# the About dialog's button must start.
#
# Usage: window-e2e.sh PREFIX INPUT.csv EXPECTED.xml WORKDIR STAGE
set -euo pipefail

installed=$1
input_csv=$2
expected_xml=$3
work=$4
stage=$5
here=$(cd "$(dirname "$0")" && pwd)

case $stage in
conversion | panel | about | help_then_quit | close_box) ;;
*) echo "[e2e] FAIL: no stage \"$stage\"" >&2; exit 1 ;;
esac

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

source "$here/xwindows.sh"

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

window_gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! is_viewable "$1"; }
process_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
expect_focus() {
    local deadline=$((SECONDS + 10))
    until has_focus "$1"; do
        ((SECONDS < deadline)) ||
            fail "keyboard focus is not on $2 (window $1) but on $(xdotool getwindowfocus 2>/dev/null)"
        sleep 0.05
    done
    pass "keyboard focus on $2"
}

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

# click WINDOW X Y: a real mouse click at client-area coordinates of the main
# window, the area below the menu bar.
click() {
    local win=$1 x=$2 y=$3
    geometry "$win"
    local menubar=$((HEIGHT - client_height))
    local to_x=$((X + x)) to_y=$((Y + y + menubar))
    # xdotool's --sync waits for the pointer to move, which it does not when it
    # is there already: xdotool would give up only after 15 s.
    if [[ $(xdotool getmouselocation 2>/dev/null) == "x:$to_x y:$to_y "* ]]; then
        xdotool click 1
    else
        xdotool mousemove --sync "$to_x" "$to_y" click 1
    fi
}

# expect_frame_actions WINDOW WHAT [minimizable]: the actions the window
# manager offers for the window (_NET_WM_ALLOWED_ACTIONS, which it writes from
# the boxes and borders it gives the frame) hold closing, and neither
# maximizing nor resizing, nor minimizing unless "minimizable" is given: the
# main window, which openbox keeps in its Alt+Tab only as a dialog, whose
# minimize box openbox always offers (switcher-e2e.sh brings it back).
expect_frame_actions() {
    local actions action forbidden=(MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE)
    [[ ${3:-} == minimizable ]] && forbidden=(MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE)
    actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null) ||
        fail "cannot read the actions offered for $2 (window $1)"
    [[ $actions == *'= '* ]] || fail "the window manager offers no actions for $2: $actions"
    [[ $actions =~ _NET_WM_ACTION_CLOSE(,|$) ]] || fail "$2 cannot be closed from its frame: $actions"
    for action in "${forbidden[@]}"; do
        [[ ! $actions =~ _NET_WM_ACTION_$action(,|$) ]] ||
            fail "the frame of $2 offers _NET_WM_ACTION_$action: $actions"
    done
    pass "the frame of $2 offers closing, no ${forbidden[*]}"
}

start_tavren() {
    "$tavren" >>"$work/tavren.log" 2>&1 &
    app_pid=$!
    wait_for 30 "main window \"Tavren\"" window_named Tavren
    main=$found
    wait_for 10 "main window mapped" is_viewable "$main"
    log "tavren runs as process $app_pid, main window $main"
}

# Starts the program and checks that its window takes the keyboard focus.
start_with_focus() {
    start_tavren
    expect_focus "$main" "the main window at start"
}

# ---- X server and window manager -------------------------------------------------

source "$here/xvfb.sh"
start_xvfb "$work" 1280x1024x24 || fail "no X server for the window"
log "Xvfb on $DISPLAY"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_ready() { wmctrl -m >/dev/null 2>&1; }
wait_for 20 "window manager" wm_ready
log "window manager: $(wmctrl -m | sed -n 's/^Name: //p')"

# ---- a conversion through the window ----------------------------------------------

stage_conversion() {
    cp "$input_csv" "$work/data/sample.csv"
    csv=$work/data/sample.csv
    xml=$work/data/out.xml

    start_tavren
    shot started
    expect_focus "$main" "the main window at start"
    # The window icon is Tavren's own 32 x 32 image, the one installed for the menu.
    xprop -id "$main" -f _NET_WM_ICON 32c _NET_WM_ICON >"$work/window-icon.txt"
    icon_png=$prefix/share/icons/hicolor/32x32/apps/tavren.png
    python3 "$here/same-icon.py" "$work/window-icon.txt" "$icon_png" ||
        fail "the main window's icon is not $icon_png"
    pass "main window \"Tavren\" carries the installed 32 x 32 icon"
    xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
        fail "the main window does not ask to be kept off the task bar: $(xprop -id "$main" _NET_WM_STATE)"
    pass "main window is kept off the task bar"
    expect_frame_actions "$main" "the main window" minimizable

    # The focus starts on the first 参照 button: Space opens the CSV chooser, whose
    # name field takes the typed path.
    xdotool key space
    wait_for 15 "CSV chooser \"開く\"" window_named 開く "$main"
    chooser=$found
    expect_focus "$chooser" "the CSV chooser"
    xdotool type --delay 5 -- "$csv"
    shot path-in-chooser
    xdotool key Return
    wait_for 10 "CSV chooser to close" window_gone "$chooser"
    expect_focus "$main" "the main window after the chooser"

    # Still on the first 参照: the tab order runs over the second 参照, 変換する and
    # the input field to the output field, whose text (the derived path) Tab
    # selects, so typing replaces it. Back over the input field to 変換する.
    xdotool key --clearmodifiers Tab Tab Tab Tab
    xdotool type --delay 5 -- "$xml"
    xdotool key --clearmodifiers shift+Tab shift+Tab
    shot paths-typed
    xdotool key space
    wait_for 15 "completion box \"Tavren\"" window_named Tavren "$main"
    box=$found
    pass "completion box $box appeared after Space on 変換する"
    shot completion-box
    expect_focus "$box" "the completion box"
    xdotool key Return
    wait_for 10 "completion box to close" window_gone "$box"
    pass "completion box dismissed with Return"
    expect_focus "$main" "the main window after the completion box"

    [[ -f $xml ]] || fail "no document written at $xml"
    cmp -s "$expected_xml" "$xml" || fail "document $xml differs from $expected_xml"
    pass "document on disk equals the expected one"
    [[ ! -e $work/data/sample.xml ]] || fail "the derived output path was converted to, not the typed one"

    # The keys reach the window again: Space on 変換する converts a second time.
    rm -f "$xml"
    xdotool key space
    wait_for 15 "second completion box" window_named Tavren "$main"
    box=$found
    expect_focus "$box" "the second completion box"
    xdotool key Return
    wait_for 10 "second completion box to close" window_gone "$box"
    expect_focus "$main" "the main window after the second box"
    cmp -s "$expected_xml" "$xml" || fail "the second conversion did not write $xml"
    pass "a second Space on 変換する converted again"
}

# ---- option panel -------------------------------------------------------------------

stage_panel() {
    start_with_focus
    geometry "$main"
    start_x=$X start_y=$Y
    width_is "$main" "$client_closed" || fail "client width at start is $WIDTH, not about $client_closed"
    pass "client width with the panel closed: $WIDTH"

    click "$main" 208 148  # 拡張機能を開く→: 152,136, 113 x 25
    wait_for 10 "window widened to about $client_open px" width_is "$main" "$client_open"
    pass "client width with the panel open: $WIDTH"
    geometry "$main"
    ((X == start_x && Y == start_y)) || fail "window moved from $start_x,$start_y to $X,$Y when widened"
    shot panel-open
    expect_frame_actions "$main" "the main window with the panel open" minimizable

    click "$main" 208 148  # 拡張機能を閉じる←, the same button
    wait_for 10 "window narrowed to about $client_closed px" width_is "$main" "$client_closed"
    pass "client width with the panel closed again: $WIDTH"
    expect_frame_actions "$main" "the main window with the panel closed again" minimizable
    shot panel-closed
    # The clicks on the panel button left the focus in the main window.
    expect_focus "$main" "the main window after the panel clicks"

    # The keyboard never reaches a control out of sight: with the panel
    # closed, Tab from the input field leads over the output field to
    # 拡張機能を開く→, not into the tag fields beyond the window's edge, so
    # Space there opens the panel.
    click "$main" 100 50 # the input field: 16,40, 193 x 18
    xdotool key --clearmodifiers Tab Tab space
    wait_for 10 "window widened by Tab, Tab, Space from the input field" width_is "$main" "$client_open"
    pass "Tab from the output field reached 拡張機能を開く→ with the panel closed"
    xdotool key --clearmodifiers space
    wait_for 10 "window narrowed by Space on 拡張機能を閉じる←" width_is "$main" "$client_closed"
}

# ---- About dialog -------------------------------------------------------------------

stage_about() {
    start_with_focus
    xdotool key --clearmodifiers alt+h
    wait_for 10 "Help menu ﾍﾙﾌﾟ(&H) open" menu_open
    xdotool key Up Return   # バージョン情報 is the last item of ﾍﾙﾌﾟ(&H)
    wait_for 15 "About dialog \"$about_title\"" window_named "$about_title" "$main"
    about=$found
    pass "About dialog $about appeared"
    shot about
    expect_focus "$about" "the About dialog"
    expect_frame_actions "$about" "the About dialog"
    xdotool key --clearmodifiers alt+s   # ｼｽﾃﾑ情報(&S)...
    wait_for 15 "system information tool named in $prefix/share/tavren/tavren.reg" test -s "$sysinfo_marker"
    pass "ｼｽﾃﾑ情報 started the tool that the moved installation's registry file names"
    expect_focus "$about" "the About dialog after starting the tool"
    xdotool key Escape
    wait_for 10 "About dialog to close on Escape" window_gone "$about"
    pass "About dialog closed with Escape"
    expect_focus "$main" "the main window after the About dialog"
}

# ---- help contents (the installed collection, not the build tree's), then quit -------

stage_help_then_quit() {
    start_with_focus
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

    # Quit through the File menu: no placement.
    # The help viewer, another program, had the focus; the user clicks into the
    # main window (on the panel's background) to go on there.
    click "$main" 20 175
    expect_focus "$main" "the main window, clicked after the help viewer"
    open_quit_box() {
        xdotool key --clearmodifiers alt+a
        wait_for 10 "File menu ファイル(&A) open" menu_open
        xdotool key Return  # 終了する, the only item of ファイル(&A)
        wait_for 15 "quit box \"終了\"" window_named 終了 "$main"
        quitbox=$found
        pass "quit box $quitbox appeared"
        expect_focus "$quitbox" "the quit box"
    }
    open_quit_box
    shot quit-box
    xdotool key n           # いいえ(&N)
    wait_for 10 "quit box to close on No" window_gone "$quitbox"
    kill -0 "$app_pid" 2>/dev/null || fail "the process ended on No"
    pass "No keeps the process"
    expect_focus "$main" "the main window after No"
    open_quit_box
    xdotool key Return      # Yes is the default button
    wait_for 10 "the process to end after Yes" process_gone
    wait "$app_pid" 2>/dev/null && status=0 || status=$?
    pass "process ended after Yes (exit status $status)"
    app_pid=''
    if [[ -f $settings ]] && grep -q '^Main' "$settings"; then
        fail "the quit command wrote a placement: $(cat "$settings")"
    fi
    pass "no placement written by the quit command"
}

# ---- close box: placement written ---------------------------------------------------

stage_close_box() {
    # The toolkit's file dialog keeps its own state in QtProject.conf; a run that
    # opens no chooser must not write it.
    qt_dialog_state=$XDG_CONFIG_HOME/QtProject.conf
    rm -f "$qt_dialog_state"
    start_with_focus
    read -r fl fr ft fb < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
    [[ -n ${fb:-} ]] || fail "window manager gave the main window no frame extents"
    ((ft > 0)) || fail "the main window has no title bar, so no close box"
    # Drag the window by the middle of its title bar, 60 px to the right and 40 down.
    geometry "$main"
    moved_from_x=$X moved_from_y=$Y
    grab_x=$((X + WIDTH / 2)) grab_y=$((Y - ft / 2))
    xdotool mousemove --sync "$grab_x" "$grab_y" mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove --sync $((grab_x + 15 * step)) $((grab_y + 10 * step))
        sleep 0.05
    done
    xdotool mouseup 1
    window_moved() { geometry "$main"; ((X == moved_from_x + 60 && Y == moved_from_y + 40)); }
    wait_for 10 "window dragged from $moved_from_x,$moved_from_y by 60,40" window_moved
    pass "window dragged by its title bar to $X,$Y"
    frame_x=$((X - fl)) frame_y=$((Y - ft))
    frame_w=$((WIDTH + fl + fr)) frame_h=$((HEIGHT + ft + fb))
    log "frame at $frame_x,$frame_y size ${frame_w}x$frame_h (extents $fl $fr $ft $fb)"
    shot before-close

    # The close box is the rightmost button of openbox's title bar (layout NLIMC).
    xdotool mousemove --sync $((frame_x + frame_w - fl - 1 - ft / 2)) $((frame_y + ft / 2)) click 1
    wait_for 15 "the process to end after the close box" process_gone
    wait "$app_pid" 2>/dev/null && status=0 || status=$?
    app_pid=''
    pass "process ended after the close box (exit status $status)"
    [[ ! -e $qt_dialog_state ]] || fail "a run without a chooser wrote $qt_dialog_state"
    pass "a run without a chooser wrote no file dialog state"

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
}

"stage_$stage"
log "stage $stage passed"
