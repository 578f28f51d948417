#!/usr/bin/env bash
# The program's native life under Wine: it starts on a fresh data directory,
# registers its shortcuts, adds its tray icon, captures a text another
# program copies, answers a second start by signalling the first, and quits
# from the tray menu leaving an intact database with the copied text.
# Without TEST_RUNTIME_DLL (WebView2 cannot run under Wine) it says the
# web-view runtime is missing; with it, a copy of the program runs beside the
# WebView2 test runtime, makes its windows with their pages, and leaves no
# reference on the runtime's objects and no unimplemented call at its end.
#   smoke.sh WINE_RUN KELVARINE_EXE CLIPBOARD_WRITER_EXE TRAY_COMMAND_EXE [TEST_RUNTIME_DLL]
# Needs DISPLAY (the tray lives in Wine's desktop) and sqlite3.
set -euo pipefail
wine_run=$1 exe=$2 writer=$3 tray_command=$4 test_runtime=${5:-}
data=$(mktemp -d)
log=$data/kelvarine.log
report=$data/runtime-report.txt
if [[ -n $test_runtime ]]; then
  mkdir "$data/program"
  cp "$exe" "$data/program/kelvarine.exe"
  cp "$test_runtime" "$data/program/WebView2Loader.dll"
  exe=$data/program/kelvarine.exe
  export KV_WEBVIEW2_TEST_REPORT="Z:$report"
fi
pid=
cleanup() {
  [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
fail() {
  echo "smoke: $*" >&2
  [[ -f $log ]] && sed 's/^/  log: /' "$log" >&2
  exit 1
}
# Waits up to 60 s for a log line matching the pattern.
wait_log() {
  for _ in $(seq 600); do
    grep -qE "$1" "$log" 2>/dev/null && return 0
    [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null && fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "no log line matching: $1"
}
db_count() { sqlite3 "$data/clips.db" "SELECT count(*) FROM clips WHERE content = '$1'"; }

WINE_TIMEOUT=120 "$wine_run" "$exe" --data-dir "Z:$data" &
pid=$!

wait_log 'Kelvarine .* starting on '
# The runtime is looked for before the log opens; only its absence is logged.
[[ -n $test_runtime ]] || wait_log 'shell: WebView2 runtime not available'
wait_log 'shell: tray icon added'
wait_log 'Kelvarine started'
wait_log 'hotkey: registered '

text="smoke copy $$ $RANDOM"
WINE_TIMEOUT=30 "$wine_run" "$writer" "$text" || fail "the clipboard writer failed"
for _ in $(seq 600); do
  [[ $(db_count "$text" 2>/dev/null) == 1 ]] && break
  sleep 0.1
done
[[ $(db_count "$text") == 1 ]] || fail "the copied text is not in the database"

# A second start signals the first and ends at once, with success.
WINE_TIMEOUT=30 "$wine_run" "$exe" --data-dir "Z:$data" || fail "the second start failed"
wait_log 'single instance: started again'
kill -0 "$pid" 2>/dev/null || fail "the first program ended on the second start"

# The tray menu: settings, separator, quit.
WINE_TIMEOUT=30 "$wine_run" "$tray_command" 2 || fail "no tray window to send the quit to"
wait_ended=0
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || { wait_ended=1; break; }
  sleep 0.1
done
((wait_ended)) || fail "the program did not end after the tray's quit"
wait "$pid" || fail "the program ended with status $?"
pid=
grep -q 'Kelvarine: app.Run returned' "$log" || fail "no clean end in the log"
if [[ -n $test_runtime ]]; then
  [[ -f $report ]] || fail "the test runtime left no report"
  grep -q '^references 0$' "$report" || fail "references left on the runtime's objects: $(cat "$report")"
  ! grep -q '^fault ' "$report" || fail "the runtime saw faults: $(grep '^fault ' "$report")"
  ! grep -qE 'runtime not available|web view creation failed|WebView2 environment failed' "$log" || fail "a page was not made"
fi
[[ $(sqlite3 "$data/clips.db" 'PRAGMA integrity_check') == ok ]] || fail "the database is damaged"
[[ $(db_count "$text") == 1 ]] || fail "the copied text is gone after the quit"
echo "smoke: 1 passed, 0 failed"
