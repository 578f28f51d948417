#!/usr/bin/env bash
# The installer built by scripts/package-windows, silently installed and
# uninstalled under Wine: files, Start-menu shortcut and uninstall entry
# appear; the uninstaller removes them, the launch-at-login value and, with
# /REMOVEDATA, the data directory.
#   installer.sh WINE_RUN BUILD_DIR
set -euo pipefail
wine_run=$1 build=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "installer: $*" >&2; exit 1; }

made=$("$root/scripts/package-windows" "$build" "$out" 2>"$out/package.log") || { cat "$out/package.log" >&2; fail "packaging failed"; }
setup=${made%%$'\n'*}
[[ -f $setup ]] || fail "no installer built"

wine_path() { WINE_TIMEOUT=30 "$wine_run" winepath -u "$1" | tr -d '\r'; }
reg_has() { WINE_TIMEOUT=30 "$wine_run" reg query "$1" /v "$2" >/dev/null 2>&1; }
# Waits up to 60 s for the test to hold (the uninstaller runs from a copy).
eventually() {
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvarine'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

local_appdata=$(wine_path 'C:\users\'"$(whoami)"'\AppData\Local')
programs=$local_appdata/Programs/Kelvarine
data=$local_appdata/Kelvarine
shortcut=$(wine_path 'C:\users\'"$(whoami)"'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs')/Kelvarine.lnk
rm -rf "$programs"

WINE_TIMEOUT=120 "$wine_run" "$setup" /S || fail "the installer failed"
eventually test -f "$programs/uninstall.exe" || fail "nothing installed in $programs"
for f in kelvarine.exe WebView2Loader.dll; do [[ -f $programs/$f ]] || fail "$f not installed"; done
[[ ! -e $programs/portable ]] || fail "the portable marker was installed"
[[ -f $shortcut ]] || fail "no Start-menu shortcut"
reg_has "$uninstall_key" UninstallString || fail "no uninstall entry"

# What the program leaves behind: its launch-at-login value and its data.
WINE_TIMEOUT=30 "$wine_run" reg add "$run_key" /v kelvarine.exe /d '"x"' /f >/dev/null
mkdir -p "$data" && echo x >"$data/clips.db"

WINE_TIMEOUT=120 "$wine_run" "$programs/uninstall.exe" /S /REMOVEDATA || fail "the uninstaller failed"
eventually test ! -e "$programs" || fail "the program folder is still there"
eventually test ! -e "$data" || fail "the data directory is still there"
[[ ! -e $shortcut ]] || fail "the shortcut is still there"
! reg_has "$uninstall_key" UninstallString || fail "the uninstall entry is still there"
! reg_has "$run_key" kelvarine.exe || fail "the launch-at-login value is still there"
echo "installer: 1 passed, 0 failed"
