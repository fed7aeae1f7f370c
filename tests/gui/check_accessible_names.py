#!/usr/bin/python3
"""Reads the Kestrix window's accessibility tree as a screen reader does and
checks that every text field is named by its label and every button by its
text, then closes the window through its Close button."""
import sys

import pyatspi

from atspi_driver import button, window

FIELDS = ["Host or IP:", "IP Address:", "Host Name:", "Results:"]
BUTTONS = ["Lookup", "Ping", "Trace", "Stop", "Clear", "About", "Close"]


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
    button(win, "Close").queryAction().doAction(0)
    for failure in failures:
        print("FAIL", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
