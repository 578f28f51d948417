#!/usr/bin/env bash
# The kelvarine program on the displays people have: HiDPI set by GDK_SCALE
# or by Xft.dpi, and two monitors on one screen. The panel and the toast must
# land where they do at 96 dpi, in device pixels, and the page must fit its
# window.
#
#   display_test.sh KELVARINE ENTRY_APP OUT_DIR
set -Eeuo pipefail

if [[ -z "${KV_IN_SESSION:-}" ]]; then
  KV_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

kelvarine=$1
entry_app=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
data=$work/data
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

start_x_session 2560x1600

geometry_is() {
  local now
  now=$(geometry_of "$1") || return 1
  echo "$now" >"$out/geometry.txt"
  [[ $now == "$2" ]]
}
pinned() { xprop -id "$(window_id Kelvarine)" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
unpinned() { ! pinned; }

# Starts the program and waits for its panel shortcut.
start_with_shortcut() {
  local registered
  registered=$(($(log_count "hotkey: registered open_panel=") + 1))
  start_program
  wait_for 20 "the panel shortcut" log_count_is "hotkey: registered open_panel=" "$registered"
}

# Opens the panel at the pointer and waits for its page.
open_panel_at() {
  xdotool mousemove "$1" "$2"
  xdotool key alt+c
  wait_for 20 "the panel" viewable Kelvarine
  wait_for 30 "the panel page to paint" painted Kelvarine
}

# The page laid out at twice its size: the pin button, right of the search
# box in the panel's header (CSS pixel 335, 26), is at twice that in the
# window. A page zoomed twice over puts something else there, or nothing.
pin_through_the_page() {
  local x y w h
  read -r x y w h <<<"$(geometry_of Kelvarine)"
  xdotool mousemove $((x + 2 * 335)) $((y + 2 * 26)) click 1
  wait_for 10 "the pin button to pin the panel" pinned
  import -window "$(window_id Kelvarine)" "$out/panel-$1.png"
  xdotool click 1
  wait_for 10 "the pin button to unpin the panel" unpinned
}

echo "case: GDK_SCALE=2: the panel is 720x1200 device pixels at the pointer, kept inside the screen"
GDK_SCALE=2 start_with_shortcut
open_panel_at 1400 900
wait_for 10 "the panel at the pointer" geometry_is Kelvarine "1400 400 720 1200"
pin_through_the_page gdk-scale
stop_program
set_setting queue_enabled true

echo "case: Xft.dpi 192: the same panel, and the toast 88 pixels high in the bottom-right corner"
echo "Xft.dpi: 192" | xrdb -merge
start_with_shortcut
open_panel_at 100 100
wait_for 10 "the panel at the pointer" geometry_is Kelvarine "100 100 720 1200"
pin_through_the_page xft-dpi
# The program's own window in front is no application a copy comes from.
xdotool key Escape
wait_for 10 "the panel to hide" hidden Kelvarine
# A copy enters the queue and shows the toast: 16 DIPs from the work area's
# right and bottom edges, 44 high.
printf '%s' "queued at 192 dpi" | xclip -selection clipboard -loops 1 &
pids+=($!)
wait_for 20 "the toast" viewable KelvarineEnqueueHUD
read -r tx ty tw th <<<"$(geometry_of KelvarineEnqueueHUD)"
echo "toast $tx $ty $tw $th" >"$out/toast-geometry.txt"
((th == 88 && ty == 1600 - 32 - 88 && tx + tw == 2560 - 32 && tw >= 400 && tw <= 840)) ||
  fail "the toast at $tx,$ty ${tw}x$th"
import -window "$(window_id KelvarineEnqueueHUD)" "$out/toast-xft-dpi.png"
stop_program

echo "case: two monitors, a panel along the top of the right one: the panel opens inside the pointer's monitor"
echo "Xft.dpi: 96" | xrdb -merge
set_setting queue_enabled false
xrandr --setmonitor kv-left 1280/340x1600/420+0+0 screen >/dev/null
xrandr --setmonitor kv-right 1280/340x1600/420+1280+0 none >/dev/null
mkfifo "$work/entry.in"
exec 8<>"$work/entry.in"
"$entry_app" kv-dock <&8 >"$work/entry.out" 2>"$out/entry.log" &
pids+=($!)
wait_for 20 "the dock window" has_file_text "$work/entry.out" "^window "
dock=$(awk '/^window / {print $2; exit}' "$work/entry.out")
xprop -id "$dock" -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL "0,0,60,0,0,0,0,0,1280,2559,0,0"
start_with_shortcut
# Right monitor, at its top: below the panel's reservation.
open_panel_at 1300 10
wait_for 10 "the panel under the right monitor's panel" geometry_is Kelvarine "1300 60 360 600"
xdotool windowactivate --sync "$dock"
wait_for 10 "the panel to hide" hidden Kelvarine
# Left monitor, at its top and right edge: nothing reserved there, and the
# panel stays off the right monitor.
open_panel_at 1200 10
wait_for 10 "the panel inside the left monitor" geometry_is Kelvarine "920 10 360 600"
stop_program

echo "all display cases passed; screenshots in $out"
