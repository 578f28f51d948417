# Shared by the program's end-to-end scripts (sourced): waiting on state,
# failing with what a failure needs, the X server and window manager, and
# looks at the program's windows and log. The script sets out, work and data
# before sourcing this.

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The work directory goes with the run: what a failure needs is kept in OUT_DIR.
fail() {
  trap - ERR
  echo "FAIL: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$out/failure.png" 2>/dev/null
  for kept in "$data/kelvarine.log" "$work/entry.out" "$work/watcher.out"; do
    [[ -f $kept ]] && cp "$kept" "$out/"
  done
  [[ -f $data/kelvarine.log ]] && { echo "--- kelvarine.log" >&2; tail -n 30 "$data/kelvarine.log" >&2; }
  [[ -f $work/entry.out ]] && { echo "--- the entry application" >&2; tail -n 5 "$work/entry.out" >&2; }
  exit 1
}
# Any other failing command, in a function too (set -E), says where it failed
# instead of ending the run silently.
trap 'fail "line $LINENO: $BASH_COMMAND exited with $?"' ERR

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

# The X server with one screen of this size (WIDTHxHEIGHT) and the window manager.
start_x_session() {
  Xvfb -displayfd 5 -screen 0 "$1x24" -noreset -nolisten tcp 5>"$work/display" 2>"$out/xvfb.log" &
  pids+=($!)
  wait_for 20 "Xvfb" test -s "$work/display"
  export DISPLAY=:$(head -n1 "$work/display")
  openbox >"$out/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 20 "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# The id of the program's window with this exact title, if any: the largest
# of that name, not GTK's small client leader (10x10, at any scale).
# The walk of the tree fails when a window goes away midway: it walks again.
window_id() {
  local tree attempts=0
  until tree=$(xwininfo -root -tree 2>/dev/null); do
    ((++attempts < 20)) || return 1
  done
  grep -F "\"$1\": (" <<<"$tree" | awk '{
    if (match($0, /[0-9]+x[0-9]+\+/)) {
      split(substr($0, RSTART, RLENGTH - 1), size, "x")
      if (size[1] * size[2] > best) { best = size[1] * size[2]; id = $1 }
    }
  } END { if (id != "") print id }'
}
map_state_is() {
  local id
  id=$(window_id "$1")
  [[ -n $id ]] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: $2"
}
viewable() { map_state_is "$1" IsViewable; }
# Not merely "not viewable": a failed look would pass for a hidden window.
hidden() { map_state_is "$1" IsUnMapped; }
# Keys go to the active window, which the window manager may change late.
active() { [[ $(xdotool getactivewindow 2>/dev/null) == $(($(window_id "$1"))) ]]; }
# A window whose page has drawn: far more colours than an empty background.
painted() {
  local id colours
  id=$(window_id "$1")
  [[ -n $id ]] || return 1
  colours=$(import -window "$id" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null) || return 1
  ((colours > 64))
}
# "X Y WIDTH HEIGHT" of the window with this title, as the X server has it.
geometry_of() {
  local info
  info=$(xwininfo -id "$(window_id "$1")") || return 1
  awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2}
       END {print x, y, w, h}' <<<"$info"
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

# Ends the program as a desktop session does and waits for a clean end.
stop_program() {
  local ends
  ends=$(($(log_count "app.Run returned") + 1))
  kill -TERM "$program"
  wait "$program" || fail "the program exited with $? after SIGTERM"
  log_count_is "app.Run returned" "$ends" || fail "no clean end after SIGTERM"
}

# Sets a setting in the database while the program is down.
set_setting() {
  python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO settings(key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
           (sys.argv[2], sys.argv[3]))
db.commit()
' "$data/clips.db" "$1" "$2"
}
