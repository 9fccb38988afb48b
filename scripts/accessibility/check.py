#!/usr/bin/python3
"""Reads the running Quorbel window through AT-SPI, as a screen reader does,
and does a whole run from the keyboard alone.

The names every control is announced by must be Japanese, as the window is
(the buttons by their captions). Then, with keys only: two Tabs from the
drive selector reach the file list, two more the OK button; Space presses
it, Enter answers the confirmation, and the closing message, read through
AT-SPI, must be "Finish"; Enter closes it, and Alt+F4 the window.
Each box, the confirmation and "Finish", must open over the window; with
--start-failure, the box the window opens with over a missing folder too.
usage: check.py FRAME   (FRAME: the FITS file listed, which must be restamped)
       check.py --start-failure
"""
import subprocess
import sys
import time

import pyatspi

EXPECTED = [  # (role, name) of each control, in the window's order
    ("combo box", "ドライブ"),
    ("list", "ドライブの一覧"),
    ("tree", "フォルダー"),
    ("text", "書き換えるFITSファイル（1行に1つ）"),
    ("text", "減算時間(秒)"),
    ("label", "減算時間(秒)"),
    ("push button", "OK"),
    ("push button", "Help"),
]
DESCRIBED = {  # buttons with a Japanese description beside their caption
    "OK": "一覧のFITSファイルのヘッダーに日付と時刻を書き込みます",
    "Help": "書き込む時刻の決め方を表示します",
}


def application():
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Quorbel":
                return app
        time.sleep(0.2)
    sys.exit("accessibility: the window never appeared on the AT-SPI bus")


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def named_controls(app):
    wanted = {role for role, _ in EXPECTED}
    return [(n.getRoleName(), n.name, n.description) for n in nodes(app)
            if n.getRoleName() in wanted]


def dialog_texts(app):
    """The labels of the message boxes now open."""
    texts = []
    for node in nodes(app):
        if node.getRoleName() in ("dialog", "alert"):
            texts += [n.name for n in nodes(node) if n.getRoleName() == "label"]
    return texts


def window_active(app):
    """Whether the main window holds the focus again, so that a key the
    user presses (Alt+F4) goes to it and not to a box that has just gone."""
    return any(node.getRoleName() not in ("dialog", "alert")
               and node.getState().contains(pyatspi.STATE_ACTIVE)
               for node in app)


def focused_on_window():
    """Whether the X server's input focus, where a key goes, is on the main
    window (its caption ends in "Ver 1.00"): AT-SPI may call the window
    active a moment before the window manager has moved the focus there."""
    named = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"],
                           capture_output=True, text=True)
    return named.returncode == 0 and named.stdout.strip().endswith("Ver 1.00")


def geometry(window):
    """The place of an X window on the screen: x, y, width, height."""
    said = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                          capture_output=True, text=True).stdout
    fields = dict(line.split("=", 1) for line in said.split() if "=" in line)
    return tuple(int(fields.get(k, -1)) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def boxes_off_the_window():
    """The boxes titled Quorbel whose middle is not over the main window:
    a box opens over the window it belongs to, not in a corner."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                            "Ver 1.00"], capture_output=True, text=True)
    boxes = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                            "^Quorbel$"], capture_output=True, text=True)
    if not found.stdout.split() or not boxes.stdout.split():
        return ["no window or no box to place: %r %r"
                % (found.stdout, boxes.stdout)]
    x, y, width, height = geometry(found.stdout.split()[0])
    off = []
    for box in boxes.stdout.split():
        bx, by, bwidth, bheight = geometry(box)
        middle = (bx + bwidth // 2, by + bheight // 2)
        if not (x <= middle[0] < x + width and y <= middle[1] < y + height):
            off.append("box at %r, window at %r"
                       % ((bx, by, bwidth, bheight), (x, y, width, height)))
    return off


def boxes_placed():
    """What boxes_off_the_window finds once the boxes have had 5 s to stand
    where the window manager leaves them."""
    deadline = time.monotonic() + 5
    while True:
        off = boxes_off_the_window()
        if not off or time.monotonic() > deadline:
            return off
        time.sleep(0.2)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "150", *names], check=True)


def wait_for(holds, seconds=15):
    """Whether `holds()` comes true within `seconds`: a loaded machine may
    take a while to show a box."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if holds():
            return True
        time.sleep(0.2)
    return holds()


def restamped(frame):
    with open(frame, "rb") as f:
        return b"UT      = '" in f.read(2880)


def start_failure():
    """The box that says why the folder given could not be opened, which
    the window shows as it starts: over the window, as the run's boxes."""
    application()
    if not wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Quorbel$"],
            capture_output=True).returncode == 0):
        print("accessibility: no box said that the folder is missing")
        return 1
    off = boxes_placed()
    for place in off:
        print("accessibility: the missing folder's box:", place)
    return 1 if off else 0


def main():
    if sys.argv[1] == "--start-failure":
        return start_failure()
    frame = sys.argv[1]
    app = application()
    failures = []
    controls = named_controls(app)
    seen = [(role, name) for role, name, _ in controls]
    if seen != EXPECTED:
        failures.append("controls announced as %r, expected %r"
                        % (seen, EXPECTED))
    for role, name, description in controls:
        if role == "push button" and DESCRIBED.get(name) != description:
            failures.append("%s is described as %r" % (name, description))

    # The whole run by keyboard: Tab Tab to the list, Tab Tab to OK.
    keys("Tab", "Tab", "Tab", "Tab", "space")
    if not wait_for(lambda: "Executed ?" in dialog_texts(app)):
        failures.append("OK by the keyboard asked no confirmation: %r"
                        % dialog_texts(app))
    failures += ["the confirmation: " + off for off in boxes_placed()]
    keys("Return")
    if not wait_for(lambda: "Finish" in dialog_texts(app)):
        failures.append("no \"Finish\" to read after the run: %r"
                        % dialog_texts(app))
    failures += ["\"Finish\": " + off for off in boxes_placed()]
    keys("Return")
    if not wait_for(lambda: restamped(frame)):
        failures.append("%s was not restamped" % frame)
    if not wait_for(lambda: not dialog_texts(app)):
        failures.append("the \"Finish\" box did not close: %r"
                        % dialog_texts(app))
    # Under load the window manager gives the focus back a little after
    # the box has gone; Alt+F4 sent before that reaches no window.
    if not wait_for(lambda: window_active(app) and focused_on_window()):
        failures.append("the window did not take the focus back after the "
                        "\"Finish\" box closed")
    keys("alt+F4")
    for failure in failures:
        print("accessibility:", failure)
    if failures:
        return 1
    print("accessibility: %d controls announced in Japanese; a whole run "
          "done from the keyboard" % len(controls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
