#!/usr/bin/env python3
"""Every state a power loss can leave the real app's files in is one it opens whole.

Records, with the LD_PRELOAD recorder (FileCallRecorder.c), every call that changes a file or a
folder under a fresh home while the real app makes its first launch (its folders, the store, the
default categories saved, its settings and its first automatic backup) and ends on SIGTERM; then
while the store writer saves expenses one at a time, reporting each save that returned; then
while the app starts once more on that store.

A power loss keeps what was made durable: a file's writes up to its last fsync, a folder's names
up to its last fsync. Of what came after, any prefix of each file's writes and of each folder's
name changes may survive. At each point of the recording, each file and folder with changes not
yet durable is given each prefix of them, every other one keeping none of its own, or all of
them. Each state so made is laid out and checked:
  - the store, where it is, opens with the app's own opening (the writer with nothing to save),
    passes integrity_check and holds every expense whose save was reported before that point;
  - once the first launch has ended, the store is there with its categories, the settings are
    there, and they name an automatic backup;
  - the settings file, where it is, is a whole JSON object; every backup file is a whole backup;
    settings that name a backup of the store have one in its folder.

    power_loss.py PURSLET STORE_WRITER RECORDER [--drop-sync]

With --drop-sync the recorder turns every fsync into nothing: the same runs must then leave some
state that loses what was reported (the test passes when it finds one), or the replay could not
see a fault at all.
"""
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 90
SAVES = 6


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def environment(root, scratch, recorder, log, drop):
    """The programs' environment: their home under the root, everything else in the scratch folder."""
    env = dict(os.environ)
    env.update({
        "XDG_DATA_HOME": os.path.join(root, "data"),
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_CACHE_HOME": os.path.join(scratch, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(scratch, "run"),
        "TMPDIR": os.path.join(scratch, "tmp"),
        "HOME": scratch,
        "TZ": "UTC",
        "LD_PRELOAD": recorder,
        "PURSLET_RECORD_ROOT": root,
        "PURSLET_RECORD_LOG": log,
    })
    if drop:
        env["PURSLET_RECORD_DROP_SYNC"] = "1"
    for name in ("run", "tmp", "cache"):
        os.makedirs(os.path.join(scratch, name), mode=0o700, exist_ok=True)
    return env


def mark(log, text):
    """A point in the recording: what had been reported by then."""
    with open(log, "a") as handle:
        handle.write("Q\t%s\n" % text)


def settings_of(root):
    try:
        with open(os.path.join(root, "config", "purslet", "settings.json")) as handle:
            return json.load(handle)
    except (OSError, ValueError):
        return {}


def backup_recorded(root):
    return any(k.startswith("automaticBackupLastAt") for k in settings_of(root))


def catches_sigterm(pid):
    """Whether the process has its SIGTERM handler: it has opened its store and its window."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)))
    except OSError:
        pass
    return False


def run_app(app, env, root, until_backup):
    """The app started, left until its backup is recorded (or until it is up and a moment more),
    ended with SIGTERM."""
    process = subprocess.Popen([app, "-platform", "offscreen"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    started = time.monotonic()
    up = None
    while process.poll() is None and time.monotonic() - started < WAIT_SECONDS:
        if until_backup:
            if backup_recorded(root) and catches_sigterm(process.pid):
                break
        elif up is None:
            up = time.monotonic() if catches_sigterm(process.pid) else None
        elif time.monotonic() - up > 1:
            break
        time.sleep(0.1)
    if process.poll() is not None:
        fail("the app ended by itself: %s" % process.stderr.read().decode(errors="replace"))
    if until_backup and not backup_recorded(root):
        process.kill()
        fail("no automatic backup was recorded within %d seconds" % WAIT_SECONDS)
    process.send_signal(signal.SIGTERM)
    try:
        status = process.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        fail("the app did not end on SIGTERM")
    if status != 0:
        fail("exit status %d after SIGTERM: %s" % (status, process.stderr.read().decode(errors="replace")))


# --- the model of the files -----------------------------------------------------------------------

class File:
    def __init__(self, key):
        self.key = key
        self.ops = []  # ("W", offset, bytes) or ("T", length)
        self.synced = 0
        self.versions = {0: b""}

    def content(self, count):
        if count in self.versions:
            return self.versions[count]
        start = max(n for n in self.versions if n <= count)
        data = bytearray(self.versions[start])
        for op in self.ops[start:count]:
            if op[0] == "W":
                _, offset, payload = op
                if len(data) < offset:
                    data.extend(b"\0" * (offset - len(data)))
                data[offset:offset + len(payload)] = payload
            else:
                length = op[1]
                if len(data) > length:
                    del data[length:]
                else:
                    data.extend(b"\0" * (length - len(data)))
        result = bytes(data)
        self.versions[count] = result
        return result


class Folder:
    def __init__(self, key, entries=None):
        self.key = key
        self.durable = dict(entries or {})
        self.ops = []  # ("add", name, target) / ("del", name) / ("move", old, new)
        self.synced = 0
        self.logical = dict(self.durable)

    def entries(self, count):
        entries = dict(self.durable)
        for op in self.ops[:count]:
            apply_entry(entries, op)
        return entries


def apply_entry(entries, op):
    if op[0] == "add":
        entries[op[1]] = op[2]
    elif op[0] == "del":
        entries.pop(op[1], None)
    elif op[0] == "move":
        if op[1] in entries:
            entries[op[2]] = entries.pop(op[1])


class Model:
    """The files under the root as the calls left them, and what each crash may keep."""

    def __init__(self, root):
        self.root = root
        self.files = {}    # key -> File
        self.folders = {root: Folder(root)}
        self.inodes = {}   # inode -> key of the file it is now
        self.serial = 0
        self.problems = []

    def split(self, path):
        folder, name = os.path.split(path)
        return folder, name

    def folder_of(self, path):
        folder, name = self.split(path)
        return self.folders.get(folder), name

    def entry_op(self, folder, op):
        folder.ops.append(op)
        apply_entry(folder.logical, op)

    def file_for(self, inode):
        key = self.inodes.get(inode)
        return self.files.get(key) if key else None

    def apply(self, fields):
        kind = fields[0]
        if kind == "C":
            inode, path = int(fields[1]), fields[2]
            self.serial += 1
            key = "f%d" % self.serial
            self.files[key] = File(key)
            self.inodes[inode] = key
            folder, name = self.folder_of(path)
            if folder is None:
                self.problems.append("a file made in a folder never seen: " + path)
                return
            self.entry_op(folder, ("add", name, ("file", key)))
        elif kind == "W":
            target = self.file_for(int(fields[1]))
            if target is None:
                self.problems.append("a write to a file never seen made")
                return
            target.ops.append(("W", int(fields[2]), bytes.fromhex(fields[3])))
        elif kind == "T":
            target = self.file_for(int(fields[1]))
            if target is not None:
                target.ops.append(("T", int(fields[2])))
        elif kind == "S":
            target = self.file_for(int(fields[1]))
            if target is not None:
                target.synced = len(target.ops)
        elif kind == "D":
            folder = self.folders.get(fields[1])
            if folder is not None:
                folder.synced = len(folder.ops)
        elif kind == "A":
            for item in list(self.files.values()) + list(self.folders.values()):
                item.synced = len(item.ops)
        elif kind == "M":
            path = fields[1]
            parent, name = self.folder_of(path)
            if parent is None:
                self.problems.append("a folder made in a folder never seen: " + path)
                return
            self.folders[path] = Folder(path)
            self.entry_op(parent, ("add", name, ("folder", path)))
        elif kind in ("U", "X"):
            parent, name = self.folder_of(fields[1])
            if parent is not None:
                self.entry_op(parent, ("del", name))
        elif kind in ("R", "N", "L"):
            old, new = fields[1], fields[2]
            old_parent, old_name = self.folder_of(old)
            new_parent, new_name = self.folder_of(new)
            if old_parent is None or new_parent is None:
                self.problems.append("a name moved from or to a folder never seen: %s -> %s" % (old, new))
                return
            target = old_parent.logical.get(old_name)
            if target is None or target[0] != "file":
                self.problems.append("a name moved that the model does not know as a file: " + old)
                return
            if kind == "L":
                self.entry_op(new_parent, ("add", new_name, target))
            elif old_parent is new_parent:
                self.entry_op(old_parent, ("move", old_name, new_name))
            else:
                self.entry_op(new_parent, ("add", new_name, target))
                self.entry_op(old_parent, ("del", old_name))
        elif kind == "?":
            self.problems.append("a call the replay cannot model: %s on %s" % (fields[1], fields[2]))

    def items(self):
        return list(self.files.values()) + list(self.folders.values())

    def crash_states(self):
        """The states a power loss now may leave, each as {item key: how many of its ops survive}."""
        items = self.items()
        lost = {item.key: item.synced for item in items}
        kept = {item.key: len(item.ops) for item in items}
        states = [lost, kept]
        for item in items:
            for count in range(item.synced, len(item.ops) + 1):
                for base in (lost, kept):
                    if base[item.key] != count:
                        state = dict(base)
                        state[item.key] = count
                        states.append(state)
        return states

    def tree(self, state):
        """path -> (file key, op count) of every file a state shows."""
        shown = {}
        pending = [self.root]
        while pending:
            path = pending.pop()
            folder = self.folders[path]
            for name, target in folder.entries(state.get(folder.key, 0)).items():
                child = os.path.join(path, name)
                if target[0] == "folder":
                    if target[1] in self.folders:
                        pending.append(target[1])
                else:
                    shown[child] = (target[1], state.get(target[1], 0))
        return shown


# --- the checks ---------------------------------------------------------------------------------

class Checker:
    def __init__(self, model, writer, scratch, root):
        self.model = model
        self.writer = writer
        self.scratch = scratch
        self.root = root
        self.store = os.path.join(root, "data", "purslet", "purslet.sqlite")
        self.settings = os.path.join(root, "config", "purslet", "settings.json")
        self.stores = {}
        self.documents = {}
        self.opened = 0

    def content(self, shown, path):
        entry = shown.get(path)
        return None if entry is None else self.model.files[entry[0]].content(entry[1])

    def store_facts(self, shown):
        """(opens, detail, expense ids, category count) of the store a state shows, or None."""
        parts = [shown.get(self.store + suffix) for suffix in ("", "-wal", "-journal")]
        if parts[0] is None:
            return None
        key = tuple(parts)
        if key in self.stores:
            return self.stores[key]
        place = os.path.join(self.scratch, "state")
        shutil.rmtree(place, ignore_errors=True)
        os.makedirs(place)
        file = os.path.join(place, "purslet.sqlite")
        for suffix, part in zip(("", "-wal", "-journal"), parts):
            if part is not None:
                with open(file + suffix, "wb") as handle:
                    handle.write(self.model.files[part[0]].content(part[1]))
        self.opened += 1
        run = subprocess.run([self.writer, file, "0"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=dict(os.environ, TZ="UTC"))
        if run.returncode != 0:
            facts = (False, run.stderr.decode(errors="replace").strip(), set(), 0)
        else:
            try:
                database = sqlite3.connect(file)
                check = database.execute("PRAGMA integrity_check").fetchone()[0]
                ids = {row[0] for row in database.execute("SELECT id FROM expense")}
                categories = database.execute("SELECT count(*) FROM category").fetchone()[0]
                database.close()
                facts = (check == "ok", "integrity_check: " + check, ids, categories)
            except sqlite3.Error as error:
                facts = (False, "sqlite: %s" % error, set(), 0)
        self.stores[key] = facts
        return facts

    def document(self, shown, path):
        entry = shown[path]
        if entry in self.documents:
            return self.documents[entry]
        try:
            value = json.loads(self.model.files[entry[0]].content(entry[1]).decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            value = None
        self.documents[entry] = value
        return value

    def check(self, state, needs):
        """The faults of one state, given what had been reported by then."""
        shown = self.model.tree(state)
        faults = []
        settings = None
        if self.settings in shown:
            settings = self.document(shown, self.settings)
            if not isinstance(settings, dict):
                faults.append("the settings file is not whole")
                settings = None
        backups = {}
        for path in shown:
            name = os.path.basename(path)
            if name.startswith("purslet-backup-") and name.endswith(".json") and "/backups/" in path:
                document = self.document(shown, path)
                if not isinstance(document, dict) or document.get("version") != 2:
                    faults.append("a backup file is not whole: " + os.path.relpath(path, self.root))
                else:
                    backups.setdefault(os.path.dirname(path), []).append(document)
        named = settings is not None and any(k.startswith("automaticBackupLastAt") for k in settings)
        if named and not any(documents and any(d.get("categories") for d in documents)
                             for documents in backups.values()):
            faults.append("the settings name an automatic backup, and no backup with the categories is there")
        facts = self.store_facts(shown)
        if needs["launched"]:
            if settings is None:
                faults.append("the first launch ended and its settings are gone")
            elif not named:
                faults.append("the first launch ended and its settings name no backup")
        if facts is None:
            if needs["launched"] or needs["acknowledged"]:
                faults.append("the store is gone")
        else:
            opens, detail, ids, categories = facts
            if not opens:
                faults.append("the store does not open: " + detail)
            else:
                missing = needs["acknowledged"] - ids
                if missing:
                    faults.append("%d reported saves are missing" % len(missing))
                if needs["launched"] and categories == 0:
                    faults.append("the first launch ended and its categories are gone")
        return faults


def main():
    app, writer, recorder = sys.argv[1:4]
    drop = "--drop-sync" in sys.argv[4:]
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as top:
        top = os.path.realpath(top)
        root = os.path.join(top, "home")
        scratch = os.path.join(top, "scratch")
        os.makedirs(root, mode=0o700)
        os.makedirs(scratch, mode=0o700)
        log = os.path.join(scratch, "calls.log")
        env = environment(root, scratch, recorder, log, drop)

        run_app(app, env, root, True)
        mark(log, "launched")
        store = os.path.join(root, "data", "purslet", "purslet.sqlite")
        subprocess.run([writer, store, str(SAVES)], env=env, check=True, stdout=subprocess.DEVNULL)
        mark(log, "written")
        run_app(app, env, root, False)
        mark(log, "reopened")

        model = Model(root)
        checker = Checker(model, writer, scratch, root)
        launched = False
        acknowledged = set()
        checked = {}  # state key -> (launched, how many saves reported) it was checked against
        failing = {}
        calls = 0
        reported = b""
        with open(log) as handle:
            for line in handle:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "Q":
                    launched = launched or fields[1] == "launched"
                    continue
                if fields[0] == "O":
                    reported += bytes.fromhex(fields[1]) if len(fields) > 1 else b""
                    lines = reported.split(b"\n")
                    reported = lines.pop()
                    acknowledged |= {int(n) for n in lines if n.strip().isdigit()}
                else:
                    calls += 1
                    model.apply(fields)
                for state in model.crash_states():
                    key = tuple(sorted((k, v) for k, v in state.items() if v))
                    # Checked already against what had been reported by then, or more.
                    earlier = checked.get(key)
                    if earlier is not None and earlier[0] >= launched and earlier[1] >= len(acknowledged):
                        continue
                    checked[key] = (launched, len(acknowledged))
                    faults = checker.check(state, {"launched": launched, "acknowledged": set(acknowledged)})
                    if faults:
                        failing[key] = faults
                if failing and drop:
                    break
        if model.problems:
            fail("the recording cannot be replayed: " + "; ".join(sorted(set(model.problems))[:5]))
        if calls == 0:
            fail("nothing was recorded: is the recorder loaded?")
        if not acknowledged and not drop:
            fail("the writer reported no save")

        summary = "%d calls recorded, %d states replayed (%d store states opened), %.0f s" % (
            calls, len(checked), checker.opened, time.monotonic() - started)
        print(summary)
        kinds = {}
        for faults in failing.values():
            for fault in faults:
                kinds[fault] = kinds.get(fault, 0) + 1
        for fault, count in sorted(kinds.items(), key=lambda item: -item[1])[:10]:
            print("  %5d states: %s" % (count, fault))
        if drop:
            if not failing:
                fail("a writer without a single fsync left no state that loses anything: the replay sees nothing")
            print("a writer without fsyncs is caught")
            return
        if failing:
            fail("%d of %d states lose what was reported" % (len(failing), len(checked)))
        print("every state opens whole with every reported save")


if __name__ == "__main__":
    main()
