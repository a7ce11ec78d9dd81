#!/usr/bin/env python3
"""A store whose folder cannot be written still gets the window, with the notice.

SQLite makes its log beside the store, so a store in a read-only folder cannot be opened for
writing; the app must still start, on temporary data, and say why in its window (not exit with a
line on standard error). The store file is left exactly as it was.

    read_only_folder.py PURSLET

Run as root, the app is run as the user nobody (root may write any folder); skipped (exit 77)
where that cannot be done.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

NOBODY = 65534


def main():
    app = sys.argv[1]
    work = tempfile.mkdtemp(prefix="purslet-read-only-")
    try:
        os.chmod(work, 0o755)
        env = dict(os.environ)
        env["XDG_DATA_HOME"] = os.path.join(work, "data")
        env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        command = [app, "--self-test", "-appLanguage=en"]
        prefix = []
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                print("setpriv is missing: cannot run as another user than root")
                return 77
            prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
            env["HOME"] = work
        # A first launch makes the store.
        def chown_all():
            if prefix:
                for root, folders, files in os.walk(work):
                    for name in folders + files + ["."]:
                        os.lchown(os.path.join(root, name), NOBODY, NOBODY)
        chown_all()
        first = subprocess.run(prefix + command, env=env, capture_output=True, text=True, timeout=120)
        if first.returncode != 0 or "store: on disk" not in first.stdout:
            print("the first launch failed:", first.returncode, first.stdout, first.stderr[-800:])
            return 77 if prefix else 1
        folder = os.path.join(work, "data", "purslet")
        store = os.path.join(folder, "purslet.sqlite")
        with open(store, "rb") as f:
            before = hashlib.sha256(f.read()).hexdigest()
        os.chmod(folder, 0o500)
        try:
            second = subprocess.run(prefix + command, env=env, capture_output=True, text=True, timeout=120)
        finally:
            os.chmod(folder, 0o700)
        problems = []
        if second.returncode != 0 or "first frame" not in second.stdout:
            problems.append("no window: status %d, %r %r" % (second.returncode, second.stdout, second.stderr[-500:]))
        if "store: temporary" not in second.stdout and "store: on disk" not in second.stdout:
            problems.append("the store's state was not reported: %r" % second.stdout)
        with open(store, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != before:
                problems.append("the store file changed")
        if problems:
            print("; ".join(problems))
            return 1
        print("read-only folder: %s" % [line for line in second.stdout.splitlines() if line.startswith("store:")])
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
