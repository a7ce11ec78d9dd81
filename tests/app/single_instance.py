#!/usr/bin/env python3
"""One process per store, with real processes: a second launch on a store that is open, by any
of its names (a hard link too), hands over to the window that holds it (exit 0) and never opens
the store itself, or hands it a file to open; the holder keeps working and loses no save; a
holder that died leaves nothing that keeps the next launch out; a holder that cannot answer, or
one that is another program, makes the second launch say so in a window, with its process id,
and never suggest removing a lock. Waits are on state, with generous bounds only so that a hang
fails instead of blocking the suite."""
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

APP, PROBE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
BOUND = 60  # seconds; a hang guard, not a timing requirement

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)


def wait_for(predicate, what):
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    check(False, "timed out waiting for " + what)
    return False


def holds_lock(store, pid):
    """Whether process pid holds an flock on the store file (from /proc/locks)."""
    try:
        info = os.stat(store)
    except OSError:
        return False
    where = "%02x:%02x:%d" % (os.major(info.st_dev), os.minor(info.st_dev), info.st_ino)
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            if len(fields) > 5 and fields[1] == "FLOCK" and fields[4] == str(pid) and fields[5] == where:
                return True
    return False


class Probe:
    def __init__(self, store, *extra):
        self.process = subprocess.Popen([PROBE, store, *extra], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.activations = 0
        check(self.read_until("ready") == "ready", "the probe opens the store")

    def read_until(self, wanted):
        while True:
            line = self.process.stdout.readline().strip()
            if line == "activated":
                self.activations += 1
                if wanted != "activated":
                    continue
            if line.startswith("open ") and wanted != "open":
                continue
            return line

    def add(self, note):
        self.process.stdin.write("add " + note + "\n")
        self.process.stdin.flush()
        line = self.read_until("saved")
        check(line == "saved " + note, "the probe saved " + note + " (got " + repr(line) + ")")

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        check(self.process.wait(BOUND) == 0, "the probe quits cleanly")


def launch(*arguments):
    return subprocess.run([APP, *arguments], capture_output=True, text=True, timeout=BOUND)


def notes(store):
    with sqlite3.connect("file:" + store + "?mode=ro", uri=True) as db:
        check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "integrity of " + store)
        return sorted(row[0] for row in db.execute("SELECT note FROM expense"))


def count(store, table):
    with sqlite3.connect("file:" + store + "?mode=ro", uri=True) as db:
        return db.execute("SELECT count(*) FROM " + table).fetchone()[0]


def seeded(store):
    # The store may not be there yet, or be between its creation and its schema.
    try:
        return os.path.exists(store) and count(store, "category") == 8
    except sqlite3.Error:
        return False


with tempfile.TemporaryDirectory() as home:
    os.environ.update({"XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
                       "XDG_RUNTIME_DIR": home, "QT_QPA_PLATFORM": "offscreen"})
    os.environ.pop("XDG_ACTIVATION_TOKEN", None)

    # [GIVEN] a window that holds the store and saves  [WHEN] the app is launched again on it
    store = home + "/one/purslet.sqlite"
    probe = Probe(store)
    for note in ("a1", "a2", "a3"):
        probe.add(note)
    second = launch("--store=" + store)
    # [THEN] the second launch hands over and exits 0; the holder was asked for its window
    check(second.returncode == 0, "the second launch hands over: %d %s" % (second.returncode, second.stderr))
    check(probe.read_until("activated") == "activated", "the holder is asked to raise its window")
    # ... and the holder keeps saving, and is still there for the next launch
    for note in ("b1", "b2", "b3"):
        probe.add(note)
    third = launch("--store=" + os.path.relpath(store))
    check(third.returncode == 0, "a launch naming the store another way hands over too: " + third.stderr)
    probe.add("b4")
    # ... and one through a hard link to the same file as well
    hard = home + "/hard.sqlite"
    os.link(store, hard)
    linked = launch("--store=" + hard)
    check(linked.returncode == 0, "a launch on a hard link to the store hands over: %d %s"
          % (linked.returncode, linked.stderr))
    check(probe.read_until("activated") == "activated", "the holder is asked through the hard link")
    # A self-test has to open the store itself: it fails with a message, in a window, naming the
    # process that holds the store.
    busy = launch("--self-test", "--store=" + store)
    check(busy.returncode == 1 and "open in another Purslet window (process %d)" % probe.process.pid in busy.stderr
          and "refusal shown" in busy.stdout,
          "a self-test on a store in use is refused in a window: %d %s %s" % (busy.returncode, busy.stdout, busy.stderr))
    # ... while one on a temporary store is not blocked
    memory = launch("--self-test", "-ui-testing", "--store=" + store)
    check(memory.returncode == 0, "-ui-testing is never blocked: " + memory.stderr)
    probe.add("b5")
    probe.quit()
    check(notes(store) == ["a1", "a2", "a3", "b1", "b2", "b3", "b4", "b5"], "every save is kept: %s" % notes(store))
    check(count(store, "category") == 0, "no other process seeded the store")
    check(not os.path.exists(store + ".lock"), "no lock file beside the store")

    # [GIVEN] a holder killed outright  [THEN] nothing it leaves keeps the next launch out
    probe = Probe(store)
    probe.add("c1")
    check(holds_lock(store, probe.process.pid), "the holder locks the store file itself")
    probe.process.kill()
    probe.process.wait(BOUND)
    taken = launch("--self-test", "--store=" + store)
    check(taken.returncode == 0 and "first frame" in taken.stdout,
          "a stale lock is taken over: %d %s" % (taken.returncode, taken.stderr))
    check("c1" in notes(store), "the killed holder's save is there")

    # [GIVEN] the real app holding a store  [WHEN] launched again  [THEN] it hands over and
    # the first window goes on
    other = home + "/two/purslet.sqlite"
    first = subprocess.Popen([APP, "--store=" + other], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wait_for(lambda: holds_lock(other, first.pid), "the first window's lock")
    wait_for(lambda: seeded(other), "the first window's seeding")
    for _ in range(2):
        again = launch("--store=" + other)
        check(again.returncode == 0, "the app hands over to its own first window: %d %s" % (again.returncode, again.stderr))
    check(first.poll() is None, "the first window is still running")
    # A logout's SIGTERM ends it like closing the window: the geometry is written, the lock
    # and the socket released.
    first.send_signal(signal.SIGTERM)
    check(first.wait(BOUND) == 0, "SIGTERM quits the app cleanly")
    check(count(other, "category") == 8, "seeded once")
    check(not holds_lock(other, first.pid), "the lock is released at SIGTERM")
    with open(home + "/config/purslet/settings.json") as settings:
        geometry = json.load(settings)
    check(geometry.get("windowGeometry.width", 0) > 0 and geometry.get("windowGeometry.height", 0) > 0,
          "the window geometry is remembered: %s" % geometry)

    # [GIVEN] a holder  [WHEN] a launch names a file to open  [THEN] the holder is handed its path
    opener = Probe(home + "/four/purslet.sqlite")
    os.makedirs(home + "/files/with space", exist_ok=True)
    # The path goes whole and absolute, whatever the second launch's working folder.
    reply = subprocess.run([PROBE, home + "/four/purslet.sqlite", "--send-open", "with space/bank.csv"],
                           cwd=home + "/files", capture_output=True, text=True, timeout=BOUND)
    check(reply.returncode == 0, "the open request is answered: %d %s" % (reply.returncode, reply.stdout))
    check(opener.read_until("open") == "open " + home + "/files/with space/bank.csv",
          "the holder is asked to open the file by its whole path")
    opener.quit()

    # [GIVEN] a holder that cannot answer  [THEN] the second launch says so in a window, with the
    # holder's process id, and never suggests removing anything
    def refused_in_a_window(store, what, *expected):
        process = subprocess.Popen([APP, "--store=" + store], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        line = process.stderr.readline()
        for text in expected:
            check(text in line, "%s: %r in %r" % (what, text, line))
        check("remove" not in line and "delete" not in line, "%s: no removal suggested: %r" % (what, line))
        time.sleep(0.5)
        check(process.poll() is None, "%s: the refusal stays in its window until it is closed" % what)
        process.send_signal(signal.SIGTERM)
        process.wait(BOUND)

    silent = Probe(home + "/three/purslet.sqlite", "--no-server")
    refused_in_a_window(home + "/three/purslet.sqlite", "a holder that cannot answer",
                        "does not answer", "(process %d)" % silent.process.pid)
    silent.quit()

    # [GIVEN] another program holding the store file  [THEN] the launch names it, at once
    stranger = Probe(home + "/five/purslet.sqlite", "--lock-only")
    started = time.monotonic()
    refused_in_a_window(home + "/five/purslet.sqlite", "another program holds the store",
                        "in use by another program (sqlitebrowser, process %d)" % stranger.process.pid)
    check(time.monotonic() - started < 5, "another program's lock is told without waiting for an answer")
    stranger.quit()

sys.exit(1 if failures else 0)
