#!/usr/bin/env python3
"""A store killed while its log is copied into it (a checkpoint) opens on disk with every save.

A writer opens a store the way the app does and adds expenses in large saves, so SQLite's
automatic checkpoint runs every few saves and grows the file each time; it is killed (SIGKILL) at
a random moment, or (every other round) as soon as a checkpoint is seen growing the file. The real app is then launched to its first frame: it must report the store on
disk (not temporary data), and the file must pass SQLite's integrity check and hold every expense
the writer reported saved. Each round starts from the same store of some thousand expenses.

    checkpoint_kill.py PURSLET STORE_WRITER [ROUNDS]

The script says how many kills left the file shorter than its header says (the log holding the
rest), the state a checkpoint cut short leaves.
"""
import os
import random
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

from store_folder import environment, store_path

LAUNCH_TIMEOUT = 120
BATCH = "4000"


def cut_short(path):
    """True when the header names more pages than the file holds."""
    with open(path, "rb") as f:
        header = f.read(100)
    if len(header) < 100:
        return False
    page_size = struct.unpack(">H", header[16:18])[0]
    page_size = 65536 if page_size == 1 else page_size
    change, pages = struct.unpack(">II", header[24:32])
    valid_for = struct.unpack(">I", header[92:96])[0]
    return change == valid_for and pages * page_size > os.path.getsize(path)


def kill_after(command, env, delay, path=None):
    """Starts command and kills it after delay seconds, or with path, as soon as a checkpoint
    has begun to grow that file (at most delay seconds later)."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + delay
    if path is None:
        time.sleep(delay)
    else:
        while time.monotonic() < deadline and process.poll() is None:
            try:
                if cut_short(path):
                    break
            except (OSError, struct.error):
                pass
    process.send_signal(signal.SIGKILL)
    output, _ = process.communicate(timeout=LAUNCH_TIMEOUT)
    return output.decode("utf-8", "replace").split("\n")[:-1]


def main():
    app, writer = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    seed = int(os.environ.get("PURSLET_KILL_SEED", "20261230"))
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="purslet-checkpoint-")
    try:
        seed_folder = os.path.join(work, "seed")
        env = environment(seed_folder)
        started = time.monotonic()
        result = subprocess.run([writer, store_path(seed_folder), "6", BATCH], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=LAUNCH_TIMEOUT)
        if result.returncode != 0:
            print("the writer failed without kills:", result.returncode, result.stderr)
            return 1
        # Six saves: about two checkpoints.
        writer_time = time.monotonic() - started
        print("six saves of %s expenses: %.0f ms; seed %d" % (BATCH, writer_time * 1000, seed))

        saves_checked = 0
        short = 0
        for round_number in range(rounds):
            folder = os.path.join(work, "round")
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(seed_folder, folder)
            env = environment(folder)
            path = store_path(folder)
            # Every other round the kill falls as soon as a checkpoint is seen under way.
            watch = path if round_number % 2 else None
            lines = kill_after([writer, path, "1000", BATCH], env, rng.uniform(0.02, writer_time * 1.5)
                               if watch is None else writer_time * 4, watch)
            saved = {int(line) for line in lines if line.strip().isdigit()}
            if cut_short(path):
                short += 1

            result = subprocess.run([app, "--self-test", "-appLanguage=en"], env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=LAUNCH_TIMEOUT, text=True)
            trace = "round %d (seed %d)" % (round_number, seed)
            if result.returncode != 0 or "store: on disk" not in result.stdout:
                print("%s: the launch after the kill did not open the store: status %d\n%s%s"
                      % (trace, result.returncode, result.stdout, result.stderr))
                return 1
            database = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
            try:
                integrity = database.execute("PRAGMA integrity_check").fetchone()[0]
                present = {row[0] for row in database.execute("SELECT id FROM expense")}
            finally:
                database.close()
            if integrity != "ok":
                print("%s: integrity check: %s" % (trace, integrity))
                return 1
            missing = sorted(saved - present)
            if missing:
                print("%s: %d saved expenses missing, first %s" % (trace, len(missing), missing[:5]))
                return 1
            saves_checked += len(saved)
        print("%d rounds, %d saves checked, %d kills left a checkpoint cut short"
              % (rounds, saves_checked, short))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
