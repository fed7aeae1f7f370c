#!/usr/bin/python3
"""Drives the Kestrix window through the accessibility bus, as a screen
reader or an automation tool would: no mouse or key event is sent.

Steps come as arguments:
  type TEXT         put TEXT into the host input field
  click LABEL       press the button named LABEL
  wait-enabled LABEL SECONDS
  sleep SECONDS
  print-results UNTIL SECONDS
                    wait until the results area shows UNTIL, then print it
  show-last-line    scroll the results area to the start of its last line
"""
import sys
import time

import pyatspi


def window(timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            for win in app or []:
                if win is not None and win.name == "Kestrix":
                    return win
        time.sleep(0.2)
    sys.exit("no Kestrix window on the accessibility bus")


def button(win, label):
    found = pyatspi.findDescendant(
        win, lambda a: a.getRoleName() == "push button" and a.name == label)
    if found is None:
        sys.exit(f"no button {label}")
    return found


def enabled(accessible):
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def host_input(win):
    fields = pyatspi.findAllDescendants(
        win, lambda a: a.getRoleName() == "text"
        and a.getState().contains(pyatspi.STATE_EDITABLE))
    if not fields:
        sys.exit("no editable field")
    return fields[0]


def results_area(win):
    found = pyatspi.findDescendant(
        win, lambda a: a.getRoleName() == "text"
        and a.getState().contains(pyatspi.STATE_MULTI_LINE))
    if found is None:
        sys.exit("no results area")
    return found.queryText()


def main(steps):
    win = window()
    while steps:
        step = steps.pop(0)
        if step == "type":
            host_input(win).queryEditableText().setTextContents(steps.pop(0))
        elif step == "click":
            target = button(win, steps.pop(0))
            if not enabled(target):
                sys.exit(f"{target.name} is disabled")
            target.queryAction().doAction(0)
        elif step == "wait-enabled":
            target = button(win, steps.pop(0))
            deadline = time.time() + float(steps.pop(0))
            while not enabled(target):
                if time.time() > deadline:
                    sys.exit(f"{target.name} never became enabled")
                time.sleep(0.05)
        elif step == "print-results":
            results = results_area(win)
            until = steps.pop(0)
            deadline = time.time() + float(steps.pop(0))
            while until not in results.getText(0, -1):
                if time.time() > deadline:
                    sys.exit(f"the results never showed {until}:\n{results.getText(0, -1)}")
                time.sleep(0.1)
            print(results.getText(0, -1))
        elif step == "show-last-line":
            results = results_area(win)
            results.setCaretOffset(results.getText(0, -1).rfind("\n") + 1)
        elif step == "sleep":
            time.sleep(float(steps.pop(0)))
        else:
            sys.exit(f"unknown step {step}")


if __name__ == "__main__":
    main(sys.argv[1:])
