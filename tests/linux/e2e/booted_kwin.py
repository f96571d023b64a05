"""A KDE Plasma user's desktop on a booted machine (booted_system.py): the user logged in
through PAM as a display manager does, a logind session of Type=wayland, and the user's
KWin (kwin_wayland, headless on a virtual output, with XWayland) run as a unit of the
user's own systemd manager, as Plasma runs it, its displays put into the manager's
environment as Plasma's startup puts them. A GTK window of the user's is fullscreen and
focused over it, as a video or a game would be (timed_fullscreen_window.py, which notes
when it has the keyboard and the keys it gets).

On KWin, which offers the layer shell (zwlr_layer_shell_v1), popnote's box is a layer
surface on the overlay layer that takes the keyboard: KWin draws it above every window, an
active fullscreen one too, and it is none of the windows that KWin activates and stacks
(its scripts list it on a layer of its own, above the others').

What the user sees is read as the user does, by the user's processes inside: the box
through AT-SPI (user_programs.py), screenshots of KWin's (org.kde.KWin.ScreenShot2) read
by OCR on this machine, the windows and their layers through a KWin script
(kwin_programs.py); keys are pressed on KWin's keyboard through its interface for fake
input (kwin_keys.py). KWin grants those interfaces to any client here, as it is started
with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS and KWIN_WAYLAND_NO_PERMISSION_CHECKS.
"""

import json
import subprocess

from booted_system import BOOT_TIMEOUT, COMMAND_TIMEOUT, TESTS
from desktop_session import wait_for

WAYLAND_DISPLAY = "wayland-0"
X_DISPLAY = ":0"  # XWayland's: KWin takes the first free number, on a machine of its own
KWIN_COMMAND = ["kwin_wayland", "--virtual", "--width", "1280", "--height", "800",
                "--xwayland", "--socket", WAYLAND_DISPLAY, "--no-lockscreen"]
KWIN_GRANTS = ["KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1"]
# Screenshots are read back in grey, enlarged, as scattered text, each at two sizes, as
# tesseract misreads the box's lines now and then at one size or the other (the message
# beside the warning icon, one time in three at four times its size, depending on the
# digits of the timestamp line above it) and misses the text on the dark screen at its own
# size and at twice it.
OCR_OF_PPM = "ppmtopgm | pnmscale {scale} | tesseract stdin stdout --psm 11"
OCR_SCALES = (3, 4)
START_TIMEOUT = 30
# The windows KWin lists, each with what a test compares: its process, whether it is
# fullscreen and active, and its layer (KWin's own numbers, higher above lower).
LIST_WINDOWS = """
var listed = workspace.clientList().map(function (window) {
    return {pid: window.pid, fullscreen: window.fullScreen, active: window.active,
            layer: window.layer};
});
reply(JSON.stringify(listed));
"""
ACTIVATE_WINDOW = """
workspace.clientList().forEach(function (window) {
    if (window.pid == %d) workspace.activeClient = window;
});
reply("");
"""


class KWinDesktop:
    """`user`'s desktop on `machine`: logged in, KWin up, and a fullscreen window focused,
    once constructed; it goes with the machine."""

    def __init__(self, machine, user):
        self.machine = machine
        self.user = user
        self.uid = machine.uids[user]
        self.runtime = f"/run/user/{self.uid}"
        self.window_log = f"{self.runtime}/fullscreen-window.log"
        self._log_in()
        self._start_kwin()
        self.window = self._start_fullscreen_window()

    def env(self):
        """The environment of a terminal on this desktop: its displays, the runtime folder
        and the session bus."""
        return {"WAYLAND_DISPLAY": WAYLAND_DISPLAY, "DISPLAY": X_DISPLAY,
                "XDG_RUNTIME_DIR": self.runtime,
                "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus"}

    def _log_in(self):
        self.machine.log_in_on_wayland(self.user)
        if not wait_for(lambda: self.machine.run(
                "systemctl", "is-active", f"user@{self.uid}.service",
                check=False).stdout.strip() == "active", BOOT_TIMEOUT):
            raise RuntimeError(f"{self.user}'s login started no manager of the user's")

    def _user_manager(self, *command):
        return self.machine.run("systemd-run", "--quiet", "--user", f"--machine={self.user}@",
                                *command)

    def _start_kwin(self):
        # Its file capability (cap_sys_resource) is outside this host's bounding set, which
        # fails its exec; the throwaway layer over the root file system keeps the change.
        self.machine.run("setcap", "-r", "/usr/bin/kwin_wayland")
        self._user_manager("--unit=kwin", *(f"--setenv={grant}" for grant in KWIN_GRANTS),
                           *KWIN_COMMAND)
        if not wait_for(lambda: self.machine.run(
                "test", "-S", f"{self.runtime}/{WAYLAND_DISPLAY}", "-a", "-S",
                f"/tmp/.X11-unix/X{X_DISPLAY[1:]}", check=False).returncode == 0,
                START_TIMEOUT):
            raise RuntimeError(f"KWin did not start: {self.kwin_output()}")
        # As Plasma's startup does, so that what the user's manager starts finds them.
        self.run_as_user("systemctl", "--user", "set-environment",
                         f"WAYLAND_DISPLAY={WAYLAND_DISPLAY}", f"DISPLAY={X_DISPLAY}")

    def kwin_output(self):
        return self.machine.run("journalctl", "--quiet", "-o", "cat",
                                "_SYSTEMD_USER_UNIT=kwin.service", check=False).stdout[-3000:]

    def _start_fullscreen_window(self):
        self._user_manager("--unit=fullscreen-window", "--setenv=GDK_BACKEND=wayland",
                           f"--setenv=WAYLAND_DISPLAY={WAYLAND_DISPLAY}", "python3",
                           f"{TESTS}/timed_fullscreen_window.py", self.window_log)
        window = wait_for(lambda: next((window for window in self.windows()
                                        if window["fullscreen"] and window["active"]), None),
                          START_TIMEOUT)
        if not window or not wait_for(lambda: self.has_keyboard(), START_TIMEOUT):
            raise RuntimeError(f"the fullscreen window is not up and focused: {self.windows()}")
        return window["pid"]

    # The user's programs.

    def start_as_user(self, command, **options):
        """Starts `command` as the user, as from a terminal on this desktop; its process
        (nsenter's, which ends with the command's exit code)."""
        return self.machine.start(*command, user=self.user, env=self.env(), **options)

    def run_as_user(self, *command, input=None, timeout=COMMAND_TIMEOUT, text=True):
        """Runs `command` as the user, as from a terminal on this desktop, to its end; its
        standard output."""
        return self.machine.run(*command, user=self.user, env=self.env(), input=input,
                                timeout=timeout, text=text).stdout

    # What the user sees.

    def dialogs(self, count=1, timeout=30):
        """The dialogs shown, as user_programs.py reads them on Wayland, once there are
        `count` of them besides the fullscreen window, or all there are after `timeout`
        seconds."""
        read = json.loads(self.run_as_user(
            "python3", f"{TESTS}/user_programs.py", "wayland-dialogs", str(count + 1),
            str(timeout), timeout=timeout + COMMAND_TIMEOUT))
        return [dialog for dialog in read if dialog["pid"] != self.window]

    def press(self, pid, button):
        """Presses `button` in the dialog of process `pid` through AT-SPI, as a click would,
        once the dialog can be closed."""
        self.run_as_user("python3", f"{TESTS}/user_programs.py", "press", str(pid), button)

    def windows(self):
        """KWin's windows, as LIST_WINDOWS has them."""
        return json.loads(self._kwin_script(LIST_WINDOWS))

    def activate(self, pid):
        """Has KWin activate the window of process `pid`, as a click on it would."""
        self._kwin_script(ACTIVATE_WINDOW % pid)

    def _kwin_script(self, script):
        return self.run_as_user("python3", f"{TESTS}/kwin_programs.py", "run-script",
                                input=script)

    def text_on_screen(self):
        """The text that OCR reads on a screenshot of KWin's whole workspace, at each of
        OCR_SCALES, one reading after the other."""
        picture = self.run_as_user("python3", f"{TESTS}/kwin_programs.py", "screenshot",
                                   text=False)
        readers = [subprocess.Popen(["/bin/sh", "-c", OCR_OF_PPM.format(scale=scale)],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL) for scale in OCR_SCALES]
        readings = [reader.communicate(picture, timeout=COMMAND_TIMEOUT)[0]
                    for reader in readers]
        return "\n".join(reading.decode(errors="replace") for reading in readings)

    # The keyboard, and what reached the fullscreen window.

    def press_keys(self, *keys):
        """Presses and releases each of `keys` (kwin_keys.KEY_CODES) on KWin's keyboard."""
        self.run_as_user("python3", f"{TESTS}/kwin_keys.py", "press", *keys)

    def start_typing(self, keys):
        """Starts typing `keys` over and over on KWin's keyboard, as kwin_keys.py does, until
        stop_typing."""
        return self.start_as_user(["python3", f"{TESTS}/kwin_keys.py", "type", *keys],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    @staticmethod
    def stop_typing(typing):
        """The keys typed, each with its time, in order; none once stopped before."""
        if typing.stdin.closed:
            return []
        output, _ = typing.communicate(timeout=COMMAND_TIMEOUT)
        return [(key, float(at)) for key, at in map(str.split, output.splitlines())]

    def window_events(self):
        """What the fullscreen window has noted, in order: ("focus-in", T), ("focus-out", T)
        and ("key", NAME, T)."""
        noted = self.machine.run("cat", self.window_log).stdout
        return [(*words[:-1], float(words[-1])) for words in map(str.split, noted.splitlines())]

    def has_keyboard(self):
        """Whether the fullscreen window has the keyboard, as its last focus event says."""
        focus = [event[0] for event in self.window_events() if event[0] != "key"]
        return bool(focus) and focus[-1] == "focus-in"
