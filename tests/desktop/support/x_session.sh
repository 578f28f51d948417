# Sourced by the desktop test scripts: failure reporting, bounded waits and a
# private X server with a window manager. The script sets `out` (kept after
# the run) and `work` (removed) and may add files to `kept_files` before
# calling start_x_session.
#
#   source x_session.sh; start_x_session; ...; wait_for 10 "what" test -s file

pids=()
kept_files=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The work directory goes with the run: what a failure needs is kept in $out.
fail() {
  trap - ERR
  echo "FAIL: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$out/failure.png" 2>/dev/null
  for kept in "${kept_files[@]}"; do
    [[ -f $kept ]] || continue
    cp "$kept" "$out/"
    echo "--- $(basename "$kept")" >&2
    tail -n 30 "$kept" >&2
  done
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

# Xvfb and openbox; DISPLAY is set for the rest of the script.
start_x_session() {
  Xvfb -displayfd 5 -screen 0 1280x800x24 -noreset -nolisten tcp 5>"$work/display" 2>"$out/xvfb.log" &
  pids+=($!)
  wait_for 20 "Xvfb" test -s "$work/display"
  export DISPLAY=:$(head -n1 "$work/display")
  openbox >"$out/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 20 "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# The id of the program's window with this exact title, if any (not GTK's 10x10 client leader).
# The walk of the tree fails when a window goes away midway: it walks again.
window_id() {
  local tree attempts=0
  until tree=$(xwininfo -root -tree 2>/dev/null); do
    ((++attempts < 20)) || return 1
  done
  grep -F "\"$1\": (" <<<"$tree" | grep -v ' 10x10+' | awk 'NR == 1 { print $1 }'
}
map_state_is() {
  local id
  id=$(window_id "$1")
  [[ -n $id ]] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: $2"
}
# Keys go to the active window, which the window manager may change late.
active() { [[ $(xdotool getactivewindow 2>/dev/null) == $(($(window_id "$1"))) ]]; }
