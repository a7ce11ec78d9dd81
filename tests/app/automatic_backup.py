#!/usr/bin/env python3
"""The real app writes its automatic backup on its own and ends cleanly on SIGTERM.

Starts the executable offscreen on a store with expenses and a fresh XDG_DATA_HOME, waits until
the automatic backup appears in $XDG_DATA_HOME/purslet/backups, ends the app with SIGTERM, and
checks that there is exactly one backup, private (folder 0700, file 0600), in the backup format,
holding exactly the store's records, so restoring it gives the same categories and expenses.

    automatic_backup.py PURSLET STORE_WRITER
"""
import calendar
import json
import math
import os
import re
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 120
NAME = re.compile(r"^purslet-backup-\d{4}-\d{2}-\d{2}\.json$")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def store_records(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    names = {row[0]: row[1] for row in db.execute("SELECT id, name FROM category")}
    categories = sorted(
        (name, emoji, color, order)
        for name, emoji, color, order in db.execute("SELECT name, emoji, colorHex, sortOrder FROM category"))
    expenses = sorted(
        (round(cents if cents is not None else amount * 100), math.floor(date), note, names.get(category))
        for amount, cents, date, note, category in db.execute(
            "SELECT amount, amountCents, date, note, category FROM expense"))
    db.close()
    return categories, expenses


def backup_records(document):
    def seconds(text):
        return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ"))

    categories = sorted((c["name"], c["emoji"], c["colorHex"], c["sortOrder"]) for c in document["categories"])
    expenses = sorted(
        (round(e["amount"] * 100), seconds(e["date"]), e["note"], e.get("category")) for e in document["expenses"])
    return categories, expenses


def main():
    app, store_writer = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ)
        env["XDG_DATA_HOME"] = os.path.join(folder, "data")
        env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        env["TZ"] = "UTC"
        store = os.path.join(folder, "data", "purslet", "purslet.sqlite")
        os.makedirs(os.path.dirname(store), mode=0o700)
        # Expenses saved one by one; the app adds its default categories at its first start.
        subprocess.run([store_writer, store, "200"], check=True, stdout=subprocess.DEVNULL)
        # Each store's backups go into a folder named by the identity written into it.
        with sqlite3.connect(store) as database:
            identity = database.execute("SELECT uuid FROM storeIdentity").fetchone()[0]
        backups = os.path.join(folder, "data", "purslet", "backups", identity)

        process = subprocess.Popen([app, "-platform", "offscreen", "--store=" + store], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + WAIT_SECONDS
        found = []
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.isdir(backups):
                found = [n for n in os.listdir(backups) if NAME.match(n)]
                if found:
                    break
            time.sleep(0.05)
        if process.poll() is not None:
            fail("the app ended by itself: %s" % process.stderr.read().decode(errors="replace"))
        process.send_signal(signal.SIGTERM)
        try:
            status = process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            fail("the app did not end on SIGTERM")
        if status != 0:
            fail("exit status %d after SIGTERM" % status)
        if not found:
            fail("no automatic backup within %d seconds" % WAIT_SECONDS)

        # Beside the backups, the file that keeps the order they were written in.
        entries = sorted(n for n in os.listdir(backups) if n not in ("purslet-backup-order.txt", "purslet-store-path.txt"))
        if len(entries) != 1 or not NAME.match(entries[0]):
            fail("expected one backup, found %r" % entries)
        order = os.path.join(backups, "purslet-backup-order.txt")
        if not os.path.exists(order) or stat.S_IMODE(os.stat(order).st_mode) != 0o600:
            fail("the order file is missing or not 0600")
        path = os.path.join(backups, entries[0])
        if stat.S_IMODE(os.stat(backups).st_mode) != 0o700:
            fail("backups folder mode %o" % stat.S_IMODE(os.stat(backups).st_mode))
        if stat.S_IMODE(os.stat(path).st_mode) != 0o600:
            fail("backup mode %o" % stat.S_IMODE(os.stat(path).st_mode))
        with open(path, "rb") as handle:
            document = json.loads(handle.read().decode("utf-8"))
        if document.get("version") != 2:
            fail("version %r" % document.get("version"))
        want = store_records(store)
        got = backup_records(document)
        if got != want:
            fail("the backup does not hold the store's records (%d/%d categories, %d/%d expenses)" %
                 (len(got[0]), len(want[0]), len(got[1]), len(want[1])))
        print("one automatic backup, %d categories and %d expenses, as stored" % (len(want[0]), len(want[1])))


if __name__ == "__main__":
    main()
