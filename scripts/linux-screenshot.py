#!/usr/bin/python3
"""Takes the screenshot of popnote's dialog for the README: builds popnote for Linux,
shows "/M:Mains power lost" /I:48 on a virtual display in US English, saves the dialog's
window as docs/popnote-linux.png and presses OK.

Openbox runs on the virtual display, so the dialog is framed as a desktop frames it: the
picture is the whole frame, with the title bar, its buttons and the border."""

import os
import subprocess
import sys
import time

project = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(project, "tests", "linux", "e2e"))

from desktop_session import DesktopSession, wait_for  # noqa: E402
from popnote_run import DisplayEvents, run_popnote  # noqa: E402

build = os.path.join(project, "build", "linux")
picture = os.path.join(project, "docs", "popnote-linux.png")

TIMEOUT = 20
DRAWING_PAUSE = 0.3  # between two captures, which must be the same for the window to be drawn


def x_output(session, command):
    return subprocess.run(command, env=session.env, capture_output=True, text=True,
                          check=True, timeout=TIMEOUT).stdout


def start_window_manager(session):
    # Openbox's own settings, not the user's: the scratch home has none.
    session._spawn(["openbox", "--sm-disable"], env=session.env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    # A window manager announces itself on the root window once it manages the display;
    # a window mapped before that would not be framed.
    if not wait_for(lambda: "window id" in x_output(
            session, ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), TIMEOUT):
        raise RuntimeError(f"openbox did not manage the display within {TIMEOUT} s")


def parent_of(session, window):
    tree = x_output(session, ["xwininfo", "-children", "-id", window])
    fields = dict(line.strip().split(": ", 1) for line in tree.splitlines()
                  if line.strip().startswith(("Root window id:", "Parent window id:")))
    return fields["Parent window id"].split()[0], fields["Root window id"].split()[0]


def dialog_frame(session):
    """The window manager's frame around the dialog: the top-level window that holds the
    window titled "Pellarion"."""
    dialog = x_output(session, ["xdotool", "search", "--name", "^Pellarion$"]).strip()
    window = dialog
    parent, root = parent_of(session, window)
    while parent != root:
        window = parent
        parent, root = parent_of(session, window)
    if window == dialog:
        raise RuntimeError("the window manager did not frame the dialog")
    return window


def capture(session, window):
    return subprocess.run(["xwd", "-id", window, "-silent"], env=session.env,
                          capture_output=True, check=True, timeout=TIMEOUT).stdout


def drawn_capture(session, window):
    """A capture of `window` once the title bar and the dialog are fully drawn: the first
    one that the next capture repeats exactly."""
    deadline = time.monotonic() + TIMEOUT
    previous = capture(session, window)
    while time.monotonic() < deadline:
        time.sleep(DRAWING_PAUSE)
        current = capture(session, window)
        if current == previous:
            return current
        previous = current
    raise RuntimeError(f"the window was still being drawn after {TIMEOUT} s")


def save_framed_dialog(session):
    framed = drawn_capture(session, dialog_frame(session))
    portable = subprocess.run(["xwdtopnm"], input=framed, capture_output=True, check=True,
                              timeout=TIMEOUT).stdout
    with open(picture, "wb") as png:
        png.write(subprocess.run(["pnmtopng"], input=portable, capture_output=True,
                                 check=True, timeout=TIMEOUT).stdout)


def main():
    for command in (["cmake", "--preset", "linux"], ["cmake", "--build", "--preset", "linux"]):
        subprocess.run(command, cwd=project, check=True, stdout=subprocess.DEVNULL)
    with DesktopSession() as session:
        start_window_manager(session)
        events = DisplayEvents(session,
                               os.path.join(build, "tests", "linux", "bell_listener"))
        run = run_popnote(session, events, os.path.join(build, "bin", "popnote"),
                          ["/M:Mains power lost", "/I:48"],
                          env=dict(session.env, LANG="en_US.UTF-8"),
                          on_box=lambda _window: save_framed_dialog(session))
    print(f"{picture} (exit code {run.exit_code})")


if __name__ == "__main__":
    main()
