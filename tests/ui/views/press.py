# Presses buttons of a running program through the accessibility bus, as a screen reader would.
#
#   press.py APPLICATION NAME...
#
# Prints what became of each, as desktop_user.py does: "pressed NAME", "missing NAME", ...
import sys
import time

from desktop_user import application, press

app = application(sys.argv[1])
for name in sys.argv[2:]:
    print(press(app, name) if app is not None else "no application", flush=True)
    # A pressed button clicks a moment later: the next one waits for it.
    time.sleep(0.3)
