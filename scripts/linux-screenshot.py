#!/usr/bin/python3
"""Takes the screenshot of popnote's dialog for the README: builds popnote for Linux,
shows "/M:Mains power lost" /I:48 on a virtual display in US English, saves the dialog's
window as docs/popnote-linux.png and presses OK.

There is no window manager on the virtual display, so the window has no title bar."""

import os
import subprocess
import sys

project = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(project, "tests", "linux", "e2e"))

from desktop_session import DesktopSession  # noqa: E402
from popnote_run import DisplayEvents, run_popnote  # noqa: E402

build = os.path.join(project, "build", "linux")
picture = os.path.join(project, "docs", "popnote-linux.png")


def save_window(session, window):
    capture = subprocess.run(["xwd", "-id", window, "-silent"], env=session.env,
                             capture_output=True, check=True, timeout=30).stdout
    portable = subprocess.run(["xwdtopnm"], input=capture, capture_output=True, check=True,
                              timeout=30).stdout
    with open(picture, "wb") as png:
        png.write(subprocess.run(["pnmtopng"], input=portable, capture_output=True,
                                 check=True, timeout=30).stdout)


def main():
    for command in (["cmake", "--preset", "linux"], ["cmake", "--build", "--preset", "linux"]):
        subprocess.run(command, cwd=project, check=True, stdout=subprocess.DEVNULL)
    with DesktopSession() as session:
        events = DisplayEvents(session,
                               os.path.join(build, "tests", "linux", "bell_listener"))
        run = run_popnote(session, events, os.path.join(build, "popnote"),
                          ["/M:Mains power lost", "/I:48"],
                          env=dict(session.env, LANG="en_US.UTF-8"),
                          on_box=lambda window: save_window(session, window))
    print(f"{picture} (exit code {run.exit_code})")


if __name__ == "__main__":
    main()
