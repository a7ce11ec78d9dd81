#!/usr/bin/env python3
"""A catch-up of recurring expenses killed at any moment adds each due occurrence exactly once.

A store holds rules whose occurrences have not arrived for years (daily ones started ten years
ago, some with long notes, every other week on two weekdays, monthly on the 31st and on the
last day, yearly on 29 February, one ending after a count, one skipped day), next to an asking
rule and a paused one, which add nothing. Launched, the real app brings in some 40,000
occurrences at once (a worker writes them in one transaction, then the window takes them in).
Each round kills it (SIGKILL) at a random moment of that launch, then runs it again until the
catch-up is stored, and a second longer, and ends it: the store must
pass SQLite's integrity check and hold every due occurrence exactly once, each as one expense
on its own day at 12:00 with the rule's amount and note, and nothing else changed (every other
table as before, no expense without its ledger row).

    catch_up_kill.py PURSLET STORE_WRITER [ROUNDS]

The days due are worked out here from the rules, apart from the app, so a catch-up that adds a
wrong day, one too many or one too few fails even when every round agrees with the others.
"""
import calendar
import datetime
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
from zoneinfo import ZoneInfo

from store_folder import environment, store_path, contents

TIMEOUT = 180
# Copied store files get a new identity when opened beside the original: not the user's data.
# What a catch-up writes: its expenses and ledger rows, and how far each rule was handled.
CATCH_UP_TABLES = ("expense", "recurringOccurrence", "recurringRule")


def local_zone():
    return ZoneInfo(os.environ.get("TZ") or "Europe/Berlin")


def iso(day):
    return day.isoformat()


def months_from(start, step):
    index = start.year * 12 + start.month - 1 + step
    return index // 12, index % 12 + 1


# The rules, as the store holds them; "due" gives the days each must have brought in by today.
def rules_for(today):
    def daily(start, interval, count=None):
        days, day = [], start
        while day <= today and (count is None or len(days) < count):
            days.append(day)
            day += datetime.timedelta(days=interval)
        return days

    def weekly(start, interval, weekdays):
        first_monday = start - datetime.timedelta(days=start.weekday())
        days, day = [], start
        while day <= today:
            week = (day - first_monday).days // 7
            if week % interval == 0 and weekdays & (1 << day.weekday()):
                days.append(day)
            day += datetime.timedelta(days=1)
        return days

    def monthly(start, interval, wanted):  # wanted 0: the last day
        days, step = [], 0
        while True:
            year, month = months_from(start, step)
            length = calendar.monthrange(year, month)[1]
            day = datetime.date(year, month, length if wanted == 0 else min(wanted, length))
            if day > today:
                return days
            if day >= start:
                days.append(day)
            step += interval

    def yearly(start):
        days, year = [], start.year
        while True:
            length = calendar.monthrange(year, start.month)[1]
            day = datetime.date(year, start.month, min(start.day, length))
            if day > today:
                return days
            days.append(day)
            year += 1

    ten_years = today - datetime.timedelta(days=3652)
    skipped = ten_years + datetime.timedelta(days=400)
    rules = [
        # id, amount, note, start, frequency, interval, weekdays, dayOfMonth, endKind, endCount,
        # arrival, paused, due days
        (1, 350, "Coffee", ten_years, "daily", 1, 0, 1, "never", None, "automatic", 0,
         [d for d in daily(ten_years, 1) if d != skipped]),
        (3, 2990, "Weekly shop", ten_years, "weekly", 2, 0b0001001, 1, "never", None, "automatic", 0,
         weekly(ten_years, 2, 0b0001001)),
        (4, 95000, "Rent", datetime.date(2015, 1, 31), "monthly", 1, 0, 31, "never", None, "automatic", 0,
         monthly(datetime.date(2015, 1, 31), 1, 31)),
        (5, 1999, "Phone", datetime.date(2015, 11, 30), "monthly", 3, 0, 0, "never", None, "automatic", 0,
         monthly(datetime.date(2015, 11, 30), 3, 0)),
        (6, 4900, "Insurance", datetime.date(2016, 2, 29), "yearly", 1, 0, 29, "never", None, "automatic", 0,
         yearly(datetime.date(2016, 2, 29))),
        (7, 500, "Parking", ten_years, "daily", 3, 0, 1, "afterCount", 500, "automatic", 0,
         daily(ten_years, 3, 500)),
        # Asked for: on the "Due" list, never added by the catch-up.
        (8, 7000, "Electricity", today - datetime.timedelta(days=20), "daily", 1, 0, 1, "never", None, "asked", 0,
         []),
        (9, 800, "Gym", ten_years, "daily", 1, 0, 1, "never", None, "automatic", 1, []),
    ]
    # Daily ones with long notes, so the writing lasts long enough for kills to fall inside it.
    for number in range(8):
        start = ten_years + datetime.timedelta(days=number * 17)
        rules.append((10 + number, 100 + number, "Daily %d %s" % (number, "n" * 400), start, "daily", 1, 0, 1,
                      "never", None, "automatic", 0, daily(start, 1)))
    return rules, skipped


def write_rules(path, rules, skipped):
    database = sqlite3.connect(path)
    try:
        with database:
            for (rule_id, cents, note, start, frequency, interval, weekdays, day_of_month, end_kind, end_count,
                 arrival, paused, _) in rules:
                database.execute(
                    "INSERT INTO recurringRule (id, amountCents, category, note, startDay, frequency, interval, "
                    "weekdays, dayOfMonth, endKind, endDay, endCount, arrival, paused, handledThrough) "
                    "VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, NULL)",
                    (rule_id, cents, note, iso(start), frequency, interval, weekdays, day_of_month, end_kind,
                     end_count, arrival, paused))
            database.execute("INSERT INTO recurringException (rule, day, skipped, amountCents, note, "
                             "changesCategory, category) VALUES (1, ?, 1, NULL, NULL, 0, NULL)", (iso(skipped),))
    finally:
        database.close()


def ledger_count(path):
    try:
        database = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=0.2)
        try:
            return database.execute("SELECT count(*) FROM recurringOccurrence").fetchone()[0]
        finally:
            database.close()
    except sqlite3.Error:
        return -1


def check_caught_up(before, now, rules, zone):
    """What is wrong with the store `now` against the store `before` plus every due occurrence."""
    problems = []
    for table, rows in before.items():
        if table not in CATCH_UP_TABLES and now.get(table) != rows:
            problems.append("table %s changed" % table)
    # A rule keeps everything but how far it was handled.
    if [row[:-1] for row in now["recurringRule"]] != [row[:-1] for row in before["recurringRule"]]:
        problems.append("a rule changed: %s" % now["recurringRule"])
    expected = {(rule[0], iso(day)) for rule in rules for day in rule[12]}
    ledger = now["recurringOccurrence"]
    keys = [(rule, day) for rule, day, _, _ in ledger]
    if len(keys) != len(set(keys)):
        problems.append("an occurrence is in the ledger twice")
    missing, extra = expected - set(keys), set(keys) - expected
    if missing:
        problems.append("%d due occurrences missing, e.g. %s" % (len(missing), sorted(missing)[:3]))
    if extra:
        problems.append("%d occurrences that are not due, e.g. %s" % (len(extra), sorted(extra)[:3]))
    by_rule = {rule[0]: rule for rule in rules}
    # expense: id, amount, amountCents, date, note, createdAt, category
    old_ids = {row[0] for row in before["expense"]}
    new_expenses = {row[0]: row for row in now["expense"] if row[0] not in old_ids}
    if {row for row in before["expense"]} - set(now["expense"]):
        problems.append("an expense the store held was changed or removed")
    linked = set()
    for rule_id, day, state, expense in ledger:
        if state != "added" or expense is None:
            problems.append("occurrence %d %s is %s (expense %s)" % (rule_id, day, state, expense))
            break
        if expense in linked:
            problems.append("expense %d is the ledger's twice" % expense)
            break
        linked.add(expense)
        row = new_expenses.get(expense)
        if row is None:
            problems.append("occurrence %d %s names expense %d, which is not a new one" % (rule_id, day, expense))
            break
        moment = datetime.datetime.fromtimestamp(row[3], zone)
        rule = by_rule[rule_id]
        if (moment.date().isoformat(), moment.hour, moment.minute) != (day, 12, 0) or \
                row[4] != rule[2] or round(row[1] * 100) != rule[1]:
            problems.append("occurrence %d %s became %r" % (rule_id, day, row))
            break
    unlinked = set(new_expenses) - linked
    if unlinked:
        problems.append("%d new expenses without their occurrence, e.g. %s"
                        % (len(unlinked), [new_expenses[i] for i in sorted(unlinked)[:2]]))
    return problems


def start_app(app, folder):
    return subprocess.Popen([app, "-appLanguage=en"], env=environment(folder), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


# The log past this size: the catch-up's rows are being written (opening the store writes at
# most a page or two into it).
WRITING_LOG_SIZE = 256 * 1024


def log_size(folder):
    try:
        return os.path.getsize(store_path(folder) + "-wal")
    except OSError:
        return 0


def run_until_caught_up(app, folder, due):
    """Runs the app until the store's ledger holds `due` occurrences, and a second more (an
    occurrence added twice would come then), then ends it as the desktop does (SIGTERM).
    Returns the seconds from the launch to the commit and from the start of the writing to the
    commit, or a text saying what went wrong."""
    started = time.monotonic()
    writing = None
    process = start_app(app, folder)
    try:
        while ledger_count(store_path(folder)) < due:
            if writing is None and log_size(folder) > WRITING_LOG_SIZE:
                writing = time.monotonic()
            if process.poll() is not None:
                return "the app ended before the catch-up was stored: status %d" % process.returncode
            if time.monotonic() - started > TIMEOUT:
                return "the catch-up was not stored within %d s" % TIMEOUT
            time.sleep(0.005)
        stored = time.monotonic()
        time.sleep(1.0)
        if process.poll() is not None:
            return "the app ended after the catch-up: status %d" % process.returncode
        return stored - started, stored - (writing or stored)
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        process.wait(timeout=TIMEOUT)


def launch_to_the_end(app, folder):
    return subprocess.run([app, "--self-test", "-appLanguage=en"], env=environment(folder),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, text=True)


def main():
    app, writer = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    seed = int(os.environ.get("PURSLET_KILL_SEED", "20270104"))
    rng = random.Random(seed)
    zone = local_zone()
    work = tempfile.mkdtemp(prefix="purslet-catch-up-kill-")
    try:
        seed_folder = os.path.join(work, "seed")
        os.makedirs(os.path.dirname(store_path(seed_folder)))
        result = subprocess.run([writer, store_path(seed_folder), "300"], env=environment(seed_folder),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT)
        if result.returncode != 0:
            print("the store writer failed:", result.returncode, result.stderr)
            return 1
        # The first launch adds what it adds to a new store (the default categories); the rules
        # come after it, as if saved long ago and never run since.
        launch = launch_to_the_end(app, seed_folder)
        if launch.returncode != 0 or "store: on disk" not in launch.stdout:
            print("the first launch failed: %d\n%s%s" % (launch.returncode, launch.stdout, launch.stderr))
            return 1
        today = datetime.datetime.now(zone).date()
        rules, skipped = rules_for(today)
        write_rules(store_path(seed_folder), rules, skipped)
        integrity, before = contents(store_path(seed_folder))
        due = sum(len(rule[12]) for rule in rules)

        # One catch-up to its end, timed from the launch to its commit.
        whole = os.path.join(work, "whole")
        shutil.copytree(seed_folder, whole)
        timing = run_until_caught_up(app, whole, due)
        if isinstance(timing, str):
            print("the catch-up without a kill: %s" % timing)
            return 1
        commit_time, write_time = timing
        integrity, after = contents(store_path(whole))
        problems = check_caught_up(before, after, rules, zone) if integrity == "ok" else [integrity]
        if problems:
            print("the catch-up without a kill: %s" % "; ".join(problems))
            return 1
        if datetime.datetime.now(zone).date() != today:
            print("the day changed during the test: run it again")
            return 0
        print("%d occurrences due; launch to commit %.0f ms, of which writing %.0f ms; seed %d"
              % (due, commit_time * 1000, write_time * 1000, seed))

        nothing, while_writing, whole_catch_ups = 0, 0, 0
        for round_number in range(rounds):
            folder = os.path.join(work, "round")
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(seed_folder, folder)
            trace = "round %d (seed %d)" % (round_number, seed)
            process = start_app(app, folder)
            # Every other round the kill falls at any moment of the launch; the rest wait for the
            # writing to begin and kill during it (or just after its commit, while the window
            # takes the rows in).
            aimed = round_number % 2 == 0
            if aimed:
                deadline = time.monotonic() + TIMEOUT
                while log_size(folder) <= WRITING_LOG_SIZE and process.poll() is None \
                        and time.monotonic() < deadline:
                    time.sleep(0.001)
                # The commit is seen here a little after it is made: the measured writing is
                # longer than the writing itself.
                time.sleep(rng.uniform(0.0, write_time * 0.8))
            else:
                time.sleep(rng.uniform(0.0, commit_time * 1.5))
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=TIMEOUT)
            integrity, killed = contents(store_path(folder))
            if integrity != "ok":
                print("%s: integrity check after the kill: %s" % (trace, integrity))
                return 1
            # All of it or none of it, at every moment of the kill.
            if killed == before:
                nothing += 1
                while_writing += 1 if aimed else 0
            elif not check_caught_up(before, killed, rules, zone):
                whole_catch_ups += 1
            else:
                print("%s: the kill left part of a catch-up: %s"
                      % (trace, "; ".join(check_caught_up(before, killed, rules, zone))))
                return 1

            relaunched = run_until_caught_up(app, folder, due)
            if isinstance(relaunched, str):
                print("%s: the launch after the kill: %s" % (trace, relaunched))
                return 1
            integrity, now = contents(store_path(folder))
            problems = check_caught_up(before, now, rules, zone) if integrity == "ok" else [integrity]
            if problems:
                print("%s: after the next launch: %s" % (trace, "; ".join(problems)))
                return 1
        print("%d rounds: %d kills before the commit (%d while the rows were written), %d after it"
              % (rounds, nothing, while_writing, whole_catch_ups))
        if while_writing == 0:
            print("no kill fell while the rows were written")
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
