#!/usr/bin/env bash
# End-to-end tests of the kelvarine program on a private X server (Xvfb +
# openbox) and session bus, driven from outside as a user would: the tray menu
# through D-Bus (a stand-in tray host), a second start, signals. Screenshots go
# to OUT_DIR. Every wait is on state, with a bound.
#
#   program_test.sh KELVARINE SNI_WATCHER OUT_DIR
set -euo pipefail

if [[ -z "${KV_IN_SESSION:-}" ]]; then
  KV_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

kelvarine=$1
watcher=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
data=$work/data
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -f $data/kelvarine.log ]] && { echo "--- kelvarine.log" >&2; tail -n 30 "$data/kelvarine.log" >&2; }
  exit 1
}

# Polls a command until it succeeds; fails after `seconds`.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.05
  done
}

has_file_text() { [[ -s $1 ]] && grep -q -- "$2" "$1"; }
log_has() { has_file_text "$data/kelvarine.log" "$1"; }

# The X server and the window manager.
Xvfb -displayfd 5 -screen 0 1280x800x24 -noreset -nolisten tcp 5>"$work/display" 2>"$out/xvfb.log" &
pids+=($!)
wait_for 20 "Xvfb" test -s "$work/display"
export DISPLAY=:$(head -n1 "$work/display")
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
"$watcher" >"$work/watcher.out" 2>"$out/watcher.log" &
pids+=($!)
wait_for 10 "the tray host" has_file_text "$work/watcher.out" watching

# The id of the program's window with this exact title, if any (not GTK's 10x10 client leader).
window_id() { xwininfo -root -tree | grep -F "\"$1\": (" | grep -v ' 10x10+' | awk 'NR == 1 { print $1 }'; }
viewable() {
  local id
  id=$(window_id "$1")
  [[ -n $id ]] && xwininfo -id "$id" | grep -q "Map State: IsViewable"
}
# A window whose page has drawn: far more colours than an empty background.
painted() {
  local id colours
  id=$(window_id "$1")
  [[ -n $id ]] || return 1
  colours=$(import -window "$id" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null) || return 1
  ((colours > 64))
}

start_program() {
  "$kelvarine" --data-dir "$data" >>"$out/kelvarine.out" 2>&1 &
  program=$!
  pids+=($program)
  wait_for 60 "the program to start" log_has "Kelvarine started"
}

# Clicks the tray menu item with this label through the item's D-Bus menu.
click_tray_item() {
  local label=$1 item service path menu layout id
  item=$(tail -n1 "$work/watcher.out")
  service=$(awk '{print $2}' <<<"$item")
  path=$(awk '{print $3}' <<<"$item")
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
  gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.Event \
    "$id" clicked '<int32 0>' 0 >/dev/null
}

settings_title="Kelvarine 设置"

echo "case: start; the tray item registers with the tray host"
start_program
wait_for 20 "the tray item" has_file_text "$work/watcher.out" registered
[[ -n $(window_id Kelvarine) ]] || fail "no panel window"
viewable Kelvarine && fail "the panel is shown at start"

echo "case: the tray's settings item shows the settings page"
click_tray_item "设置…"
wait_for 20 "the settings window" viewable "$settings_title"
wait_for 30 "the settings page to paint" painted "$settings_title"
import -window "$(window_id "$settings_title")" "$out/settings.png"

echo "case: the tray's quit item ends the program cleanly"
click_tray_item "退出"
wait "$program" || fail "the program exited with $? after the tray's quit"
log_has "app.Run returned" || fail "no clean end in the log"

echo "case: a second start asks the running program for its settings and exits 0"
start_program
viewable "$settings_title" && fail "settings shown before the second start"
second=0
timeout 30 "$kelvarine" --data-dir "$data" >"$out/second.out" 2>&1 || second=$?
((second == 0)) || fail "the second start exited with $second"
wait_for 20 "the settings window after the second start" viewable "$settings_title"
kill -0 "$program" || fail "the first program ended"

echo "case: SIGTERM quits cleanly and frees the data directory"
kill -TERM "$program"
wait "$program" || fail "the program exited with $? after SIGTERM"
[[ ! -e $data/kelvarine.sock ]] || fail "the instance socket is left behind"
grep -c "app.Run returned" "$data/kelvarine.log" | grep -qx 2 || fail "no clean end after SIGTERM"

cp "$data/kelvarine.log" "$out/kelvarine.log"
echo "all program cases passed; screenshots in $out"
