#!/usr/bin/env python3
"""The app killed at random moments of its first launch never loses its store.

Each round starts the real executable on a new store and kills it (SIGKILL) at a random moment of
its first launch, then runs a writer that adds expenses one save at a time (printing each id once
its save returned) and kills that too, then launches the app again to its first frame. That launch
must report the store on disk (not temporary data), the file must pass SQLite's integrity check
and hold every expense the writer reported saved, and no side file of the creation may be left.

    first_launch_kill.py PURSLET STORE_WRITER [ROUNDS]

The kill moments are drawn from the time a whole first launch takes on this machine, measured
first, so they fall inside the launch on a fast machine and a loaded one alike.
"""
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

from store_folder import environment, store_path

APPLICATION_ID = 1349874291
LAUNCH_TIMEOUT = 120


def launch(app, folder):
    return [app, "--self-test", "-appLanguage=en"], environment(folder)


def run_to_the_end(command, env):
    started = time.monotonic()
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=LAUNCH_TIMEOUT, text=True)
    return result, time.monotonic() - started


def kill_after(command, env, delay):
    """Starts command, kills it after delay seconds (if it still runs), returns its whole lines."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    process.send_signal(signal.SIGKILL)
    output, _ = process.communicate(timeout=LAUNCH_TIMEOUT)
    text = output.decode("utf-8", "replace")
    return [line for line in text.split("\n")[:-1]]  # the last piece has no newline yet


def check_store(path, saved):
    problems = []
    database = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        integrity = database.execute("PRAGMA integrity_check").fetchone()[0]
        if integrity != "ok":
            problems.append("integrity check: %s" % integrity)
        application_id = database.execute("PRAGMA application_id").fetchone()[0]
        if application_id != APPLICATION_ID:
            problems.append("application id %d" % application_id)
        present = {row[0] for row in database.execute("SELECT id FROM expense")}
        missing = sorted(saved - present)
        if missing:
            problems.append("saved expenses missing: %s" % missing)
    finally:
        database.close()
    return problems


def main():
    app, writer = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    seed = int(os.environ.get("PURSLET_KILL_SEED", "20261230"))
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="purslet-first-launch-")
    try:
        # How long a whole first launch and a run of the writer take here.
        folder = os.path.join(work, "calibration")
        command, env = launch(app, folder)
        result, launch_time = run_to_the_end(command, env)
        if result.returncode != 0 or "store: on disk" not in result.stdout:
            print("a first launch without kills failed:", result.returncode, result.stdout, result.stderr)
            return 1
        result, writer_time = run_to_the_end([writer, store_path(folder), "30"], env)
        if result.returncode != 0:
            print("the writer failed without kills:", result.returncode, result.stderr)
            return 1
        print("first launch %.0f ms, writer %.0f ms; seed %d" % (launch_time * 1000, writer_time * 1000, seed))

        saves_checked = 0
        for round_number in range(rounds):
            folder = os.path.join(work, "round-%d" % round_number)
            command, env = launch(app, folder)
            kill_after(command, env, rng.uniform(0, launch_time * 1.2))

            # The writer may itself be the first to create the store, when the app died early.
            lines = kill_after([writer, store_path(folder), "1000"], env, rng.uniform(0, writer_time * 1.2))
            saved = {int(line) for line in lines if line.strip().isdigit()}

            result, _ = run_to_the_end(command, env)
            trace = "round %d (seed %d)" % (round_number, seed)
            if result.returncode != 0 or "store: on disk" not in result.stdout:
                print("%s: the next launch did not open the store: status %d\n%s%s"
                      % (trace, result.returncode, result.stdout, result.stderr))
                return 1
            path = store_path(folder)
            problems = check_store(path, saved)
            leftovers = [name for name in os.listdir(os.path.dirname(path)) if ".creating-" in name]
            if leftovers:
                problems.append("side files of the creation left: %s" % leftovers)
            if problems:
                print("%s: %s" % (trace, "; ".join(problems)))
                return 1
            saves_checked += len(saved)
            shutil.rmtree(folder, ignore_errors=True)
        print("%d rounds, %d saves checked" % (rounds, saves_checked))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
