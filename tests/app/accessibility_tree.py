#!/usr/bin/env python3
"""What a screen reader reads: the real app under Xvfb with the accessibility bus, read through AT-SPI.

Runs the executable twice on an X server of its own (Xvfb) in a private D-Bus session, with
Qt's accessibility bridge always on, and reads its tree as Orca would (pyatspi): the window and
its sections in a tab list of page tabs with the current one checked and selected (in the wide
window's sidebar and in the phone-width tab bar), named buttons, "Month total" read once, the
month's chart beside the list, a press (a screen reader's activate) opening the menu and choosing
a section; on the settings page the language choices as radio buttons with the
chosen one checked, and in the recurring rule's editor the weekdays and "Last Day" as check boxes;
with a CSV file handed to the app, the rows to import as check boxes, ticked, the orders its dates
may be written in as radio buttons with one checked, and the add form's categories as radio
buttons with the chosen one checked, a press changing each as a tap does.
Skipped (77) where Xvfb, D-Bus or pyatspi is missing.

    accessibility_tree.py PURSLET
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT_SECONDS = 20


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if "DBUS_SESSION_BUS_ADDRESS_PRIVATE" not in os.environ:
        # Start again inside a private session bus, so the accessibility bus is ours alone.
        runner = shutil.which("dbus-run-session")
        xvfb = shutil.which("Xvfb")
        if not runner or not xvfb:
            print("SKIP: dbus-run-session or Xvfb missing")
            return SKIP
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS_PRIVATE="1")
        return subprocess.call([runner, "--", sys.executable] + sys.argv, env=env)
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        print("SKIP: pyatspi missing")
        return SKIP
    # The expenses page, then the settings page, each as a launch shows it in a wide window;
    # then the expenses page at phone width, whose sections are in the bottom tab bar.
    # Then a launch with a CSV file to import, as a file manager hands one over.
    return (run(sys.argv[1], 0) or run(sys.argv[1], 2) or run(sys.argv[1], 0, "390x844")
            # (Every day 12 or less, so the screen asks how the dates are written.)
            or run(sys.argv[1], 0, csv="date,amount,note\n03/04/2025,4.50,Coffee\n04/05/2025,12.00,Lunch\n"))


def start_xvfb(work):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        server.kill()
        fail("Xvfb did not start")
    return server, ":" + number.decode().strip()


def wait_for(what, test, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = test()
        if found:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def run(purslet, tab, size="1280x800", csv=None):
    import pyatspi

    work = tempfile.mkdtemp()
    server, display = start_xvfb(work)
    app = None
    try:
        arguments = [purslet, "-appLanguage=en", "--window-size=" + size]
        if csv is not None:
            path = os.path.join(work, "bank.csv")
            with open(path, "w") as file:
                file.write(csv)
            arguments.append(path)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_RUNTIME_DIR=work, NO_AT_BRIDGE="0")
        env.pop("QT_QPA_PLATFORMTHEME", None)
        os.makedirs(os.path.join(work, "config", "purslet"), exist_ok=True)
        with open(os.path.join(work, "config", "purslet", "settings.json"), "w") as settings:
            settings.write('{"selectedTab": %d}\n' % tab)
        app = subprocess.Popen(arguments, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        def application():
            if app.poll() is not None:
                fail("the app ended: " + app.stderr.read().decode(errors="replace")[-2000:])
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(index)
                try:
                    # The toolkit may list the process twice: the application that holds the window.
                    if candidate is not None and candidate.get_process_id() == app.pid and candidate.childCount > 0:
                        return candidate
                except Exception:
                    continue
            return None

        root = wait_for("the app on the accessibility bus", application)

        def nodes(node, depth=0):
            if node is None or depth > 60:
                return
            yield node
            for index in range(node.childCount):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:
                    continue
                yield from nodes(child, depth + 1)

        def find_all(role, name=None):
            found = []
            for node in nodes(root):
                try:
                    if node.getRole() == role and (name is None or node.name == name):
                        found.append(node)
                except Exception:
                    continue
            return found

        def states(node):
            return node.getState()

        def press(node):
            action = node.queryAction()
            for index in range(action.nActions):
                if action.getName(index) in ("press", "Press", "click", "toggle", "Toggle"):
                    action.doAction(index)
                    return
            action.doAction(0)

        def shown(role, name=None):
            found = []
            for node in find_all(role):
                try:
                    if (name is None or node.name == name or node.name.startswith(name + ",")) \
                            and states(node).contains(pyatspi.STATE_SHOWING):
                        found.append(node)
                except Exception:
                    continue
            return found

        def checked(node):
            return states(node).contains(pyatspi.STATE_CHECKED)

        def press_shown(role, name):
            press(wait_for("%r shown" % name, lambda: shown(role, name))[0])

        # A press on a toggle turns it over (the model answers, the state follows), and a second
        # press turns it back.
        def toggles(node, what):
            before = checked(node)
            press(node)
            wait_for(what + " turned over by a press", lambda: checked(node) != before)
            press(node)
            wait_for(what + " turned back by a second press", lambda: checked(node) == before)

        frame = wait_for("the window", lambda: find_all(pyatspi.ROLE_FRAME, "Purslet"))
        # The sections: a tab list holding page tabs alone, each named, the shown one checked and
        # selected from the start. (Qt 6.4 sends a control's own role and check state over AT-SPI,
        # so only a real tab control arrives as a page tab.)
        def sections():
            for tab_list in find_all(pyatspi.ROLE_PAGE_TAB_LIST):
                if states(tab_list).contains(pyatspi.STATE_SHOWING):
                    return [tab_list.getChildAtIndex(i) for i in range(tab_list.childCount)]
            return None
        tabs = wait_for("the section tabs", sections)
        described = [(t.name.split(",")[0], t.getRoleName()) for t in tabs]
        if described != [(name, "page tab") for name in ("Expenses", "Analysis", "Settings")]:
            fail("section tabs: %r" % described)
        for state, what in ((pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_CHECKED, "checked")):
            marked = [t.name.split(",")[0] for t in tabs if states(t).contains(state)]
            if marked != [("Expenses", "Analysis", "Settings")[tab]]:
                fail("%s tab: %r" % (what, marked))

        # The rest is read in the wide window only.
        wide = size == "1280x800"
        if csv is not None:
            # The import screen: each row a check box named by its day, amount and note, ticked.
            rows = wait_for("the rows to import", lambda: [r for r in shown(pyatspi.ROLE_CHECK_BOX)
                                                           if "Coffee" in r.name or "Lunch" in r.name])
            if len(rows) != 2 or not all(checked(r) for r in rows):
                fail("rows to import: %r" % [(r.name, r.getRoleName(), checked(r)) for r in rows])
            toggles(rows[0], "an import row's tick")
            # The date orders: radio buttons, named by their pattern and samples, one checked; a
            # press on the other moves the check there.
            def date_orders():
                return [r for r in shown(pyatspi.ROLE_RADIO_BUTTON) if r.name.startswith(("dd/MM/yyyy", "MM/dd/yyyy"))]
            orders = wait_for("the date orders", date_orders)
            if len(orders) != 2 or [checked(r) for r in orders].count(True) != 1:
                fail("date orders: %r" % [(r.name, r.getRoleName(), checked(r)) for r in orders])
            other = [r for r in orders if not checked(r)][0].name
            press([r for r in orders if r.name == other][0])
            wait_for("the pressed order alone checked",
                     lambda: [r.name for r in date_orders() if checked(r)] == [other])
            press_shown(pyatspi.ROLE_PUSH_BUTTON, "Cancel")
            wait_for("the import closed", lambda: not shown(pyatspi.ROLE_CHECK_BOX))
            # The add form's categories: radio buttons, one of them checked (the chosen one).
            press_shown(pyatspi.ROLE_PUSH_BUTTON, "Add expense")
            chips = wait_for("the category chips", lambda: [c for c in shown(pyatspi.ROLE_RADIO_BUTTON)
                                                            if c.name.startswith(("Food", "Transport"))])
            chosen = [c.name for c in shown(pyatspi.ROLE_RADIO_BUTTON) if checked(c)]
            if len(chosen) != 1:
                fail("checked category chips: %r" % chosen)
            other = [c for c in chips if not checked(c)][0]
            press(other)
            wait_for("the pressed chip alone checked",
                     lambda: [c.name for c in shown(pyatspi.ROLE_RADIO_BUTTON) if checked(c)] == [other.name])
        elif wide and tab == 0:
            # Named buttons: the menu button and the add button.
            for name in ("Main Menu", "Add expense", "Search"):
                if not find_all(pyatspi.ROLE_PUSH_BUTTON, name) + find_all(pyatspi.ROLE_PUSH_BUTTON_MENU, name):
                    fail("no button named %r" % name)
            # "Month total" is read once (with the total), not also as a label of its own. A tab
            # made ahead of its first opening is in the tree too, but not showing: a screen reader
            # reads what is showing.
            month_total = [n.name for n in nodes(root)
                           if n.name.startswith("Month total") and states(n).contains(pyatspi.STATE_SHOWING)]
            if len(month_total) != 1:
                fail("'Month total' is read %d times: %r" % (len(month_total), month_total))
            # The month's analysis beside the list: its ring, named in the interface language.
            if not find_all(pyatspi.ROLE_CHART, "Share per Category"):
                fail("no chart beside the month list")
            # A screen reader's press does what a tap does: on a button (the menu opens) and on
            # a tab (its section is shown, the tab selected).
            press(find_all(pyatspi.ROLE_PUSH_BUTTON, "Main Menu")[0])
            wait_for("the menu opened by a press", lambda: [n for n in nodes(root) if n.name == "Keyboard Shortcuts"
                                                            and states(n).contains(pyatspi.STATE_SHOWING)])
            analysis = [t for t in tabs if t.name.startswith("Analysis")][0]
            press(analysis)
            wait_for("the Analysis tab selected by a press", lambda: states(analysis).contains(pyatspi.STATE_SELECTED))
        elif wide:
            # Settings: the three language choices, further down the page, are radio buttons and
            # the chosen one (English, as the app was started) is checked, the others not.
            choices = ("System", "English", "Русский")
            radios = wait_for("the language choices", lambda: [r for r in find_all(pyatspi.ROLE_RADIO_BUTTON)
                                                              if r.name.startswith(choices)])
            if sorted(r.name.split(",")[0] for r in radios) != sorted(choices):
                fail("language choices %r" % [(r.name, r.getRoleName()) for r in radios])
            chosen = [r.name for r in radios if checked(r)]
            if chosen != ["English"]:
                fail("checked language choice: %r" % chosen)
            # A new recurring rule: the weekdays of a weekly one and the last day of a monthly
            # one are check boxes that a press turns on and off.
            press_shown(pyatspi.ROLE_PUSH_BUTTON, "Recurring")
            press_shown(pyatspi.ROLE_PUSH_BUTTON, "Add Recurring Expense")
            press_shown(pyatspi.ROLE_RADIO_BUTTON, "Weekly")
            # (Read whether shown or not: Qt 6.4 tells the bus nothing when a row of the form
            # appears, so its "showing" state can be the one of before.)
            days = wait_for("the weekdays", lambda: [d for d in find_all(pyatspi.ROLE_CHECK_BOX)
                                                     if d.name in ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")])
            if len(days) != 7:
                fail("weekday toggles: %r" % [d.name for d in days])
            toggles(days[2], "a weekday")
            press_shown(pyatspi.ROLE_RADIO_BUTTON, "Monthly")
            last_day = wait_for("the last-day toggle", lambda: find_all(pyatspi.ROLE_CHECK_BOX, "Last Day"))[0]
            if checked(last_day):
                fail("'Last Day' is checked on a new rule")
            toggles(last_day, "'Last Day'")
        print("ok: page %d at %s read through AT-SPI" % (tab, size))
        return 0
    finally:
        if app is not None and app.poll() is None:
            app.terminate()
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
