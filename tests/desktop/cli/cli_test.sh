#!/usr/bin/env bash
# The command line against a running kelvarine on a private X server (Xvfb +
# openbox) and session bus, then without it. Every wait is on state, with a
# bound.
#
#   cli_test.sh KELVARINE ENTRY_APP OUT_DIR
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
# shellcheck source=../program/session.sh
source "$(dirname "$0")/../program/session.sh"
start_x_session 1280x800

# Runs a command of the command line: its stdout in $cmd_out, exit code in $cmd_code.
kv() {
  cmd_code=0
  cmd_out=$("$kelvarine" --data-dir "$data" "$@" 2>"$work/cmd.err") || cmd_code=$?
}
# A command that must succeed.
kv_ok() {
  kv "$@"
  ((cmd_code == 0)) || fail "kelvarine $* exited with $cmd_code: $(cat "$work/cmd.err")"
}
expect_code() {
  local want=$1
  shift
  kv "$@"
  ((cmd_code == want)) || fail "kelvarine $* exited with $cmd_code, not $want: $(cat "$work/cmd.err")"
}
# The value of a Python expression over `entries`, the parsed `list --json --reveal`.
entries() {
  kv_ok list --json --reveal --limit 1000
  python3 -c 'import json, sys; entries = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$cmd_out" "$1"
}

echo "case: the program starts; commands reach it"
"$kelvarine" --data-dir "$data" >"$out/kelvarine.out" 2>&1 &
program=$!
pids+=($program)
wait_for 60 "the program to start" has_file_text "$data/kelvarine.log" "Kelvarine started"
kv_ok status
grep -q "^running: yes$" <<<"$cmd_out" || fail "status: $cmd_out"

echo "case: add, then list --json shows it first"
kv_ok add "added from the command line"
added=$cmd_out
[[ $(entries 'entries[0]["id"], entries[0]["text"]') == "($added, 'added from the command line')" ]] ||
  fail "list after add: $(entries 'entries[:2]')"
printf 'piped\ntext' | "$kelvarine" --data-dir "$data" add - >/dev/null
[[ $(entries 'entries[0]["text"]') == $'piped\ntext' ]] || fail "add - did not store stdin"

echo "case: toggle shows the panel"
mkfifo "$work/entry.in"
exec 8<>"$work/entry.in"
"$entry_app" kv-entry <&8 >"$work/entry.out" 2>"$out/entry.log" &
pids+=($!)
wait_for 20 "the entry application" has_file_text "$work/entry.out" "^window "
entry=$(awk '/^window / {print $2; exit}' "$work/entry.out")
kv_ok toggle
wait_for 20 "the panel" map_state_is Kelvarine IsViewable
# Only a panel that had the focus can lose it to the application.
wait_for 10 "the panel to have the keyboard" active Kelvarine
xdotool windowactivate --sync "$entry"
wait_for 10 "the panel to hide" map_state_is Kelvarine IsUnMapped

echo "case: copy puts the entry on the clipboard and is not recorded again"
count=$(entries 'len(entries)')
kv_ok copy "$added"
wait_for 10 "the clipboard" sh -c "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = 'added from the command line' ]"
sleep 1  # a copy recorded again would be in by now
[[ $(entries 'len(entries)') == "$count" ]] || fail "the copy was recorded again"
[[ $(entries "[e['useCount'] for e in entries if e['id'] == $added][0]") == 1 ]] || fail "the use was not counted"

echo "case: paste types the entry into the focused application"
xdotool windowactivate --sync "$entry"
kv_ok paste "$added"
wait_for 20 "the text in the entry" grep -qxF "text added from the command line" "$work/entry.out"

echo "case: get prints a secret exactly; list masks it unless revealed"
secret="ghp_abcdefghijklmnopqrstuvwxyz0123456789"
kv_ok add "$secret"
secret_id=$cmd_out
kv_ok get "$secret_id"
[[ $cmd_out == "$secret" ]] || fail "get printed: $cmd_out"
kv_ok list --limit 1
[[ $cmd_out == "$secret_id"$'\t'S$'\t'* && $cmd_out != *"$secret"* ]] || fail "list shows the secret: $cmd_out"
kv_ok list --limit 1 --reveal
[[ $cmd_out == *"$secret"* ]] || fail "list --reveal masks: $cmd_out"

echo "case: an unknown id exits 2"
for command in get copy paste pin unpin delete; do
  expect_code 2 "$command" 999999
  grep -q "no entry with id 999999" "$work/cmd.err" || fail "$command: $(cat "$work/cmd.err")"
done

echo "case: export, clear, import restores the history"
before=$(entries '[e["text"] for e in entries]')
kv_ok export "$work/backup.json"
kv_ok clear --yes
[[ $(entries 'len(entries)') == 0 ]] || fail "clear left entries"
kv_ok import "$work/backup.json"
[[ $cmd_out == "imported "* ]] || fail "import printed: $cmd_out"
[[ $(entries '[e["text"] for e in entries]') == "$before" ]] || fail "the round trip changed the history"
printf '{"not": "an export"' >"$work/bad.json"
expect_code 4 import "$work/bad.json"

echo "case: a request over the size bound is refused and the program keeps answering"
python3 - "$data/kelvarine.sock" >"$work/oversize.out" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
try:
    s.sendall(b'{"v":1,"command":"add","args":{"text":"' + b"x" * (9 * 1024 * 1024))
except (BrokenPipeError, ConnectionResetError):
    pass
print(s.makefile("rb").readline().decode())
PY
grep -q '"status":4' "$work/oversize.out" || fail "oversize reply: $(head -c 200 "$work/oversize.out")"
grep -q "request over" "$work/oversize.out" || fail "oversize reply: $(head -c 200 "$work/oversize.out")"
kv_ok status
[[ $(entries 'any(len(e["text"]) > 1000000 for e in entries)') == False ]] || fail "the oversize text was stored"

echo "case: a client of another user is refused, even past the file modes"
if ((EUID == 0)) && command -v runuser >/dev/null; then
  chmod o+x "$work" "$data"
  chmod 666 "$data/kelvarine.sock"
  other=0
  runuser -u nobody -- "$kelvarine" --data-dir "$data" list >"$work/nobody.out" 2>&1 || other=$?
  chmod 700 "$work" "$data"
  chmod 600 "$data/kelvarine.sock"
  ((other == 4)) || fail "another user's list exited with $other: $(cat "$work/nobody.out")"
  wait_for 10 "the refusal in the log" has_file_text "$data/kelvarine.log" "control: refused a client of uid $(id -u nobody)"
  kv_ok status
else
  echo "  skipped: needs root and runuser"
fi

echo "case: quit ends the program cleanly"
kv_ok quit
wait "$program" || fail "the program exited with $? after quit"
[[ ! -e $data/kelvarine.sock ]] || fail "the socket is left behind"

echo "case: without the program, list reads the database and add exits 3"
kv_ok list
[[ $cmd_out == *"added from the command line"* ]] || fail "list without the program: $cmd_out"
kv_ok status
grep -q "^running: no$" <<<"$cmd_out" || fail "status: $cmd_out"
expect_code 3 add "not stored"
grep -qx "kelvarine: Kelvarine is not running" "$work/cmd.err" || fail "add said: $(cat "$work/cmd.err")"
expect_code 3 toggle

cp "$data/kelvarine.log" "$out/kelvarine.log"
echo "all command line cases passed"
