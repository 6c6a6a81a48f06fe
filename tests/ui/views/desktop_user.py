# Uses a running program through the accessibility bus, as a person with a screen reader would.
#
#   desktop_user.py APPLICATION press NAME         a button, a switch or a menu item
#   desktop_user.py APPLICATION fill WINDOW TEXT   the one text field of that window or dialog
#   desktop_user.py APPLICATION texts              every name and text, one a line
#   desktop_user.py APPLICATION roles              what each shown object is: role|name|description
#                                                  and, when it opens and closes, its state
#
# "press" prints "pressed NAME", "fill" prints "filled WINDOW"; otherwise "missing …", "hidden …",
# "disabled …" or "failed …". Only a control that is on screen is pressed, and a menu item.
import sys
import time

import pyatspi
from gi.repository import GLib

PRESSABLE = {"push button", "toggle button", "check box", "menu item", "radio button"}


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


def is_showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def showing_first(found):
    return sorted(found, key=lambda n: not is_showing(n))


def retrying(work, failure):
    # The program may replace objects while they are walked: walk again until it holds still.
    for _ in range(5):
        try:
            return work()
        except GLib.GError:
            time.sleep(0.2)
    return failure


def press(app, name):
    def work():
        found = [n for n in nodes(app) if n.getRoleName() in PRESSABLE and n.name == name]
        if not found:
            return "missing " + name
        chosen = showing_first(found)[0]
        # A menu item is there to be chosen whether or not its menu is open; a hidden button
        # is not, and the program would ignore it.
        if chosen.getRoleName() != "menu item" and not is_showing(chosen):
            return "hidden " + name
        action = chosen.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if not names:
            return "disabled " + name
        for wanted in ("Press", "Toggle"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return "pressed " + name
        action.doAction(0)
        return "pressed " + name

    return retrying(work, "failed " + name)


def fill(app, window, text):
    def work():
        windows = [n for n in nodes(app) if n.getRoleName() in ("dialog", "frame", "window")
                   and n.name == window]
        if not windows:
            return "missing " + window
        fields = []
        for node in nodes(windows[0]):
            if node.getRoleName() == "text":
                try:
                    fields.append((node, node.queryEditableText()))
                except NotImplementedError:
                    pass
        if not fields:
            return "missing text field in " + window
        fields[0][1].setTextContents(text)
        return "filled " + window

    return retrying(work, "failed " + window)


def texts(app):
    def work():
        lines = []
        for node in nodes(app):
            if node.name:
                lines.append(node.name)
            try:
                content = node.queryText().getText(0, -1)
            except NotImplementedError:
                continue
            if content and content != node.name:
                lines.append(content)
        return "\n".join(lines)

    return retrying(work, "failed texts")


OPENING = ((pyatspi.STATE_EXPANDABLE, "expandable"), (pyatspi.STATE_EXPANDED, "expanded"),
           (pyatspi.STATE_COLLAPSED, "collapsed"))


def roles(app):
    def work():
        lines = []
        for node in nodes(app):
            if not is_showing(node):
                continue
            line = "|".join((node.getRoleName(), node.name, node.description))
            state = node.getState()
            opening = [word for bit, word in OPENING if state.contains(bit)]
            if opening:
                line += "|" + " ".join(opening)
            lines.append(line)
        return "\n".join(lines)

    return retrying(work, "failed roles")


def main():
    app = application(sys.argv[1])
    if app is None:
        print("no application", flush=True)
        return
    command = sys.argv[2]
    if command == "press":
        print(press(app, sys.argv[3]), flush=True)
    elif command == "fill":
        print(fill(app, sys.argv[3], sys.argv[4]), flush=True)
    elif command == "texts":
        print(texts(app), flush=True)
    elif command == "roles":
        print(roles(app), flush=True)


if __name__ == "__main__":
    main()
