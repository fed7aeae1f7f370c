#!/usr/bin/python3
"""Opens the About box of the Kestrix window and works its web link from
outside: reads the link's role, name and description over the accessibility
bus as a screen reader does, reaches it with Tab from OK and opens it with
Enter. Keys go through the X server, as typed. Then closes the box and the
window.
    check_about_link.py RECORD_FILE
RECORD_FILE is where the test's HTML handler writes the address it got."""
import subprocess
import sys
import time

import pyatspi

from atspi_driver import button, window

ADDRESS = "http://kestrix.example/"
TITLE = "About Kestrix"


def wait(predicate, seconds=10):
    deadline = time.time() + seconds
    while not predicate():
        if time.time() > deadline:
            return False
        time.sleep(0.1)
    return True


def focused(accessible):
    return accessible.getState().contains(pyatspi.STATE_FOCUSED)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True, timeout=10)


def give_keyboard_to(title):
    # No window manager runs on the test display to hand the keyboard over.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$",
                    "windowfocus", "--sync"], check=True, timeout=20, stdout=subprocess.DEVNULL)


def about_box():
    found = []

    def shown():
        found[:] = [w for app in pyatspi.Registry.getDesktop(0) for w in app or []
                    if w is not None and w.name == TITLE]
        return bool(found)
    if not wait(shown, 20):
        sys.exit("the About box never showed")
    return found[0]


def recorded(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except FileNotFoundError:
        return None


def main(record):
    win = window()
    failures = []

    def check(ok, failure):
        if not ok:
            failures.append(failure)
        return ok

    # The About button's action would run the modal box inside the bus call
    # and leave the window deaf to the bus until it closes: press it instead.
    give_keyboard_to("Kestrix")
    button(win, "About").queryComponent().grabFocus()
    key("space")
    box = about_box()
    give_keyboard_to(TITLE)
    ok = button(box, "OK")
    links = pyatspi.findAllDescendants(box, lambda a: a.getRoleName() == "link")
    if check(len(links) == 1, f"the box has {len(links)} links, expected 1"):
        link = links[0]
        check(link.name == ADDRESS, f"the link is named {link.name!r}")
        check(link.description == ADDRESS, f"the link is described as {link.description!r}")
        check(link.getState().contains(pyatspi.STATE_FOCUSABLE), "the link is not focusable")
        check(wait(lambda: focused(ok)), "OK does not have the focus when the box opens")
        key("Tab")
        if check(wait(lambda: focused(link)), "Tab from OK does not reach the link"):
            key("Return")
            check(wait(lambda: recorded(record) is not None),
                  "Enter on the link started no browser")
            check(recorded(record) in (None, ADDRESS + "\n"),
                  f"the browser was given {recorded(record)!r}")
            key("Tab")
            check(wait(lambda: focused(ok)), "Tab from the link does not go back to OK")
    ok.queryAction().doAction(0)
    check(wait(lambda: not any(w is not None and w.name == TITLE
                               for app in pyatspi.Registry.getDesktop(0) for w in app or [])),
          "OK did not close the box")
    button(win, "Close").queryAction().doAction(0)
    for failure in failures:
        print("FAIL", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1])
