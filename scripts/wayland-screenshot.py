#!/usr/bin/python3
"""Takes the screenshot of popnote's dialog on Wayland for the README, as root: builds popnote
for Linux, starts sway headless as a test user with a fullscreen terminal over the whole
output, shows "/M:Mains power lost" /I:48 in US English above it, saves the output as
docs/popnote-wayland.png and presses Return."""

import os
import subprocess
import sys

project = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(project, "tests", "linux", "e2e"))

from login_machine import LoginMachine  # noqa: E402
from wayland_desktop import Sway  # noqa: E402

build = os.path.join(project, "build", "linux")
picture = os.path.join(project, "docs", "popnote-wayland.png")
TIMEOUT = 20


def main():
    subprocess.run(["cmake", "--preset", "linux"], cwd=project, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "linux", "--target", "popnote", "--target",
                    "popnote_dialog"],
                   cwd=project, check=True, stdout=subprocess.DEVNULL)
    with LoginMachine() as machine:
        sway = Sway(machine, machine.users[0], xwayland=False)
        sway.start_fullscreen_terminal()
        popnote = sway.start_client([os.path.join(build, "bin", "popnote"), "/M:Mains power lost",
                                     "/I:48"], env=sway.env(LANG="en_US.UTF-8"))
        if not sway.dialogs():
            raise RuntimeError("the dialog did not come up")
        with open(picture, "wb") as file:
            file.write(sway.screenshot())
        sway.press_key("Return")
        popnote.wait(timeout=TIMEOUT)
    print(picture)


if __name__ == "__main__":
    main()
