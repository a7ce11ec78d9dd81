#!/usr/bin/env python3
"""Two stores, two real app sessions started together: each writes its automatic backup into a
folder of its own, named by the identity written into its store, holding its own expenses only,
and keeps its own schedule in the settings; neither pushes out, replaces or loses the other's
backup. Several rounds, each on fresh stores, both sessions started at the same moment.

    two_stores_backups.py PURSLET STORE_WRITER [ROUNDS]
"""
import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 120
NAME = re.compile(r"^purslet-backup-\d{4}-\d{2}-\d{2}(-\d+)?\.json$")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def identity(store):
    with sqlite3.connect(store) as database:
        return database.execute("SELECT uuid FROM storeIdentity").fetchone()[0]


def notes(store):
    with sqlite3.connect("file:%s?mode=ro" % store, uri=True) as database:
        return sorted(row[0] for row in database.execute("SELECT note FROM expense"))


def backups_in(folder):
    return sorted(n for n in os.listdir(folder) if NAME.match(n)) if os.path.isdir(folder) else []


def one_round(app, writer, top, number):
    home = os.path.join(top, "round-%d" % number)
    env = dict(os.environ)
    env.update({"XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_RUNTIME_DIR": os.path.join(home, "run"), "TZ": "UTC"})
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    main_store = os.path.join(home, "data", "purslet", "purslet.sqlite")
    other_store = os.path.join(home, "elsewhere", "other.sqlite")
    for store, count in ((main_store, "40"), (other_store, "25")):
        os.makedirs(os.path.dirname(store), mode=0o700, exist_ok=True)
        subprocess.run([writer, store, count], check=True, stdout=subprocess.DEVNULL)
    # The two stores must tell apart: the other's notes are made different.
    with sqlite3.connect(other_store) as database:
        database.execute("UPDATE expense SET note = 'other ' || note")
    stores = {"main": main_store, "other": other_store}
    folders = {name: os.path.join(home, "data", "purslet", "backups", identity(store))
               for name, store in stores.items()}
    if folders["main"] == folders["other"]:
        fail("two stores have one identity")

    # Both at once: the main store by default, the other named on the command line.
    sessions = {
        "main": subprocess.Popen([app, "-platform", "offscreen"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE),
        "other": subprocess.Popen([app, "-platform", "offscreen", "--store=" + other_store], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE),
    }
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline and not all(backups_in(f) for f in folders.values()):
        for name, process in sessions.items():
            if process.poll() is not None:
                fail("the %s session ended by itself: %s" % (name, process.stderr.read().decode(errors="replace")))
        time.sleep(0.05)
    # A moment more: a second backup into a shared folder would come now.
    time.sleep(0.5)
    for name, process in sessions.items():
        process.send_signal(signal.SIGTERM)
    for name, process in sessions.items():
        try:
            status = process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            fail("the %s session did not end on SIGTERM" % name)
        if status != 0:
            fail("the %s session exited %d" % (name, status))

    for name, folder in folders.items():
        found = backups_in(folder)
        if len(found) != 1:
            fail("round %d: the %s store's folder holds %r, not its one backup" % (number, name, found))
        with open(os.path.join(folder, found[0]), encoding="utf-8") as handle:
            document = json.load(handle)
        if sorted(e["note"] for e in document["expenses"]) != notes(stores[name]):
            fail("round %d: the %s store's backup does not hold its own expenses" % (number, name))
    shared = os.path.join(home, "data", "purslet", "backups")
    if backups_in(shared):
        fail("round %d: backups were written into the shared folder: %r" % (number, backups_in(shared)))
    with open(os.path.join(home, "config", "purslet", "settings.json")) as handle:
        settings = json.load(handle)
    for name, store in stores.items():
        key = "automaticBackupLastAt." + identity(store)
        if key not in settings:
            fail("round %d: the %s store's schedule is not its own (no %s)" % (number, name, key))


def main():
    app, writer = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with tempfile.TemporaryDirectory() as top:
        for number in range(rounds):
            one_round(app, writer, top, number)
    print("%d rounds: each store's one backup in its own folder, with its own expenses" % rounds)


if __name__ == "__main__":
    main()
