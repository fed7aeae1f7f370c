#!/usr/bin/python3
"""Reads the Kestrix window's accessibility tree as a screen reader does and
checks that every text field is named by its label and every button by its
text, then closes the window through its Close button."""
import sys
import time

import pyatspi

FIELDS = ["Host or IP:", "IP Address:", "Host Name:", "Results:"]
BUTTONS = ["Lookup", "Ping", "Trace", "Stop", "Clear", "About", "Close"]


def window(timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            for win in app or []:
                if win is not None and win.name == "Kestrix":
                    return win
        time.sleep(0.2)
    sys.exit("no Kestrix window on the accessibility bus")


def main():
    win = window()
    fields = pyatspi.findAllDescendants(win, lambda a: a.getRoleName() == "text")
    names = [f.name for f in fields]
    buttons = [b.name for b in pyatspi.findAllDescendants(
        win, lambda a: a.getRoleName() == "push button")]
    failures = []
    if names != FIELDS:
        failures.append(f"text fields are named {names}, expected {FIELDS}")
    for field in fields:
        labels = [t.name for r in field.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for t in (r.getTarget(i) for i in range(r.getNTargets()))]
        if labels != [field.name]:
            failures.append(f"{field.name!r} is labelled by {labels}")
    if buttons != BUTTONS:
        failures.append(f"buttons are named {buttons}, expected {BUTTONS}")
    close = [b for b in pyatspi.findAllDescendants(
        win, lambda a: a.getRoleName() == "push button" and a.name == "Close")]
    close[0].queryAction().doAction(0)
    for failure in failures:
        print("FAIL", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
