#!/usr/bin/env bash
# The kelvarine program's tray icon in an XEmbed system tray (trayer), where
# the tray tells the program of clicks: a left click toggles the panel, a
# right click opens the tray menu.
#
#   tray_test.sh KELVARINE OUT_DIR
set -Eeuo pipefail

if [[ -z "${KV_IN_SESSION:-}" ]]; then
  KV_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

kelvarine=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
data=$work/data
# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

start_x_session 1280x800
trayer --edge top --align right --widthtype request --height 32 >"$out/trayer.log" 2>&1 &
pids+=($!)
wait_for 20 "the system tray" sh -c 'xwininfo -root -tree | grep -q "\"panel\": (\"panel\" \"trayer\")"'

# The tray's panel: empty it is 2 pixels wide, with the icon as wide as it.
tray_geometry() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ && !found { print $(NF - 1), $NF; found = 1 }'
}
icon_docked() { local size; size=$(tray_geometry) && [[ ${size%%x*} -gt 2 ]]; }

echo "case: no StatusNotifier host: the icon docks in the XEmbed tray"
start_program
wait_for 20 "the icon in the tray" has_file_text "$data/kelvarine.log" "tray: shown by an XEmbed system tray"
wait_for 20 "the icon in the tray's panel" icon_docked
read -r size at <<<"$(tray_geometry)"
width=${size%%x*}
height=${size#*x}
height=${height%%+*}
x=$(cut -d+ -f2 <<<"$at")
y=$(cut -d+ -f3 <<<"$at")

echo "case: a left click on the icon shows the panel"
viewable Kelvarine && fail "the panel is shown at start"
xdotool mousemove $((x + width / 2)) $((y + height / 2)) click 1
wait_for 20 "the panel after the left click" viewable Kelvarine

echo "case: a right click opens the tray menu, whose last item quits"
shown_windows() { xdotool search --onlyvisible --class kelvarine 2>/dev/null | wc -l; }
more_windows_than() { (($(shown_windows) > $1)); }
before=$(shown_windows)
xdotool click 3
wait_for 10 "the tray menu" more_windows_than "$before"
xdotool key Up Return
wait "$program" || fail "the program exited with $? after the menu's quit"
log_count_is "app.Run returned" 1 || fail "no clean end in the log"
echo "all tray cases passed"
