#!/usr/bin/python3
"""Reads the running Quorbel window through AT-SPI, as a screen reader does,
and does a whole run from the keyboard alone.

The names every control is announced by must be Japanese, as the window is
(the buttons by their captions). Then, with keys only: two Tabs from the
drive selector reach the file list, two more the OK button; Space presses
it, Enter answers the confirmation, and the closing message, read through
AT-SPI, must be "Finish"; Enter closes it, and Alt+F4 the window.
usage: check.py FRAME   (FRAME: the FITS file listed, which must be restamped)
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


def main():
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
    keys("Return")
    if not wait_for(lambda: "Finish" in dialog_texts(app)):
        failures.append("no \"Finish\" to read after the run: %r"
                        % dialog_texts(app))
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
