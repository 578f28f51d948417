#!/usr/bin/env python3
"""The command line at 100k entries, timed from outside as a script sees it:
the wall time of whole `kelvarine` commands (process start included), median
and p95 of 30 runs each, against the running program on a private Xvfb, then
without it (the database opened read-only):

  - `kelvarine list --limit 50`
  - `kelvarine search WORD` for a rare and a common word
  - `add` -> visible to `list`: from starting `add` to the end of the first
    `list --limit 1 --json` that shows the new entry.

    cli_bench.py KELVARINE [--entries N] [--runs N]

The history is filled by `kelvarine import` of a generated export file, with
the history limit raised first; the search index is built before timing.
"""

import argparse
import json
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

WORDS = ("alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet")


def wait_until(pred, timeout, what):
    deadline = time.monotonic() + timeout
    while not pred():
        if time.monotonic() > deadline:
            sys.exit(f"bench: timed out waiting for {what}")
        time.sleep(0.01)


def backlog_done(data):
    db = sqlite3.connect(f"file:{os.path.join(data, 'clips.db')}?mode=ro", uri=True)
    try:
        return db.execute("SELECT NOT EXISTS (SELECT 1 FROM search_backlog WHERE hi > indexed_to)").fetchone()[0] == 1
    finally:
        db.close()


def run(kelvarine, data, *args):
    return subprocess.run([kelvarine, "--data-dir", data, *args], capture_output=True, text=True, check=True).stdout


def timed(kelvarine, data, args, runs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        run(kelvarine, data, *args)
        samples.append((time.perf_counter() - start) * 1000)
    return samples


def add_visible(kelvarine, data, runs):
    samples = []
    for i in range(runs):
        text = f"bench add {i} {time.time_ns()}"
        start = time.perf_counter()
        run(kelvarine, data, "add", text)
        while json.loads(run(kelvarine, data, "list", "--limit", "1", "--json"))[0]["text"] != text:
            pass
        samples.append((time.perf_counter() - start) * 1000)
    return samples


def report(name, samples):
    samples = sorted(samples)
    p95 = samples[min(len(samples) - 1, int(len(samples) * 0.95))]
    print(f"{name:<44} median {statistics.median(samples):7.1f} ms   p95 {p95:7.1f} ms   (n={len(samples)})", flush=True)


def start_program(kelvarine, data, display, starts):
    env = dict(os.environ, DISPLAY=display)
    proc = subprocess.Popen(["dbus-run-session", "--", kelvarine, "--data-dir", data], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: open(os.path.join(data, "kelvarine.log"), encoding="utf-8", errors="replace").read()
               .count("Kelvarine started") >= starts if os.path.exists(os.path.join(data, "kelvarine.log")) else False,
               60, "the program to start")
    return proc


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kelvarine")
    parser.add_argument("--entries", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    kelvarine = os.path.abspath(args.kelvarine)

    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "data")
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        display = ":" + xvfb.stdout.readline().decode().strip()
        program = None
        try:
            # A first run creates the database; the limit is raised while no program runs.
            program = start_program(kelvarine, data, display, 1)
            run(kelvarine, data, "quit")
            program.wait(30)
            db = sqlite3.connect(os.path.join(data, "clips.db"))
            db.execute("INSERT INTO settings(key, value) VALUES ('max_history', ?) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (str(args.entries + 10_000),))
            db.commit()
            db.close()

            program = start_program(kelvarine, data, display, 2)
            now = int(time.time())
            clips = [{"content": f"entry {i} {WORDS[i % len(WORDS)]} {WORDS[(i * 7) % len(WORDS)]} text number {i * 7919 % 100003}",
                      "pinned": i % 1000 == 0, "createdAt": now - args.entries + i} for i in range(args.entries)]
            export = os.path.join(work, "history.json")
            with open(export, "w") as f:
                json.dump({"version": 1, "exportedAt": now, "clips": clips}, f)
            start = time.perf_counter()
            print(run(kelvarine, data, "import", export).strip(), f"in {time.perf_counter() - start:.1f} s", flush=True)
            count = json.loads(run(kelvarine, data, "status", "--json"))["entries"]
            print(f"entries: {count}", flush=True)
            # The idle task indexes the imported rows; a search meanwhile is a substring scan.
            wait_until(lambda: backlog_done(data), 900, "the search index")

            for where in ("running program", "no program (read-only)"):
                report(f"list --limit 50, {where}", timed(kelvarine, data, ["list", "--limit", "50"], args.runs))
                report(f"search 'number 4242', {where}", timed(kelvarine, data, ["search", "number 4242"], args.runs))
                report(f"search 'alpha', {where}", timed(kelvarine, data, ["search", "alpha"], args.runs))
                if program:
                    report("add -> visible to list", add_visible(kelvarine, data, args.runs))
                    run(kelvarine, data, "quit")
                    program.wait(30)
                    program = None
        finally:
            if program:
                program.terminate()
                program.wait(30)
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
