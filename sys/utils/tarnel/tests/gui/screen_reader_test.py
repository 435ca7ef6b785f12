#!/usr/bin/python3
"""What a screen reader reads of the window, asked over AT-SPI as a reader asks.

Starts the program on the demo stores on the tests' display, with an accessibility bus of its
own (run under dbus-run-session), presses keys through AT-SPI's own key synthesis and checks
what the reader is told.

Usage: screen_reader_test.py TARNEL KTOSTORE SAMPLE_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("python3-pyatspi is not installed (scripts/deps.sh installs it)")
    sys.exit(77)

KEY_DOWN, KEY_RIGHT, KEY_F5, KEY_ESCAPE = 0xFF54, 0xFF53, 0xFFC2, 0xFF1B
KEY_F, KEY_L, KEY_PAGE_DOWN, KEY_PAGE_UP = 0x66, 0x6C, 0xFF56, 0xFF55
KEY_F4, KEY_F6, KEYCODE_SHIFT = 0xFFC1, 0xFFC3, 50  # Shift_L in the default keymap
KEYCODE_CONTROL = 37  # Control_L in the X server's default keymap
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")
    print(f"{'ok  ' if got == want else 'FAIL'} {what}: {got!r}")


def wait_for(what, probe, timeout=10.0):
    end = time.monotonic() + timeout
    value = probe()
    while not value and time.monotonic() < end:
        time.sleep(0.1)
        value = probe()
    if not value:
        failures.append(f"{what}: not seen within {timeout} s")
    return value


def find(accessible, wanted, depth=0):
    """The first accessible below `accessible` for which `wanted` holds, not entering a
    container of many descendants (a tree's rows), as a reader would not."""
    if accessible is None or depth > 30:
        return None
    try:
        if wanted(accessible):
            return accessible
        if accessible.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS):
            return None
        for index in range(accessible.childCount):
            found = find(accessible.getChildAtIndex(index), wanted, depth + 1)
            if found is not None:
                return found
    except Exception:  # an object gone while it was read
        return None
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "tarnel":
            return app
    return None


def focused_row(tree):
    for index in range(tree.childCount):
        row = tree.getChildAtIndex(index)
        if row.getState().contains(pyatspi.STATE_FOCUSED):
            return row.name
    return None


def press_shifted(keysym):
    pyatspi.Registry.generateKeyboardEvent(KEYCODE_SHIFT, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    pyatspi.Registry.generateKeyboardEvent(KEYCODE_SHIFT, None, pyatspi.KEY_RELEASE)


def focused_in(app):
    return find(app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED)
                and a.getRoleName() in ("text", "table", "tree", "table cell", "tree item"))


def press(keysym, control=False):
    if control:
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_CONTROL, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    if control:
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_CONTROL, None, pyatspi.KEY_RELEASE)


def main():
    tarnel, ktostore, sample = sys.argv[1:4]
    work = tempfile.mkdtemp()
    for name in ("main", "lhc"):
        subprocess.run([ktostore, "import", f"{sample}/{name}.jsonl", f"{work}/{name}.db"],
                       check=True, stderr=subprocess.DEVNULL)
    env = dict(os.environ)
    env.pop("NO_AT_BRIDGE", None)
    env["XDG_CONFIG_HOME"] = work
    program = subprocess.Popen([tarnel, f"{work}/main.db", f"{work}/lhc.db"], env=env,
                               stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the program on the accessibility bus", application, 30)
        if app is None:
            return
        tree = wait_for("the Directory tree",
                        lambda: find(app, lambda a: a.getRoleName() == "tree"
                                     and a.name == "Directory"))
        if tree is None:
            return
        check("the Directory tree's first row",
              tree.getChildAtIndex(0).name if tree.childCount else None,
              "Contexts[CLASS-ContextNode][2] (cid:0x00000001), level 1, closed, 1 of 5")
        press(KEY_DOWN)
        check("the focused row after Down",
              wait_for("a focused row after Down", lambda: focused_row(tree)),
              "Contexts[CLASS-ContextNode][2] (cid:0x00000001), level 1, closed, 1 of 5")
        press(KEY_RIGHT)
        check("the focused row after Right",
              wait_for("the row opened", lambda: (focused_row(tree) or "").find("open,") > 0
                       and focused_row(tree)),
              "Contexts[CLASS-ContextNode][2] (cid:0x00000001), level 1, open, 1 of 5")
        press(KEY_DOWN)
        check("the focused row after Down into the entry",
              wait_for("a focused row one level down",
                       lambda: (focused_row(tree) or "").find("level 2") > 0 and focused_row(tree)),
              "ATTRIBUTE-contextNodeID, level 2, closed, 1 of 3")

        refresh = find(app, lambda a: a.getRoleName() == "menu item"
                       and a.name.startswith("Refresh"))
        check("the Refresh menu item's name", refresh.name if refresh else None, "Refresh")

        status = find(app, lambda a: a.getRoleName() == "status bar")
        check("a status bar", status is not None, True)
        if status is not None:
            before = status.name
            press(KEY_F5)
            check("the status bar's text said after F5",
                  bool(wait_for("a new status after F5",
                                lambda: status.name != before and status.name)), True)
            print(f"     status: {status.name!r}")

        for _ in range(3):  # Directory, LHC, ContextIds, UIDs
            press(KEY_PAGE_DOWN, control=True)
        press(KEY_F5)
        uids = wait_for("the UIDs list as a table",
                        lambda: find(app, lambda a: a.getRoleName() == "table"
                                     and a.name == "UIDs" and a.childCount > 0), 20)
        if uids is not None:
            table = uids.queryTable()
            check("the UIDs list's column headers",
                  [table.getColumnHeader(c).name for c in range(table.nColumns)],
                  ["UID", "Full DN Path"])
            check("the UIDs list's first row",
                  [table.getAccessibleAt(0, c).name for c in range(table.nColumns)],
                  ["0x0000000000000100", "ServerNeighborhoods/North/SRV01/Billing"])

        # The details panel by the keyboard alone: F4 shows it, F6 goes there and back.
        press(KEY_F4)
        press(KEY_F6)
        details = wait_for("the details panel with the keyboard",
                           lambda: (lambda f: f if f is not None and f.name == "Details"
                                    else None)(focused_in(app)))
        check("F6 gives the keyboard to the named details panel",
              details.name if details is not None else None, "Details")
        press_shifted(KEY_F6)
        back = wait_for("Shift+F6 back to the pane",
                        lambda: (lambda f: f if f is not None and f.name == "UIDs"
                                 else None)(focused_in(app)))
        check("Shift+F6 gives the keyboard back to the pane",
              back.name if back is not None else None, "UIDs")
        press(KEY_F6)
        wait_for("F6 to the details panel again",
                 lambda: (lambda f: f if f is not None and f.name == "Details"
                          else None)(focused_in(app)))
        press(KEY_PAGE_UP, control=True)  # the tab changes from the details panel too
        before = wait_for("Ctrl+PgUp from the details panel",
                          lambda: find(app, lambda a: a.getRoleName() == "page tab"
                                       and a.name == "ContextIds"
                                       and a.getState().contains(pyatspi.STATE_SELECTED)))
        check("Ctrl+PgUp in the details panel goes to the tab before", before is not None, True)
        press(KEY_F4)

        press(KEY_F, control=True)
        field = wait_for("the find field",
                         lambda: find(app, lambda a: a.getRoleName() == "text"
                                      and a.getState().contains(pyatspi.STATE_FOCUSED)))
        check("the find field's name", field.name if field is not None else None, "Find")
        press(KEY_ESCAPE)

        press(KEY_L, control=True)
        dialog = wait_for("the Go to DN dialog",
                          lambda: find(app, lambda a: a.getRoleName() == "dialog"))
        check("the Go to DN dialog's name", dialog.name if dialog is not None else None,
              "Go to DN")
        if dialog is not None:
            field = find(dialog, lambda a: a.getRoleName() == "text")
            check("its field's name", field.name if field is not None else None, "Go to DN")
        press(KEY_ESCAPE)

    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
        subprocess.run(["rm", "-rf", work])


main()
if failures:
    print("\n".join(failures))
    sys.exit(1)
