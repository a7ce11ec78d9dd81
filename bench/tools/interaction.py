#!/usr/bin/env python3
"""Interactions of the real window, key to first changed frame.

Runs the purslet executable on a generated store under an X server (Xvfb), types keys into its
window through the X test extension (xdotool) and reads the app's own timing log
(PURSLET_FRAME_LOG: each key press as the app received it, each frame swapped, each wait of the
interface thread). For every workload it reports the milliseconds from the key to the first frame
swapped after it, and the longest wait of the interface thread until the window was quiet again. The jobs of the main menu (export, back up,
restore of that backup) go through the desktop's file dialog; for them it reports the longest
wait of the interface thread from the dialog's answer until the job is done and drawn.

    interaction.py --bin DIR --display :N --work DIR [--sizes 100000,1000000] [--runs 3]
                   [--json FILE]

Prints one JSON document on standard output (a list of rows) unless --json names a file.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

GOAL_MS = 16.0


def progress(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


class Log:
    """The app's timing log, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.events = []
        self._offset = 0
        self._partial = ""

    def poll(self):
        try:
            with open(self.path) as f:
                f.seek(self._offset)
                chunk = f.read()
                self._offset = f.tell()
        except FileNotFoundError:
            return
        text = self._partial + chunk
        lines = text.split("\n")
        self._partial = lines.pop()
        for line in lines:
            parts = line.split()
            if len(parts) >= 2:
                self.events.append((parts[0], int(parts[1]), int(parts[2]) if len(parts) > 2 else None))

    def wait_for(self, kind, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.poll()
            if any(e[0] == kind for e in self.events):
                return True
            time.sleep(0.02)
        return False

    def wait_quiet(self, since, quiet=0.3, timeout=5.0):
        """Until no frame was swapped for `quiet` seconds, after at least one event past index
        `since` (the key). Waits shorter than a frame are ignored: on a busy machine the
        heartbeat is late now and then without anything to draw."""
        deadline = time.monotonic() + timeout
        last_count = -1
        last_change = time.monotonic()
        while time.monotonic() < deadline:
            self.poll()
            count = sum(1 for e in self.events[since:] if e[0] != "stall" or e[2] >= 16)
            now = time.monotonic()
            if count != last_count:
                last_count = count
                last_change = now
            elif now - last_change >= quiet and count > 0:
                return True
            time.sleep(0.02)
        return False


def measure(log, since):
    """Key to first frame after it (ms) and the longest wait (ms) from the key on."""
    events = log.events[since:]
    key = next((e for e in events if e[0] == "key"), None)
    if key is None:
        return None, None
    after = [e for e in events if e[1] >= key[1]]
    frame = next((e for e in after if e[0] == "frame"), None)
    stalls = [e[2] for e in after if e[0] == "stall"]
    latency = (frame[1] - key[1]) / 1000.0 if frame else None
    return latency, (max(stalls) if stalls else 0)


def xdotool(display, *words):
    subprocess.run(["xdotool", *words], env=dict(os.environ, DISPLAY=display), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def find_window(display, pid, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    return None


def dialog_window(display, pid, main, timeout=15.0):
    """The app's window other than its main one (the desktop's file dialog) once it shows."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
        others = [w for w in found.stdout.split() if w != main]
        if others:
            return others[-1]
        time.sleep(0.1)
    return None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wait_idle(log, pid, since, timeout):
    """Until the window drew nothing for a second and the process used (almost) no processor
    for half a second: a job on a worker draws little while it runs."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        log.wait_quiet(since, quiet=1.0, timeout=max(1.0, deadline - time.monotonic()))
        before = cpu_ticks(pid)
        time.sleep(0.5)
        if cpu_ticks(pid) - before <= 2:
            return True
    return False


def new_files(folder, suffix, known):
    found = set()
    for root, _dirs, files in os.walk(folder):
        if os.path.join("purslet", "backups") in root:
            continue  # the automatic backups
        for name in files:
            path = os.path.join(root, name)
            if name.endswith(suffix) and path not in known:
                found.add(path)
    return found


def run_once(bindir, display, work, store, label, attempt, samples):
    run_dir = os.path.join(work, f"interaction-{label}-{attempt}")
    # A folder left by an earlier run holds its log, files and settings: start afresh.
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(run_dir)
    # Saving adds expenses: each run starts from the same store.
    copy = os.path.join(run_dir, "store.sqlite")
    shutil.copyfile(store, copy)
    log_path = os.path.join(run_dir, "frames.log")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display, XDG_CONFIG_HOME=run_dir, XDG_DATA_HOME=run_dir,
               HOME=run_dir, PURSLET_FRAME_LOG=log_path)
    env.pop("QT_QPA_PLATFORMTHEME", None)
    process = subprocess.Popen([os.path.join(bindir, "purslet"), "-appLanguage=en", f"--store={copy}"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = Log(log_path)
    try:
        if not log.wait_for("loaded", 300):
            progress(f"interaction: {label}: the store did not load")
            return False
        log.wait_quiet(0, quiet=0.5, timeout=30)
        stalls = [e[2] for e in log.events if e[0] == "stall"]
        samples.setdefault("longest frame during load", []).append(float(max(stalls) if stalls else 0))
        window = find_window(display, process.pid)
        if window is None:
            progress(f"interaction: {label}: no window")
            return False
        def focus(target, settle=0.3):
            xdotool(display, "windowfocus", "--sync", target)
            time.sleep(settle)
            log.poll()

        focus(window)

        def step(name, *keys, quiet=0.3):
            log.poll()
            since = len(log.events)
            xdotool(display, "key", "--clearmodifiers", *keys)
            log.wait_quiet(since, quiet=quiet)
            latency, longest = measure(log, since)
            if os.environ.get("PURSLET_INTERACTION_DEBUG"):
                progress(f"  {name or keys}: {len(log.events) - since} events, {latency} ms, wait {longest} ms")
            if name:
                if latency is None:
                    progress(f"interaction: {label}: {name}: no frame after the key")
                else:
                    samples.setdefault(name, []).append(latency)
                    samples.setdefault(name + " (longest wait)", []).append(float(longest))

        def settle():
            log.poll()
            log.wait_quiet(max(0, len(log.events) - 1), quiet=0.3)

        # The first opening of the Analysis tab, then back.
        step("first opening of Analysis (Ctrl+2)", "ctrl+2")
        step(None, "ctrl+1")
        for _ in range(5):
            step("previous month (Ctrl+Left)", "ctrl+Left")
        step(None, "ctrl+Right")
        for _ in range(5):
            step("open the add form (Ctrl+N)", "ctrl+n")
            step(None, "Escape")
        for _ in range(5):
            step(None, "ctrl+n")
            xdotool(display, "type", "--delay", "20", "12.50")
            settle()
            step("save an expense (Enter)", "Return")

        # The jobs of the main menu, through the desktop's file dialog: the longest wait of the
        # interface thread from the dialog's answer until the job is done and drawn.
        def file_job(name, entry, answer, written_suffix=None, confirm=None, timeout=600):
            known = new_files(run_dir, written_suffix, set()) if written_suffix else set()
            # Without a window manager the closed dialog leaves the keyboard to no window.
            focus(window)
            xdotool(display, "key", "F10")
            time.sleep(0.4)
            for _ in range(entry):
                xdotool(display, "key", "Down")
            xdotool(display, "key", "Return")
            dialog = dialog_window(display, process.pid, window)
            if dialog is None:
                progress(f"interaction: {label}: {name}: no file dialog")
                return None
            focus(dialog, settle=0.5)
            since = len(log.events)
            answer()
            if confirm:
                # The question comes once the chosen file is read (a worker's job of seconds for a
                # large backup): keys typed before it land on the screen behind it.
                if not wait_idle(log, process.pid, since, timeout):
                    progress(f"interaction: {label}: {name}: no question")
                    return None
                xdotool(display, "windowfocus", "--sync", window)
                confirm()
            if not wait_idle(log, process.pid, since, timeout):
                progress(f"interaction: {label}: {name}: did not finish")
                return None
            stalls = [e[2] for e in log.events[since:] if e[0] == "stall"]
            written = new_files(run_dir, written_suffix, known) if written_suffix else set()
            if written_suffix and not written:
                progress(f"interaction: {label}: {name}: nothing was written")
                return None
            samples.setdefault(f"{name}: longest frame", []).append(float(max(stalls) if stalls else 0))
            return sorted(written)[0] if written else True

        def save_here():
            xdotool(display, "key", "Return")

        file_job("export CSV", 2, save_here, ".csv")
        backup = file_job("back up", 3, save_here, ".json")
        if isinstance(backup, str):
            def open_backup():
                xdotool(display, "key", "ctrl+l")
                time.sleep(0.3)
                xdotool(display, "type", "--delay", "5", backup)
                time.sleep(0.3)
                xdotool(display, "key", "Return")

            def confirm_restore():
                # The question has Cancel focused: Tab to "Restore".
                xdotool(display, "key", "Tab")
                xdotool(display, "key", "Return")

            file_job("restore the backup", 4, open_backup, confirm=confirm_restore)
        return True
    finally:
        process.terminate()
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(prog="interaction")
    parser.add_argument("--bin", required=True)
    parser.add_argument("--display", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", default="")
    args = parser.parse_args()
    if not shutil.which("xdotool"):
        progress("interaction: xdotool is not installed (scripts/bootstrap installs it)")
        return 1
    rows = []
    for size in [int(s) for s in args.sizes.split(",") if s]:
        label = f"{size // 1000}k" if size < 1_000_000 else f"{size // 1_000_000}M"
        store = os.path.join(args.work, f"interaction-{label}.sqlite")
        if not os.path.exists(store):
            progress(f"interaction: making a store of {size}")
            subprocess.run([os.path.join(args.bin, "purslet-make-store"), store, str(size), "8", "--recent"],
                           check=True, stdout=subprocess.DEVNULL)
        samples = {}
        for attempt in range(args.runs):
            progress(f"interaction: {label}, run {attempt + 1} of {args.runs}")
            run_once(args.bin, args.display, args.work, store, label, attempt, samples)
        for name, values in samples.items():
            if name.endswith("(longest wait)"):
                continue
            median = statistics.median(values)
            waits = samples.get(name + " (longest wait)", [])
            rows.append(dict(workload=name, size=size, median_ms=median, max_ms=max(values), samples=len(values),
                             longest_wait_ms=max(waits) if waits else None, goal_ms=GOAL_MS,
                             verdict="ok" if median <= GOAL_MS else f"over {GOAL_MS:.0f} ms"))
    text = json.dumps(rows, indent=2)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    else:
        print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
