#!/usr/bin/env python3
"""The kelvarine program on a private Xvfb + openbox + session bus, measured
from outside: start -> tray and capture ready, copy -> stored (median, p95),
copies captured of a burst at two spacings, idle PSS of every process of the
program (web processes included), CPU time per idle minute.

    program_bench.py KELVARINE SNI_WATCHER [--idle-seconds N]

Copies are made by xclip; "stored" is the row appearing in clips.db, polled
every millisecond, so figures include up to ~1 ms of polling.
"""

import argparse
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time


def wait_until(pred, timeout, what):
    deadline = time.monotonic() + timeout
    while not pred():
        if time.monotonic() > deadline:
            sys.exit(f"bench: timed out waiting for {what}")
        time.sleep(0.001)


def file_has(path, text):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return text in f.read()
    except FileNotFoundError:
        return False


def tree(pid):
    """The process and all its descendants."""
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo.extend(int(c) for c in f.read().split())
        except FileNotFoundError:
            pass
    return pids


def pss_mib(pid):
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1024


def cpu_seconds(pid):
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / ticks


class Clips:
    def __init__(self, path):
        self.path = path

    def count(self):
        try:
            db = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True)
            try:
                return db.execute("SELECT count(*) FROM clips").fetchone()[0]
            finally:
                db.close()
        except sqlite3.Error:
            return 0


def copy(text):
    """Another client (xclip) owns the clipboard with the text until the next copy."""
    p = subprocess.Popen(["xclip", "-selection", "clipboard"], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(text.encode())
    p.stdin.close()
    return p


def percentile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]


def main():
    if "KV_BENCH_IN_SESSION" not in os.environ:
        os.environ["KV_BENCH_IN_SESSION"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    ap = argparse.ArgumentParser()
    ap.add_argument("kelvarine")
    ap.add_argument("watcher")
    ap.add_argument("--idle-seconds", type=int, default=60)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="kv-bench-")
    children = []
    try:
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x800x24", "-noreset", "-nolisten", "tcp"],
                                pass_fds=(wfd,), stderr=subprocess.DEVNULL)
        children.append(xvfb)
        os.close(wfd)
        os.environ["DISPLAY"] = ":" + os.read(rfd, 64).decode().strip()
        children.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        watcher_out = os.path.join(work, "watcher.out")
        children.append(subprocess.Popen([args.watcher], stdout=open(watcher_out, "w")))
        wait_until(lambda: file_has(watcher_out, "watching"), 20, "the tray host")
        wait_until(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                          text=True).stdout.find("window id") >= 0, 20, "openbox")

        data = os.path.join(work, "data")
        log = os.path.join(data, "kelvarine.log")
        began = time.monotonic()
        program = subprocess.Popen([args.kelvarine, "--data-dir", data], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        children.append(program)
        wait_until(lambda: file_has(watcher_out, "registered"), 60, "the tray item")
        tray_ready = time.monotonic() - began
        wait_until(lambda: file_has(log, "Kelvarine started"), 60, "the start")
        clips = Clips(os.path.join(data, "clips.db"))
        # Capture is ready when a copy is stored.
        holder = copy("bench warm-up")
        wait_until(lambda: clips.count() >= 1, 30, "the first capture")
        capture_ready = time.monotonic() - began
        print(f"start -> tray registered: {tray_ready * 1000:.0f} ms; -> first copy stored: {capture_ready * 1000:.0f} ms")

        latencies = []
        for i in range(30):
            before = clips.count()
            t0 = time.monotonic()
            holder = copy(f"latency probe {i}")
            wait_until(lambda: clips.count() > before, 10, "a stored copy")
            latencies.append((time.monotonic() - t0) * 1000)
        print(f"copy -> stored (30 copies, incl. xclip start): median {statistics.median(latencies):.1f} ms, "
              f"p95 {percentile(latencies, 0.95):.1f} ms")

        for spacing in (0.050, 0.010):
            before = clips.count()
            holders = []
            for i in range(300):
                t0 = time.monotonic()
                holders.append(copy(f"burst {spacing} {i}"))
                rest = spacing - (time.monotonic() - t0)
                if rest > 0:
                    time.sleep(rest)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and clips.count() - before < 300:
                time.sleep(0.05)
            print(f"burst of 300 copies at {spacing * 1000:.0f} ms spacing: {clips.count() - before}/300 captured")
            for h in holders:
                h.kill()
                h.wait()

        time.sleep(5)
        print(f"idle PSS, all processes: {pss_mib(program.pid):.0f} MiB ({len(tree(program.pid))} processes)")
        c0 = cpu_seconds(program.pid)
        time.sleep(args.idle_seconds)
        used = cpu_seconds(program.pid) - c0
        print(f"CPU while idle: {used * 1000 * 60 / args.idle_seconds:.0f} ms per minute (over {args.idle_seconds} s)")
        print(f"idle PSS after {args.idle_seconds} s: {pss_mib(program.pid):.0f} MiB")
    finally:
        for child in reversed(children):
            child.terminate()
        for child in children:
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
