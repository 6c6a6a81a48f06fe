# Presses buttons of a running program through the accessibility bus, as a screen reader would.
#
#   press.py APPLICATION NAME...
#
# Prints "pressed NAME" for each push button or check box that it found and pressed (a check box
# is toggled, as a screen reader does it), "missing NAME" otherwise. For "?NAME" it only looks, and
# prints "checked NAME" or "unchecked NAME" for a check box.
import sys
import time

import pyatspi
from gi.repository import GLib


def application(name):
    for _ in range(200):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.05)
    return None


def nodes(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from nodes(child)


def look(node, name):
    checked = node.getState().contains(pyatspi.STATE_CHECKED)
    return ("checked " if checked else "unchecked ") + name


def press(name):
    looking = name.startswith("?")
    name = name.removeprefix("?")
    # The program may have replaced objects since the last walk: walk again until it holds still.
    for _ in range(5):
        app = application(sys.argv[1])
        if app is None:
            return "no application"
        try:
            buttons = [n for n in nodes(app)
                       if n.getRoleName() in ("push button", "check box") and n.name == name]
            if not buttons:
                return "missing " + name
            if looking:
                return look(buttons[0], name)
            action = buttons[0].queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            chosen = [names.index(n) for n in ("Press", "Toggle") if n in names]
            action.doAction(chosen[0] if chosen else 0)
            return "pressed " + name
        except GLib.GError:
            time.sleep(0.2)
    return "failed " + name


for name in sys.argv[2:]:
    print(press(name), flush=True)
    time.sleep(0.3)
