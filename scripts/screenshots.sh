#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the screenshots shown in the README: starts a virtual X server with a
# small window manager, runs the built tavren in a fresh home folder, and saves
# PNG files into docs/screenshots/. Builds nothing itself.
#
#   scripts/screenshots.sh [build-dir]     (default: build)
#
# Each shot is one function below; add further shots the same way and call
# them from main at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
theme=()
tavren="$build/bin/tavren"
out=docs/screenshots
if [[ ! -x $tavren ]]; then
  echo "screenshots: $tavren not found; build first (cmake --preset dev && cmake --build --preset dev)" >&2
  exit 1
fi
mkdir -p "$out"

# shellcheck source=scripts/xdisplay.sh
source scripts/xdisplay.sh

# Starts tavren with an empty home and configuration folder; sets $wid to
# its main window.
start_tavren() {
  mkdir -p "$work/home" "$work/config"
  env ${theme[@]+"${theme[@]}"} \
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" LANG=C.UTF-8 LANGUAGE=ja LC_MESSAGES=ja_JP.UTF-8 \
    QT_QPA_PLATFORM=xcb FONTCONFIG_FILE="$fonts_conf" "$tavren" >"$work/tavren.log" 2>&1 &
  tavren_pid=$!
  pids+=("$tavren_pid")
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tavren$' | head -n1)
  # The window takes the keyboard focus itself, as it does for a user.
  wait_for 50 has_focus "$wid"
}

has_focus() { [[ $(xdotool getwindowfocus) == "$1" ]]; }

# Saves window $1, frame and title bar included, as $2 once two captures in a
# row are identical, so that the window has finished painting.
shoot() {
  local window=$1 file=$2 previous="$work/previous.png" current="$work/current.png"
  rm -f "$previous"
  for _ in $(seq 1 50); do
    import -frame -window "$window" "$current"
    if [[ -f $previous ]] && compare -metric AE "$previous" "$current" null: 2>/dev/null; then
      cp "$current" "$file"
      echo "screenshots: wrote $file"
      return 0
    fi
    mv "$current" "$previous"
    sleep 0.1
  done
  echo "screenshots: $file never settled" >&2
  return 1
}

window_width() {
  xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'
}

width_differs() { [[ $(window_width "$1") != "$2" ]]; }

stop_tavren() {
  kill "$tavren_pid" 2>/dev/null || true
  wait "$tavren_pid" 2>/dev/null || true
}

# use_font NAME FOLDER [LEFT-OUT]: fontconfig for tavren restricted to the
# font files in FOLDER (without those matching LEFT-OUT), so that the shots
# show the window with that Japanese font alone; the shots' names end in
# $suffix.
use_font() {
  local reject=''
  [[ -n ${3:-} ]] && reject="<rejectfont><glob>$2/$3</glob></rejectfont>"
  fonts_conf="$work/fonts-$1.conf"
  cat >"$fonts_conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$2</dir>
  <cachedir>$work/fontcache-$1</cachedir>
  <selectfont>$reject</selectfont>
</fontconfig>
CONF
  suffix=$4
}

shot_main_closed() {
  shoot "$wid" "$out/main-closed$suffix.png"
}

# Opens the option panel from the keyboard: the focus starts on the first
# browse button, and the panel button is the sixth stop of the tab order (the
# panel's own controls are hidden while it is closed).
shot_main_open() {
  local closed_width
  closed_width=$(window_width "$wid")
  xdotool key --delay 50 Tab Tab Tab Tab Tab space
  wait_for 50 width_differs "$wid" "$closed_width"
  shoot "$wid" "$out/main-open$suffix.png"
}

# Qt Assistant on the built help collection, started as the Help menu's
# commands start it, with its own empty data folder for the cache copy of the
# collection and the fonts of use_font; sets $help_wid to its window.
start_assistant() {
  local assistant=/usr/lib/qt6/bin/assistant
  [[ -x $assistant ]] || assistant=$(command -v assistant)
  rm -rf "$work/data"
  mkdir -p "$work/home" "$work/config" "$work/data"
  FONTCONFIG_FILE="$fonts_conf" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LANG=C.UTF-8 LANGUAGE=ja LC_MESSAGES=ja_JP.UTF-8 \
    QT_QPA_PLATFORM=xcb "$assistant" -collectionFile "$build/share/tavren/help/tavren.qhc" "$@" \
    >"$work/assistant.log" 2>&1 &
  assistant_pid=$!
  pids+=("$assistant_pid")
  help_wid=$(timeout 20 xdotool search --sync --onlyvisible --classname '^assistant$' | head -n1)
  xdotool windowsize --sync "$help_wid" 900 640 windowmove --sync "$help_wid" 40 40
  xdotool windowactivate --sync "$help_wid"
}

stop_assistant() {
  kill "$assistant_pid" 2>/dev/null || true
  wait "$assistant_pid" 2>/dev/null || true
}

# "目次(C)": the contents page with the contents tree.
shot_help_contents() {
  start_assistant -showUrl qthelp://org.tavren.help/tavren/index.html -activate contents
  shoot "$help_wid" "$out/help-contents$suffix.png"
  stop_assistant
}

# "ﾄﾋﾟｯｸの検索(S)...": the keyword index, nothing typed and nothing chosen.
shot_help_index() {
  start_assistant -activate index
  shoot "$help_wid" "$out/help-index$suffix.png"
  stop_assistant
}

# "バージョン情報": the About dialog, opened from the Help menu with the keyboard
# (Alt+H, then Up wraps round to the menu's last item).
about_closed() { ! xdotool search --onlyvisible --name '^Tavren: ' >/dev/null; }

shot_about() {
  local about
  xdotool key --delay 150 alt+h Up Return
  about=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tavren: ' | head -n1)
  shoot "$about" "$out/about$suffix.png"
  wait_for 50 has_focus "$about"
  xdotool key Escape
  wait_for 50 about_closed
}

# The 設定(&O) menu opened from the keyboard, with the window under it: the
# part of the screen that holds both.
menu_shown() { xwininfo -root -children | grep -q '"tavren"' && [[ -n $(menu_window) ]]; }
menu_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^tavren$' 2>/dev/null); do
    if xwininfo -id "$id" | grep -q 'Override Redirect State: yes'; then
      echo "$id"
      return 0
    fi
  done
}
# Prints X Y WIDTH HEIGHT of window $1, without the frame that the window
# manager puts around it.
window_box() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}
shot_choices_menu() {
  local menu mx my mw mh x y w h right bottom
  xdotool key --delay 150 alt+o
  wait_for 50 menu_shown
  menu=$(menu_window)
  sleep 0.3
  read -r x y w h < <(window_box "$wid")
  read -r mx my mw mh < <(window_box "$menu")
  ((y -= 24)) # the title bar above the client area
  right=$(((x + w) > (mx + mw) ? x + w : mx + mw))
  bottom=$(((y + h + 24) > (my + mh) ? y + h + 24 : my + mh))
  import -window root -crop "$((right - x))x$((bottom - y))+$x+$y" +repage "$out/menu-choices$suffix.png"
  echo "screenshots: wrote $out/menu-choices$suffix.png"
  # The first Escape closes the menu, the second leaves the menu bar.
  xdotool key --delay 150 Escape Escape
}

# The completion box of a conversion with warnings: the paths typed into
# the two fields (Tab from the first browse button leads over the second and
# 変換する to the input field), then Space on 変換する.
box_shown() { [[ $(xdotool search --onlyvisible --name '^Tavren$' | wc -l) -ge 2 ]]; }
shot_completion_box() {
  local box
  printf 'a b,c\r\n"x,y",①\r\n' | iconv -f UTF-8 -t CP932 >"$work/warn.csv"
  rm -f "$work/warn.xml"
  xdotool key --delay 50 Tab Tab Tab
  xdotool type --delay 5 -- "$work/warn.csv"
  xdotool key --delay 50 Tab ctrl+a
  xdotool type --delay 5 -- "$work/warn.xml"
  xdotool key --delay 50 shift+Tab shift+Tab space
  wait_for 50 box_shown
  box=$(xdotool search --onlyvisible --name '^Tavren$' | grep -v "^$wid\$" | tail -n1)
  shoot "$box" "$out/completion-warnings$suffix.png"
  xdotool key Return
}

# The new shots, light and dark: the window's menu and its completion box.
shots_of_choices() {
  use_font "$@"
  local base=$suffix
  for look in light dark; do
    theme=()
    suffix=$base
    if [[ $look == dark ]]; then
      theme=(QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark)
      suffix=$base-dark
    fi
    start_tavren
    [[ $look == dark ]] && shoot "$wid" "$out/main-closed$suffix.png"
    shot_choices_menu
    shot_completion_box
    stop_tavren
  done
  theme=()
}

# The shots of the window, its About dialog and the help, with one font.
shots_with_font() {
  use_font "$@"
  start_tavren
  shot_main_closed
  shot_main_open
  shot_about
  stop_tavren
  shot_help_contents
  shot_help_index
}

main() {
  start_display
  # The window with IPA P Gothic (fonts-ipafont-gothic), then with Noto Sans
  # CJK JP (fonts-noto-cjk), each alone.
  shots_with_font ipa /usr/share/fonts/opentype/ipafont-gothic '' ''
  shots_with_font noto /usr/share/fonts/opentype/noto 'NotoSerif*' -noto
  shots_of_choices ipa /usr/share/fonts/opentype/ipafont-gothic '' ''
  shots_of_choices noto /usr/share/fonts/opentype/noto 'NotoSerif*' -noto
}
main
