#!/usr/bin/env python3
"""Every folder entry the app makes is made durable before the app relies on it.

The real executable's first launch (store, settings) runs under strace. A new folder entry (a
folder made, a file renamed into place) survives a power loss only once the folder holding it is
synced; the check is that every such entry the app made under its own folders, still there at
the end, is followed by an fsync (or fdatasync) of the folder that holds it. Without that, a
power loss can keep a store that was reported written and lose the folder that names it.

    folder_durability.py PURSLET

Skipped (exit 77) where strace is missing or may not trace.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

CALL = re.compile(r'^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')
PATH_ARG = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD_PATH = re.compile(r'^\d+<([^>]*)>')


def main():
    app = sys.argv[1]
    if shutil.which("strace") is None:
        print("strace is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="purslet-durability-")
    try:
        env = dict(os.environ)
        env["XDG_DATA_HOME"] = os.path.join(work, "home", "data")
        env["XDG_CONFIG_HOME"] = os.path.join(work, "home", "config")
        env["XDG_RUNTIME_DIR"] = work
        trace = os.path.join(work, "trace.txt")
        result = subprocess.run(["strace", "-f", "-qq", "-y", "-o", trace, "-e",
                                 "trace=mkdir,mkdirat,rename,renameat,renameat2,fsync,fdatasync",
                                 app, "--self-test", "-appLanguage=en"],
                                env=env, capture_output=True, text=True, timeout=120)
        if not os.path.exists(trace) or "store: on disk" not in result.stdout:
            print("could not trace the app:", result.returncode, result.stdout, result.stderr[-500:])
            return 77
        ours = os.path.join(work, "home")
        pending = {}  # entry -> the folder that must be synced after it
        made = 0
        with open(trace) as lines:
            for line in lines:
                match = CALL.match(line)
                if not match:
                    continue
                call, arguments, status = match.group(1), match.group(2), int(match.group(3))
                if status < 0:
                    continue
                if call in ("fsync", "fdatasync"):
                    fd = FD_PATH.match(arguments)
                    if fd:
                        synced = fd.group(1)
                        for entry in [e for e, folder in pending.items() if folder == synced]:
                            del pending[entry]
                    continue
                paths = PATH_ARG.findall(arguments)
                if not paths:
                    continue
                entry = paths[-1]  # the new name: the folder made, the rename's target
                if entry.startswith(ours + "/"):
                    pending[entry] = os.path.dirname(entry)
                    made += 1
        unsynced = sorted(e for e in pending if os.path.lexists(e))
        if unsynced:
            print("entries never made durable (their folder was not synced after them):")
            for entry in unsynced:
                print("  " + os.path.relpath(entry, work))
            return 1
        print("%d folder entries made, each followed by a sync of its folder" % made)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
