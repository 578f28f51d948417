#!/usr/bin/env bash
# The portable zip built by scripts/package-windows, unpacked and run under
# Wine: the "portable" marker it ships keeps the database and the log in
# data\ beside the exe, nothing goes to the per-user data directory, and no
# launch-at-login value is written while launch at login is off.
#   portable.sh WINE_RUN BUILD_DIR TRAY_COMMAND_EXE
# Needs DISPLAY (the tray lives in Wine's desktop) and sqlite3.
set -euo pipefail
wine_run=$1 build=$2 tray_command=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=$(mktemp -d)
pid= log=
cleanup() {
  [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT
fail() {
  echo "portable: $*" >&2
  [[ -n $log && -f $log ]] && sed 's/^/  log: /' "$log" >&2
  exit 1
}

made=$("$root/scripts/package-windows" "$build" "$out" 2>"$out/package.log") || { cat "$out/package.log" >&2; fail "packaging failed"; }
zip=${made##*$'\n'}
app=$out/app
mkdir -p "$app"
(cd "$app" && cmake -E tar xf "$zip")
for f in kelvarine.exe WebView2Loader.dll portable; do [[ -f $app/$f ]] || fail "$f is not in the zip"; done
data=$app/data
log=$data/kelvarine.log

wine_path() { WINE_TIMEOUT=30 "$wine_run" winepath -u "$1" | tr -d '\r'; }
reg_has() { WINE_TIMEOUT=30 "$wine_run" reg query "$@" >/dev/null 2>&1; }
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
per_user=$(wine_path 'C:\users\'"$(whoami)"'\AppData\Local')/Kelvarine
rm -rf "$per_user"
WINE_TIMEOUT=30 "$wine_run" reg delete "$run_key" /v kelvarine.exe /f >/dev/null 2>&1 || true

WINE_TIMEOUT=120 "$wine_run" "$app/kelvarine.exe" &
pid=$!
for _ in $(seq 600); do
  grep -q 'Kelvarine started' "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
  sleep 0.1
done
grep -q 'Kelvarine started' "$log" 2>/dev/null || fail "no start in data\\kelvarine.log beside the exe"
[[ -f $data/clips.db ]] || fail "no database in data\\ beside the exe"

WINE_TIMEOUT=30 "$wine_run" "$tray_command" 2 || fail "no tray window to send the quit to"
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pid" || fail "the program ended with status $?"
pid=

[[ $(sqlite3 "$data/clips.db" 'PRAGMA integrity_check') == ok ]] || fail "the database is damaged"
[[ ! -e $per_user ]] || fail "the per-user data directory was made: $(ls -A "$per_user")"
! reg_has "$run_key" /v kelvarine.exe || fail "a launch-at-login value was written"
! reg_has 'HKCU\Software\Kelvarine' || fail "a registry key of its own was written"
echo "portable: 1 passed, 0 failed"
