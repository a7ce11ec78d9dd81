#!/usr/bin/env python3
"""An import killed while its rows are written leaves the store as it was.

A store of some thousand expenses is imported into from a bank-style file of many rows by the
import probe (the app's import screen model: a safety backup, then every row written by a worker
in one transaction). Each round kills it (SIGKILL) at a random moment after the worker has begun
writing, then launches the real app to its first frame: it must open the store on disk, the file
must pass SQLite's integrity check, and the store must hold exactly what it held before (every
table), or, when the kill fell after the commit, exactly that plus the whole import.

    import_kill.py PURSLET IMPORT_PROBE STORE_WRITER [ROUNDS]
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from store_folder import environment, store_path, contents

TIMEOUT = 180
ROWS = 60000


def write_bank_file(path):
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("Buchungstag;Verwendungszweck;Betrag\r\n")
        for i in range(ROWS):
            out.write('%02d.%02d.2023;"Karte; Laden %d";-%d,%02d\r\n'
                      % (i % 28 + 1, i % 12 + 1, i, i % 500 + 1, i % 100))


def run_probe(probe, folder, csv, kill_after=None):
    """Runs the probe; with kill_after, kills it that many seconds after "writing". Returns the
    lines it printed and the seconds from "writing" to "imported" (the commit reported), or to
    its end when it reported none. The process's own end is left out of the window: once the
    import is fast its teardown took longer than the writing, and most kills fell after the
    commit."""
    process = subprocess.Popen([probe, store_path(folder), csv, os.path.join(folder, "backups")],
                               env=environment(folder), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    lines = []
    writing_at = None
    imported_at = None
    for line in process.stdout:
        lines.append(line.strip())
        if line.startswith("imported") and imported_at is None:
            imported_at = time.monotonic()
        if line.startswith("writing"):
            writing_at = time.monotonic()
            if kill_after is not None:
                time.sleep(kill_after)
                process.send_signal(signal.SIGKILL)
                break
    rest, errors = process.communicate(timeout=TIMEOUT)
    lines += [line.strip() for line in rest.split("\n") if line.strip()]
    ended_at = imported_at or time.monotonic()
    elapsed = ended_at - writing_at if writing_at else None
    return process.returncode, lines, elapsed, errors


def main():
    app, probe, writer = sys.argv[1], sys.argv[2], sys.argv[3]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 6
    seed = int(os.environ.get("PURSLET_KILL_SEED", "20270104"))
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="purslet-import-kill-")
    try:
        csv = os.path.join(work, "bank.csv")
        write_bank_file(csv)
        seed_folder = os.path.join(work, "seed")
        os.makedirs(os.path.dirname(store_path(seed_folder)))
        result = subprocess.run([writer, store_path(seed_folder), "2", "2000"], env=environment(seed_folder),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT)
        if result.returncode != 0:
            print("the store writer failed:", result.returncode, result.stderr)
            return 1
        # The app's first launch adds what it adds to a new store (the default categories): the
        # store as the user has it is the one after that.
        launch = subprocess.run([app, "--self-test", "-appLanguage=en"], env=environment(seed_folder),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, text=True)
        if launch.returncode != 0 or "store: on disk" not in launch.stdout:
            print("the first launch failed: %d\n%s%s" % (launch.returncode, launch.stdout, launch.stderr))
            return 1
        integrity, before = contents(store_path(seed_folder))

        # One import to its end: what the store holds after it, and how long the writing takes.
        whole = os.path.join(work, "whole")
        shutil.copytree(seed_folder, whole)
        status, lines, write_time, errors = run_probe(probe, whole, csv)
        if status != 0 or "imported %d" % ROWS not in lines or write_time is None:
            print("the import without a kill failed: status %d, %s\n%s" % (status, lines, errors))
            return 1
        _, after = contents(store_path(whole))
        if len(after["expense"]) != len(before["expense"]) + ROWS or len(after["import"]) != 1:
            print("the whole import stored %d expenses and %d imports"
                  % (len(after["expense"]) - len(before["expense"]), len(after["import"])))
            return 1
        print("%d rows written and taken in: %.0f ms; seed %d" % (ROWS, write_time * 1000, seed))

        untouched = 0
        for round_number in range(rounds):
            folder = os.path.join(work, "round")
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(seed_folder, folder)
            status, lines, _, _ = run_probe(probe, folder, csv, rng.uniform(0.0, write_time * 0.9))
            trace = "round %d (seed %d)" % (round_number, seed)
            launch = subprocess.run([app, "--self-test", "-appLanguage=en"], env=environment(folder),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, text=True)
            if launch.returncode != 0 or "store: on disk" not in launch.stdout:
                print("%s: the launch after the kill did not open the store: status %d\n%s%s"
                      % (trace, launch.returncode, launch.stdout, launch.stderr))
                return 1
            integrity, now = contents(store_path(folder))
            if integrity != "ok":
                print("%s: integrity check: %s" % (trace, integrity))
                return 1
            if now == before:
                if any(line.startswith("imported") for line in lines):
                    print("%s: the import was reported stored, but the store is as before" % trace)
                    return 1
                untouched += 1
                continue
            # Killed after the commit: the whole import, nothing less.
            added = len(now["expense"]) - len(before["expense"])
            named = sum(1 for row in now["expense"] if row[-1] is not None)  # the import column
            if added != ROWS or len(now["import"]) != 1 or named != ROWS:
                print("%s: the store holds part of an import: %d expenses added, %d imports; changed: %s"
                      % (trace, added, len(now["import"]), [t for t in now if now[t] != before.get(t)]))
                return 1
            for table, rows in before.items():
                if table not in ("expense", "import", "import_category", "category") \
                        and now[table] != rows:
                    print("%s: table %s changed" % (trace, table))
                    return 1
        print("%d rounds: %d left the store as it was, %d fell after the commit"
              % (rounds, untouched, rounds - untouched))
        if untouched == 0:
            print("no kill fell while the rows were written")
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
