#!/usr/bin/env python3
"""First frame of the real app with an automatic backup due, against the same start with
automatic backups switched off.

    first_frame_backups.py PURSLET MAKE_STORE [EXPENSES] [RUNS]

Makes a store of EXPENSES generated expenses (default 100000) in a private XDG_DATA_HOME, then
runs `purslet --self-test` RUNS times (default 21) in each state, alternating: "due" has no
backups folder and the default settings (a backup is due at start-up), "off" has the switch off.
Prints both medians and their ratio (the goal: due within 5% of off).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def main():
    app, make_store = sys.argv[1], sys.argv[2]
    expenses = sys.argv[3] if len(sys.argv) > 3 else "100000"
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 21
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data", "purslet")
        config = os.path.join(folder, "config", "purslet")
        os.makedirs(data, mode=0o700)
        os.makedirs(config, mode=0o700)
        store = os.path.join(data, "purslet.sqlite")
        subprocess.run([make_store, store, expenses], check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"), QT_QPA_PLATFORM="offscreen")
        times = {"due": [], "off": []}
        for _ in range(runs):
            for state in ("due", "off"):
                shutil.rmtree(os.path.join(data, "backups"), ignore_errors=True)
                with open(os.path.join(config, "settings.json"), "w") as handle:
                    handle.write('{"automaticBackupsEnabled": false}' if state == "off" else "{}")
                out = subprocess.run([app, "--self-test", "-appLanguage=en", "--store=" + store], env=env,
                                     capture_output=True, text=True, check=True).stdout
                line = next(l for l in out.splitlines() if l.startswith("first frame after "))
                times[state].append(int(line.split()[3]))
        due, off = statistics.median(times["due"]), statistics.median(times["off"])
        print("first frame, %s expenses, %d runs each: due %d ms, off %d ms, ratio %.3f" %
              (expenses, runs, due, off, due / off))


if __name__ == "__main__":
    main()
