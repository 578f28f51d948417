#!/usr/bin/env bash
# End-to-end tests of the kelvarine program on a private X server (Xvfb +
# openbox) and session bus, driven from outside as a user would: the tray menu
# through D-Bus (a stand-in tray host), a second start, signals. Screenshots go
# to OUT_DIR. Every wait is on state, with a bound.
#
#   program_test.sh KELVARINE SNI_WATCHER ENTRY_APP OUT_DIR
set -Eeuo pipefail

if [[ -z "${KV_IN_SESSION:-}" ]]; then
  KV_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

kelvarine=$1
watcher=$2
entry_app=$3
out=$4
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
data=$work/data
source "$(dirname "$0")/../support/x_session.sh"
kept_files=("$data/kelvarine.log" "$work/entry.out" "$work/watcher.out")
start_x_session
"$watcher" >"$work/watcher.out" 2>"$out/watcher.log" &
pids+=($!)
wait_for 10 "the tray host" has_file_text "$work/watcher.out" watching

viewable() { map_state_is "$1" IsViewable; }
# Not merely "not viewable": a failed look would pass for a hidden window.
hidden() { map_state_is "$1" IsUnMapped; }
# A window whose page has drawn: far more colours than an empty background.
painted() {
  local id colours
  id=$(window_id "$1")
  [[ -n $id ]] || return 1
  colours=$(import -window "$id" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null) || return 1
  ((colours > 64))
}

log_count() { grep -c -- "$1" "$data/kelvarine.log" 2>/dev/null || true; }
log_count_is() { [[ $(log_count "$1") == "$2" ]]; }

# Starts the program on the data directory and waits for this start's line.
start_program() {
  local starts
  starts=$(($(log_count "Kelvarine started") + 1))
  "$kelvarine" --data-dir "$data" >>"$out/kelvarine.out" 2>&1 &
  program=$!
  pids+=($program)
  wait_for 60 "the program to start" log_count_is "Kelvarine started" "$starts"
}

# The latest tray item's bus name and object path.
tray_item() { tail -n1 "$work/watcher.out" | awk '{print $2, $3}'; }

# Clicks the tray menu item with this label through the item's D-Bus menu.
click_tray_item() {
  local label=$1 service path menu layout id
  read -r service path <<<"$(tray_item)"
  menu=$(gdbus call --session --dest "$service" --object-path "$path" --method org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem Menu | sed -E "s/.*objectpath '([^']*)'.*/\1/")
  layout=$(gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout 0 -- -1 '@as []')
  id=$(python3 -c '
import re, sys
layout, label = sys.argv[1], sys.argv[2]
for m in re.finditer(r"\((\d+), \{([^{}]*)\}", layout):
    if re.search(r"\x27label\x27: <\x27" + re.escape(label) + r"\x27>", m.group(2)):
        print(m.group(1)); break
' "$layout" "$label")
  [[ -n $id ]] || fail "no tray menu item \"$label\" in: $layout"
  # Sent as a tray host does, expecting no reply: the quit item ends the
  # program before it answers, and what a click does is checked by its effect.
  dbus-send --session --type=method_call --dest="$service" "$menu" com.canonical.dbusmenu.Event \
    "int32:$id" string:clicked variant:int32:0 uint32:0
}

settings_title="Kelvarine 设置"

echo "case: start; the tray item registers with the tray host"
start_program
wait_for 20 "the tray item" has_file_text "$work/watcher.out" registered
[[ -n $(window_id Kelvarine) ]] || fail "no panel window"
viewable Kelvarine && fail "the panel is shown at start"

echo "case: three texts copied by another client are in the history, newest first"
# Each copy is held by its own xclip until the next copy takes the selection.
history() {
  python3 -c '
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
print("|".join(row[0] for row in db.execute("SELECT content FROM clips ORDER BY id DESC")))
' "$data/clips.db" 2>/dev/null
}
history_is() { [[ $(history) == "$1" ]]; }
history_has() { history | grep -qF -- "$1"; }
for text in "first copy" "第二 copy" "third copy"; do
  printf '%s' "$text" | xclip -selection clipboard -loops 1 &
  pids+=($!)
  wait_for 10 "\"$text\" in the history" history_has "$text"
done
wait_for 10 "three entries in order" history_is "third copy|第二 copy|first copy"

# The panel's top-left corner goes on the pointer, pulled back into the work
# area so that the whole panel shows.
panel_placed_at() {
  local pointer_x=$1 pointer_y=$2 geometry x y width height area
  geometry=$(xwininfo -id "$(window_id Kelvarine)")
  echo "$geometry" >"$out/panel-geometry.txt"
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  read -r -a area <<<"$(xprop -root -notype _NET_WORKAREA | sed -E 's/.*= //; s/,//g')"
  local want_x=$((pointer_x < area[0] + area[2] - width ? pointer_x : area[0] + area[2] - width))
  local want_y=$((pointer_y < area[1] + area[3] - height ? pointer_y : area[1] + area[3] - height))
  ((x == want_x && y == want_y))
}

echo "case: the panel chord shows the panel over the application in front, at the pointer"
# Its commands come on stdin, which must stay open: a FIFO this script holds.
mkfifo "$work/entry.in"
exec 8<>"$work/entry.in"
"$entry_app" kv-entry <&8 >"$work/entry.out" 2>"$out/entry.log" &
pids+=($!)
wait_for 20 "the entry application" has_file_text "$work/entry.out" "^window "
entry=$(awk '/^window / {print $2; exit}' "$work/entry.out")
xdotool windowactivate --sync "$entry"
xdotool mousemove 700 420
xdotool key alt+c
wait_for 20 "the panel" viewable Kelvarine
wait_for 30 "the panel page to paint" painted Kelvarine
wait_for 10 "the panel at the pointer" panel_placed_at 700 420
import -window "$(window_id Kelvarine)" "$out/panel.png"
# Only a panel that had the focus can lose it to the application.
wait_for 10 "the panel to have the keyboard" active Kelvarine

xdotool windowactivate --sync "$entry"
wait_for 10 "the panel to hide when the application takes the focus" hidden Kelvarine

echo "case: shown again, the panel goes to the pointer's new place, kept on the screen"
xdotool mousemove 1200 100
xdotool key alt+c
wait_for 20 "the panel" viewable Kelvarine
wait_for 10 "the panel at the pointer, inside the screen" panel_placed_at 1200 100
wait_for 30 "the panel page to paint" painted Kelvarine

echo "case: a search and Enter paste the match into the application that had the focus"
# The band of the list's third row: drawn before the search, empty once the
# search leaves one row. A change of the list alone may be the show's own
# redraw, and Enter then pastes the top row.
third_row_colours() {
  import -window "$(window_id Kelvarine)" -crop 360x40+0+160 +repage png:- 2>/dev/null | identify -format '%k' - 2>/dev/null
}
third_row_drawn() { local colours; colours=$(third_row_colours) && ((colours > 16)); }
only_first_row() { [[ $(third_row_colours) == 1 ]]; }
xdotool mousemove 5 795
wait_for 10 "the panel to have the keyboard" active Kelvarine
wait_for 10 "the list's rows" third_row_drawn
xdotool type --delay 20 "first"
wait_for 10 "the list to show the search's one match" only_first_row
import -window "$(window_id Kelvarine)" "$out/panel-search.png"
entry_has() { grep -qxF -- "text $1" "$work/entry.out"; }
xdotool key Return
wait_for 20 "the text in the entry" entry_has "first copy"
wait_for 10 "the panel to hide after the paste" hidden Kelvarine

echo "case: the tray's settings item shows the settings page"
click_tray_item "设置…"
wait_for 20 "the settings window" viewable "$settings_title"
wait_for 30 "the settings page to paint" painted "$settings_title"
import -window "$(window_id "$settings_title")" "$out/settings.png"

echo "case: the tray's quit item ends the program cleanly"
click_tray_item "退出"
wait "$program" || fail "the program exited with $? after the tray's quit"
log_count_is "app.Run returned" 1 || fail "no clean end in the log"

# Queue mode is read at start: switched on while the program is down.
python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO settings(key, value) VALUES (\"queue_enabled\", \"true\") ON CONFLICT(key) DO UPDATE SET value = excluded.value")
db.commit()
' "$data/clips.db"

echo "case: a second start asks the running program for its settings and exits 0"
start_program
viewable "$settings_title" && fail "settings shown before the second start"
second=0
timeout 30 "$kelvarine" --data-dir "$data" >"$out/second.out" 2>&1 || second=$?
((second == 0)) || fail "the second start exited with $second"
wait_for 20 "the settings window after the second start" viewable "$settings_title"
kill -0 "$program" || fail "the first program ended"

echo "case: queue mode: two copies, then Control+V twice pastes both in order"
queue_length_is() { log_count_is "queue: clipboard synced to item id=[0-9]* ($1 in queue)" "$2"; }
# The queue puts its head back on the clipboard after each copy: the next
# copy waits for that, as a user's would come later.
queued=0
for text in "queued one" "queued two"; do
  printf '%s' "$text" | xclip -selection clipboard -loops 1 &
  pids+=($!)
  wait_for 10 "\"$text\" in the history" history_has "$text"
  queued=$((queued + 1))
  wait_for 10 "$queued entries in the queue" queue_length_is "$queued" 1
done
echo clear >&8
wait_for 10 "the entry cleared" has_file_text "$work/entry.out" "^cleared"
xdotool windowactivate --sync "$entry"
xdotool key ctrl+v
wait_for 10 "the first queued text pasted" entry_has "queued one"
# A Control+V while the paste is still landing is an ordinary paste: press
# the second once the next entry is on the clipboard.
wait_for 10 "the second entry on the clipboard" queue_length_is 1 2
xdotool key ctrl+v
wait_for 10 "both queued texts pasted in order" entry_has "queued onequeued two"
wait_for 10 "queue mode off once drained" has_file_text "$data/kelvarine.log" "queue: removed pasted item id=[0-9]*, remaining 0"

echo "case: SIGTERM quits cleanly and frees the data directory"
kill -TERM "$program"
wait "$program" || fail "the program exited with $? after SIGTERM"
[[ ! -e $data/kelvarine.sock ]] || fail "the instance socket is left behind"
log_count_is "app.Run returned" 2 || fail "no clean end after SIGTERM"

cp "$data/kelvarine.log" "$out/kelvarine.log"
echo "all program cases passed; screenshots in $out"
