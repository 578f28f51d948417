#!/usr/bin/env python3
"""The kelvarine program on a private Xvfb + openbox + session bus, measured
from outside: start -> tray and capture ready, idle PSS of every process of
the program (web processes included) after start and after 10 panel
openings, panel chord -> panel mapped and -> fresh rows on screen (median,
p95 of 20), copy -> stored (median, p95), copies captured of a burst at two
spacings, CPU time and wake-ups (context switches) per idle minute.

    program_bench.py KELVARINE SNI_WATCHER PANEL_PROBE [--entry-app ENTRY_APP] [--idle-seconds N]

Copies are made by xclip (a new process each, whose start counts) and, with
--entry-app, also by a running GTK application (the desktop tests' entry
application), as a user's copy is; "stored" is the row appearing in
clips.db, polled every millisecond, so figures include up to ~1 ms of polling. Each panel
opening follows a new copy, so the panel must show a new top row; the probe
(x11_panel_probe) samples the panel's pixels every millisecond.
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


def memory_by_process(pid, fields):
    """The sum of the smaps_rollup fields, in MiB, of the process and each descendant, by process name."""
    split = {}
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{p}/smaps_rollup") as f:
                kib = sum(int(line.split()[1]) for line in f if line.startswith(fields))
            split[name] = split.get(name, 0) + kib / 1024
        except (FileNotFoundError, ProcessLookupError):
            pass
    return split


def pss_mib(pid):
    return sum(memory_by_process(pid, ("Pss:",)).values())


def pss_text(pid):
    """PSS by process, and the private part (USS): PSS shares library pages with every process on the
    machine that maps them (other WebKit programs too), so only the private part is comparable between runs."""
    split = memory_by_process(pid, ("Pss:",))
    private = memory_by_process(pid, ("Private_Clean:", "Private_Dirty:"))
    parts = " / ".join(f"{name} {mib:.0f}" for name, mib in split.items())
    private_parts = " / ".join(f"{name} {mib:.0f}" for name, mib in private.items())
    return f"{sum(split.values()):.0f} MiB ({parts}); private {sum(private.values()):.0f} MiB ({private_parts})"


def context_switches(pid):
    """Context switches so far of every thread of the program's processes, by (thread id, name)."""
    counts = {}
    for p in tree(pid):
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/comm") as f:
                    name = f.read().strip()
                with open(f"/proc/{p}/task/{task}/status") as f:
                    counts[(task, name)] = sum(int(line.split()[1]) for line in f if line.startswith(
                        ("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")))
        except (FileNotFoundError, ProcessLookupError):
            pass
    return counts


def wakeups_since(before, after):
    """Switches between two context_switches() readings by thread name, busiest first; threads
    that ended meanwhile count as none."""
    by_name = {}
    for key, n in after.items():
        by_name[key[1]] = by_name.get(key[1], 0) + n - before.get(key, 0)
    return sorted(((n, name) for name, n in by_name.items() if n > 0), reverse=True)


def panel_window():
    """The panel's X window id (not GTK's 10x10 client leader), or None."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if '"Kelvarine": (' in line and " 10x10+" not in line:
            return line.split()[0]
    return None


def viewable(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "Map State: IsViewable" in out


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

    def _count(self, sql, params=()):
        try:
            db = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True)
            try:
                return db.execute(sql, params).fetchone()[0]
            finally:
                db.close()
        except sqlite3.Error:
            return 0

    def count(self):
        return self._count("SELECT count(*) FROM clips")

    def count_starting(self, prefix):
        """Stored texts that start with the prefix: unlike the row count, it
        does not stop growing once the history limit trims the oldest rows."""
        pattern = prefix.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_") + "%"
        return self._count("SELECT count(*) FROM clips WHERE content LIKE ? ESCAPE '\\'", (pattern,))


def copy(text):
    """Another client (xclip) owns the clipboard with the text until the next copy."""
    p = subprocess.Popen(["xclip", "-selection", "clipboard"], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(text.encode())
    p.stdin.close()
    return p


class Copier:
    """A running GTK application (the desktop tests' entry application) that copies on command."""

    def __init__(self, entry_app, children):
        self.app = subprocess.Popen([entry_app, "kv-bench-copier"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True, bufsize=1)
        children.append(self.app)
        self.reply("window ")

    def reply(self, prefix):
        while not (line := self.app.stdout.readline()).startswith(prefix):
            if not line:
                sys.exit("bench: the entry application ended")

    def copy(self, text):
        self.app.stdin.write(f"copy {text}\n")
        self.reply("copied")


def app_copy_latencies(copier, clips):
    """Copy -> stored for 30 copies made by a running GTK application, from the command to the stored row."""
    latencies = []
    for i in range(30):
        before = clips.count()
        t0 = time.monotonic()
        copier.copy(f"app probe {i}")
        wait_until(lambda: clips.count() > before, 10, "a stored copy")
        latencies.append((time.monotonic() - t0) * 1000)
    return latencies


def burst(clips, copy_one, spacing, label):
    """300 copies `spacing` seconds apart; prints how many texts were stored."""
    prefix = f"burst {label} {spacing} "
    holders = []
    for i in range(300):
        t0 = time.monotonic()
        holders.append(copy_one(f"{prefix}{i}"))
        rest = spacing - (time.monotonic() - t0)
        if rest > 0:
            time.sleep(rest)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and clips.count_starting(prefix) < 300:
        time.sleep(0.05)
    print(f"burst of 300 copies at {spacing * 1000:.0f} ms spacing ({label}): "
          f"{clips.count_starting(prefix)}/300 captured")
    for h in holders:
        if h is not None:
            h.kill()
            h.wait()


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
    ap.add_argument("probe")
    ap.add_argument("--entry-app")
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

        time.sleep(5)
        print(f"idle PSS after start, all processes: {pss_text(program.pid)}")

        panel = panel_window()
        if panel is None:
            sys.exit("bench: no panel window")
        mapped, fresh = [], []
        for i in range(20):
            before = clips.count()
            holder = copy(f"panel probe {i}")
            wait_until(lambda: clips.count() > before, 10, "a stored copy")
            out = subprocess.run([args.probe, panel], capture_output=True, text=True, timeout=30)
            if out.returncode != 0:
                sys.exit(f"bench: panel probe failed: {out.stderr.strip()}")
            fields = out.stdout.split()
            mapped.append(float(fields[1]))
            fresh.append(float(fields[3]))
            subprocess.run(["xdotool", "key", "Escape"], check=True)  # the panel hides itself
            wait_until(lambda: not viewable(panel), 10, "the panel to hide")
            if i == 9:
                time.sleep(5)
                print(f"idle PSS after 10 panel openings: {pss_text(program.pid)}")
        print(f"panel chord -> mapped (20 openings): median {statistics.median(mapped):.1f} ms, "
              f"p95 {percentile(mapped, 0.95):.1f} ms")
        print(f"panel chord -> fresh rows on screen: median {statistics.median(fresh):.1f} ms, "
              f"p95 {percentile(fresh, 0.95):.1f} ms")

        latencies = []
        for i in range(30):
            before = clips.count()
            t0 = time.monotonic()
            holder = copy(f"latency probe {i}")
            wait_until(lambda: clips.count() > before, 10, "a stored copy")
            latencies.append((time.monotonic() - t0) * 1000)
        print(f"copy -> stored (30 copies, incl. xclip start): median {statistics.median(latencies):.1f} ms, "
              f"p95 {percentile(latencies, 0.95):.1f} ms")
        copier = Copier(args.entry_app, children) if args.entry_app else None
        if copier:
            latencies = app_copy_latencies(copier, clips)
            print(f"copy by a running GTK application -> stored (30 copies): median {statistics.median(latencies):.1f} ms, "
                  f"p95 {percentile(latencies, 0.95):.1f} ms")

        for spacing in (0.050, 0.010):
            burst(clips, copy, spacing, "xclip")
        if copier:
            # One long-lived owner, as a user's editor is.
            burst(clips, lambda text: copier.copy(text), 0.010, "one application")

        time.sleep(5)
        print(f"idle PSS, all processes: {pss_text(program.pid)}")
        c0, w0 = cpu_seconds(program.pid), context_switches(program.pid)
        time.sleep(args.idle_seconds)
        used = cpu_seconds(program.pid) - c0
        woken = wakeups_since(w0, context_switches(program.pid))
        per_minute = 60 / args.idle_seconds
        busiest = ", ".join(f"{name} {n * per_minute:.0f}" for n, name in woken[:5])
        print(f"CPU while idle: {used * 1000 * per_minute:.0f} ms per minute (over {args.idle_seconds} s); "
              f"wake-ups (context switches, all threads): {sum(n for n, _ in woken) * per_minute:.0f} per minute "
              f"(busiest threads: {busiest})")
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
