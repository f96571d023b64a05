"""GNOME Shell of Debian 12 on Wayland, run for a user logged in on a booted system
(booted_system.py), and what a test needs to see and drive it as that user does.

What popnote's box is on GNOME: GNOME Shell's compositor, mutter, offers no overlay layer
(zwlr_layer_shell_v1), so the box is an X window, through XWayland, that asks to be kept
above (_NET_WM_STATE_ABOVE). mutter puts such a window (not maximized) on its top layer,
above the normal layer that holds every other window, fullscreen ones too; so the box stays
above a fullscreen window even when that window is activated again, and only then loses
the keyboard to it. Like every new window on GNOME, the box takes the keyboard focus as it
comes up, also from a window the user is typing into. An ordinary Wayland window would be
on the normal layer: above a fullscreen window only while it is the newest, behind it once
that window is activated again.

The desktop is set up as GNOME's own is after a display manager's login:

- the user logs in through PAM, in a session of Type=wayland (pam_login.py);
- gnome-shell runs as the user's own unit, started by the user's manager outside the
  session's scope, as GNOME under systemd runs it; headless, on one virtual monitor;
- gnome-session is not run: where the shell counts on it, the test stands in. mutter starts
  XWayland only after gnome-session's X11 targets, which are empty stubs here; and the
  variables that mutter hands gnome-session (WAYLAND_DISPLAY, DISPLAY, XAUTHORITY), which
  gnome-session passes on to the user's manager, are set there by the test;
- a fullscreen window of the user's is focused (fullscreen_window.py), on Wayland as a
  GNOME program's is, and says what keys it gets.

The test sees and drives the shell as the user does, through gnome_programs.py's driver:
keys on the virtual keyboard of a RemoteDesktop session, windows and their stacking
through org.gnome.Shell.Eval (which answers only in unsafe mode, which a tiny extension of
the test's sets). Screenshots are taken with gnome-screenshot and read by OCR on the host;
dialogs are read through AT-SPI by a process of the user's (user_programs.py).
"""

import json
import os
import subprocess
import threading

from booted_system import E2E_FOLDER, TESTS
from desktop_session import wait_for
from wayland_desktop import OCR_COMMAND

MONITOR = "1280x800"
SHELL_UNIT = "gnome-shell"
WINDOW_TITLE = "fullscreen"  # fullscreen_window.py's
START_TIMEOUT = 60
REQUEST_TIMEOUT = 60
OCR_TIMEOUT = 60
# gnome-session's targets that mutter starts before XWayland, else it starts no XWayland
# and X clients hang.
X11_TARGETS = ["gnome-session-x11-services.target", "gnome-session-x11-services-ready.target"]
EXTENSION = "unsafe-mode@popnote-tests"
EXTENSION_FILES = {
    "metadata.json": json.dumps({"uuid": EXTENSION, "name": "Unsafe mode",
                                 "description": "Opens org.gnome.Shell.Eval to the tests",
                                 "shell-version": ["43"]}),
    "extension.js": "function init() {}\n"
                    "function enable() { global.context.unsafe_mode = true; }\n"
                    "function disable() { global.context.unsafe_mode = false; }\n",
}
# The windows in stacking order, the lowest first, each with what the tests look at.
WINDOWS = """JSON.stringify(global.display.sort_windows_by_stacking(
    global.display.list_all_windows()).map(window => ({
        title: window.get_title(), pid: window.get_pid(),
        x11: window.get_client_type() === imports.gi.Meta.WindowClientType.X11,
        on_top_layer: window.get_layer() === imports.gi.Meta.StackLayer.TOP,
        fullscreen: window.is_fullscreen(), focused: window.has_focus()})))"""


def _write_files(machine, user, folder, files):
    """Writes `files` (contents by name) into `folder`, made as `user` does."""
    for name, content in files.items():
        machine.run("sh", "-c", 'mkdir -p "$0" && cat > "$0/$1"', folder, name, user=user,
                    input=content)


class GnomeDesktop:
    """`user`'s GNOME desktop on `machine`, started by start(): the user logged in, the
    shell up with XWayland ready, and the fullscreen window focused."""

    def __init__(self, machine, user):
        self.machine = machine
        self.user = user
        self.uid = None
        self.runtime = None
        self.x_display = None
        self.driver = None
        self.window = None
        self.window_said = []

    def start(self):
        self.uid = self.machine.add_user(self.user)
        self.runtime = f"/run/user/{self.uid}"
        home = f"/home/{self.user}"
        # Before the login, so that the user's manager finds the targets as it starts.
        _write_files(self.machine, self.user, f"{home}/.config/systemd/user",
                     {target: "[Unit]\nDescription=Stands for gnome-session's\n"
                      for target in X11_TARGETS})
        _write_files(self.machine, self.user,
                     f"{home}/.local/share/gnome-shell/extensions/{EXTENSION}", EXTENSION_FILES)
        self.machine.log_in_on_wayland(self.user)
        if not wait_for(self._extension_enabled, START_TIMEOUT, 0.5):
            raise RuntimeError(f"{EXTENSION} cannot be enabled")
        self._run_unit(SHELL_UNIT, "gnome-shell", "--headless", "--wayland",
                       "--virtual-monitor", MONITOR)
        if not wait_for(self._shell_answers, START_TIMEOUT, 0.5):
            raise RuntimeError(f"gnome-shell did not come up: {self.shell_log()[-3000:]}")
        self._pass_on_variables()
        self._start_driver()
        # The shell starts in the Activities overview, where a new window gets no focus.
        self.press_keys("Escape")
        if not wait_for(lambda: not self.evaluate("JSON.stringify(Main.overview.visible)"),
                        START_TIMEOUT):
            raise RuntimeError("the overview stays up")
        self._start_window()
        if not wait_for(lambda: [window for window in self.windows()
                                 if window["title"] == WINDOW_TITLE and window["focused"]
                                 and window["fullscreen"] and not window["x11"]],
                        START_TIMEOUT):
            raise RuntimeError(f"the fullscreen window is not focused: {self.windows()}")

    def _extension_enabled(self):
        """Enables the extension in the user's settings; whether they have it now. Until
        the user's bus is up, what is set there is lost."""
        settings = ["org.gnome.shell", "enabled-extensions"]
        self.machine.run("gsettings", "set", *settings, json.dumps([EXTENSION]),
                         user=self.user, env=self.bus_env())
        return EXTENSION in self.machine.run("gsettings", "get", *settings, user=self.user,
                                             env=self.bus_env()).stdout

    def _run_unit(self, unit, *command):
        """Starts `command` as a unit of the user's manager, with the manager's
        environment, as the desktop's own programs run."""
        self.machine.run("systemd-run", "--quiet", "--user", "-M", f"{self.user}@",
                         f"--unit={unit}", *command)

    def shell_log(self):
        return self.machine.run("journalctl", "--quiet", "-o", "cat",
                                f"_SYSTEMD_USER_UNIT={SHELL_UNIT}.service").stdout

    def _shell_answers(self):
        """Whether the shell is up with the extension's unsafe mode, and XWayland ready."""
        answer = self.machine.run(
            "gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
            "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", "global.context.unsafe_mode",
            user=self.user, env=self.bus_env(), check=False).stdout.strip()
        return answer == "(true, 'true')" and self._xwayland_display()

    def _xwayland_display(self):
        """The X display that mutter gives the user's X programs, once it has said so."""
        said = "Using public X11 display "
        lines = [line for line in self.shell_log().splitlines() if line.startswith(said)]
        self.x_display = lines[-1][len(said):].split(",")[0] if lines else None
        return self.x_display

    def _x_authority(self):
        """XWayland's authority, which mutter writes into the runtime folder."""
        return self.machine.run("sh", "-c", 'ls -t "$0"/.mutter-Xwaylandauth.* | head -n 1',
                                self.runtime).stdout.strip()

    def _pass_on_variables(self):
        """Sets in the user's manager what gnome-session would pass on from mutter."""
        self.machine.run("systemctl", "--user", "-M", f"{self.user}@", "set-environment",
                         *(f"{name}={value}" for name, value in self.terminal_env().items()
                           if name in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY")))

    def bus_env(self):
        return {"XDG_RUNTIME_DIR": self.runtime,
                "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus"}

    def terminal_env(self):
        """The environment of a program started from a terminal on this desktop."""
        return dict(self.bus_env(), WAYLAND_DISPLAY="wayland-0", DISPLAY=self.x_display,
                    XAUTHORITY=self._x_authority(), XDG_SESSION_TYPE="wayland",
                    XDG_CURRENT_DESKTOP="GNOME")

    def _start_window(self):
        env = {name: value for name, value in self.terminal_env().items() if name != "DISPLAY"}
        self.window = self.machine.start("python3", f"{TESTS}/fullscreen_window.py",
                                         user=self.user, env=env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read_window, daemon=True).start()

    def _read_window(self):
        for line in self.window.stdout:
            self.window_said.append(line.strip())

    def typed_keys(self):
        """The names of the keys that the fullscreen window has got, in order."""
        return [line for line in self.window_said if line != "focused"]

    # The driver.

    def _start_driver(self):
        self.driver = self.machine.start("python3", f"{TESTS}/gnome_programs.py", "driver",
                                         user=self.user, env=self.bus_env(),
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         text=True)
        self._answer()

    def _answer(self):
        line = self.driver.stdout.readline()
        if not line:
            raise RuntimeError(f"the driver ended with {self.driver.wait()}")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError(f"the driver failed: {answer['error']}")
        return answer

    def request(self, request):
        self.driver.stdin.write(json.dumps(request) + "\n")
        self.driver.stdin.flush()
        return self._answer()

    def evaluate(self, code):
        """The value of JavaScript `code`, which gives a JSON text, in the shell."""
        return self.request({"eval": code})["value"]

    def press_keys(self, *keys):
        self.request({"keys": list(keys)})

    def type_while(self, action, title, after):
        """Types as the driver's type_until_shown does, calling `action` once typing has
        begun, until a window titled `title` has been shown for `after` seconds: the
        driver's answer, and what `action` returned."""
        self.driver.stdin.write(json.dumps({"type_until_shown": title, "after": after}) + "\n")
        self.driver.stdin.flush()
        self._answer()
        started = action()
        return self._answer(), started

    def press_after_shown(self, key, seconds):
        """Presses `key` `seconds` after the last type_while() saw its window."""
        self.request({"key": key, "after_shown": seconds})

    def close(self):
        for process in (self.driver, self.window):
            if process:
                process.stdin.close()
                process.wait(timeout=REQUEST_TIMEOUT)
                process.stdout.close()
        self.driver = self.window = None

    # The windows.

    def windows(self):
        """The shell's windows in stacking order, the lowest first, each a dict of WINDOWS's
        fields."""
        return self.evaluate(WINDOWS)

    def window_is_focused(self, title):
        return any(window["title"] == title and window["focused"] for window in self.windows())

    def activate(self, title):
        """Activates the window titled `title`, as a click on it or the Alt+Tab switcher
        does, and waits until it has the focus."""
        self.evaluate("Main.activateWindow(global.display.list_all_windows().find("
                      f"window => window.get_title() === {json.dumps(title)})); '0'")
        if not wait_for(lambda: self.window_is_focused(title), START_TIMEOUT):
            raise RuntimeError(f"{title} is not focused: {self.windows()}")

    def screenshot(self):
        """The whole screen, as PNG."""
        picture = f"/tmp/screenshot-{os.getpid()}.png"
        self.machine.run("gnome-screenshot", "-f", picture, user=self.user,
                         env=self.terminal_env())
        return self.machine.run("sh", "-c", 'cat "$0" && rm "$0"', picture, text=False).stdout

    def text_on_screen(self):
        """The text that OCR reads on a screenshot."""
        return subprocess.run(["/bin/sh", "-c", OCR_COMMAND], input=self.screenshot(),
                              capture_output=True, check=True, timeout=OCR_TIMEOUT
                              ).stdout.decode(errors="replace")

    # The dialogs, read through AT-SPI as the user.

    def _user_program(self, *arguments):
        with open(os.path.join(E2E_FOLDER, "user_programs.py")) as program:
            return self.machine.run("python3", "-", *arguments, user=self.user,
                                    env=self.terminal_env(), input=program.read(),
                                    timeout=REQUEST_TIMEOUT * 2).stdout

    def dialogs(self, count=1, timeout=30):
        """The dialogs on XWayland's display, as user_programs.py reads them, once there
        are `count` of them, or all there are after `timeout` seconds."""
        return json.loads(self._user_program("dialogs", str(count), str(timeout)))

    def press(self, pid, button="OK"):
        self._user_program("press", str(pid), button)
