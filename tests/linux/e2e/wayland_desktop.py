"""Wayland compositors run as a test user, headless, with what a test needs to see and
drive them as that user does:

- Sway: sway (wlroots), which offers the overlay layer (layer-shell), with or without
  XWayland; a fullscreen terminal over everything (foot); screenshots (grim) read back by
  OCR (tesseract); keys pressed on its virtual keyboard (wtype).
- Weston: weston, which offers no layer-shell, as a window on one of the user's X displays
  (its X11 backend gives it a keyboard, which its headless one lacks), with or without
  XWayland; keys pressed on that X display reach its focused window.

Both run inside a LoginMachine, which ends them with itself, in the user's runtime folder,
with the user's session bus and an accessibility bus on it, through which the user's GTK
programs are read back (UserDesktop.wayland_dialogs).
"""

import contextlib
import glob
import itertools
import json
import os
import subprocess

from desktop_session import START_TIMEOUT, wait_for
from popnote_run import EXIT_TIMEOUT

# Screenshots are read back enlarged four times, in grey, as scattered text: tesseract
# misses text on the dark screen at its own size, and now and then a word at twice it.
OCR_COMMAND = "pngtopnm | ppmtopgm | pnmscale 4 | tesseract stdin stdout --psm 11"
# A key pressed on sway's virtual keyboard: wtype's keymap must reach GTK before the key,
# and GTK 3 ignores the highest keycode of a keymap, which a keymap of one key has only.
KEY_DELAY_MS = 400
# A fast typist's keys, one every 80 ms, for long enough that a box comes up meanwhile.
TYPING_INTERVAL_MS = 80
TYPING_TIME = 10
WESTON_ATTEMPTS = 2
_weston_count = itertools.count(1)


def _x_display_of(pid):
    """The X display whose lock file names process `pid`, as ":N"; None if none does."""
    for lock in glob.glob("/tmp/.X*-lock"):
        try:
            with open(lock, "rb") as content:
                owner = int(content.read().strip(b" \0\n") or 0)
        except (OSError, ValueError):
            continue
        if owner == pid:
            return ":" + os.path.basename(lock)[len(".X"):-len("-lock")]
    return None


@contextlib.contextmanager
def _left_sockets_held():
    """Holds, while in the block, a lock file of the test's process for every X display
    whose socket a crashed server left without its lock file. weston takes such a number
    as free, and then cannot bind its socket, which it is not allowed to remove from the
    sticky folder when another user (root) made it."""
    held = []
    try:
        for socket in glob.glob("/tmp/.X11-unix/X*[0-9]"):
            lock = f"/tmp/.X{os.path.basename(socket)[1:]}-lock"
            try:
                descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            held.append(lock)
            with os.fdopen(descriptor, "w") as content:
                content.write(f"{os.getpid():10d}\n")
        yield
    finally:
        for lock in held:
            os.unlink(lock)


class CompositorFailed(RuntimeError):
    pass


def _tail(path, size=2000):
    try:
        with open(path, errors="replace") as text:
            return text.read()[-size:]
    except OSError as error:
        return str(error)


def _socket_made(runtime, name):
    return name if os.path.exists(os.path.join(runtime, name)) else None


def _new_wayland_socket(runtime, before):
    made = set(glob.glob(os.path.join(runtime, "wayland-*[0-9]"))) - before
    return os.path.basename(made.pop()) if made else None


class Compositor:
    """A compositor of `user`'s: `wayland_display` is its socket's name in the user's
    runtime folder, `x_display` its XWayland's display (None without XWayland)."""

    def __init__(self, machine, user):
        self.machine = machine
        self.user = user
        self.desktop = machine.desktop(user)
        self.desktop.start_wayland_accessibility()
        self.process = None
        self.wayland_display = None
        self.x_display = None

    def env(self, **more):
        """The environment of the user's programs on this desktop."""
        env = self.desktop.env()
        env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.x_display:
            env["DISPLAY"] = self.x_display
        env.update(more)
        return env

    def _start_compositor(self, command, env, xwayland, socket=None):
        """Starts the compositor, whose Wayland socket is `socket` when it is told its name,
        else the first new one in the runtime folder."""
        before = set(glob.glob(os.path.join(self.desktop.runtime, "wayland-*[0-9]")))
        self.process = self.machine.start(command, user=self.user, env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wayland_display = self._wait_while_running(
            lambda: _socket_made(self.desktop.runtime, socket) if socket
            else _new_wayland_socket(self.desktop.runtime, before))
        if not self.wayland_display:
            raise CompositorFailed(f"{command[0]} made no Wayland socket")
        if xwayland:
            # The compositor opens XWayland's sockets itself and starts it on demand.
            self.x_display = self._wait_while_running(lambda: _x_display_of(self.process.pid))
            if not self.x_display:
                raise CompositorFailed(f"{command[0]} started no XWayland")

    def _wait_while_running(self, condition):
        """The value of `condition` once true; None when the compositor ends first."""
        value = wait_for(lambda: condition() or self.process.poll() is not None, START_TIMEOUT)
        return value if value is not True else None

    def start_client(self, command, env=None, **options):
        """Starts `command` as the user on this desktop."""
        return self.machine.start(command, user=self.user, env=env or self.env(), **options)

    def dialogs(self, wait_for_count=1):
        return self.desktop.wayland_dialogs(self.env(), wait_for_count)

    def press_button(self, pid, button):
        self.desktop.press_in(self.env(), pid, button)

    def press_key_when_closable(self, pid, key):
        """Presses `key` once the dialog of process `pid` can be closed."""
        self.desktop.wait_until_closable(self.env(), pid)
        self.press_key(key)

    def _run(self, command, **options):
        return subprocess.run(command, env=self.env(), user=self.user.uid, group=self.user.gid,
                              cwd=self.user.home, capture_output=True, timeout=EXIT_TIMEOUT,
                              check=True, **options).stdout


class Sway(Compositor):
    def __init__(self, machine, user, xwayland):
        super().__init__(machine, user)
        config = os.path.join(self.desktop.runtime, f"sway-{len(machine.processes)}.conf")
        with open(config, "w") as file:
            file.write("output HEADLESS-1 resolution 1024x768\n"
                       f"xwayland {'enable' if xwayland else 'disable'}\n")
        env = dict(self.desktop.env(), WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                   WLR_LIBINPUT_NO_DEVICES="1")
        self._start_compositor(["sway", "-c", config], env, xwayland)
        self.ipc = wait_for(lambda: glob.glob(os.path.join(
            self.desktop.runtime, f"sway-ipc.{user.uid}.{self.process.pid}.sock")), START_TIMEOUT)
        if not self.ipc:
            raise RuntimeError("sway made no IPC socket")

    def env(self, **more):
        return super().env(SWAYSOCK=self.ipc[0], **more) if getattr(self, "ipc", None) \
            else super().env(**more)

    def tree(self):
        return json.loads(self._run(["swaymsg", "-t", "get_tree"]))

    def windows(self):
        """sway's windows (layer surfaces are none), each with its fields, in tree order."""
        found = []

        def walk(node):
            if node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return found

    def start_fullscreen_terminal(self, settings=None):
        """A terminal over the whole screen, focused, as a video or a game would be; its
        environment has `settings` (such as LANG) beside those of this desktop."""
        terminal = self.start_client(["foot", "--fullscreen", "sleep", "infinity"],
                                     env=self.env(**(settings or {})),
                                     stderr=subprocess.DEVNULL)
        if not wait_for(lambda: [window for window in self.windows()
                                 if window["pid"] == terminal.pid and window["focused"]
                                 and window["fullscreen_mode"] == 1], START_TIMEOUT):
            raise RuntimeError("foot did not come up fullscreen and focused")
        return terminal

    def screenshot(self):
        """The whole output, as PNG."""
        return self._run(["grim", "-"])

    def text_on_screen(self):
        """The text that OCR reads on a screenshot of the whole output."""
        picture = self.screenshot()
        return subprocess.run(["/bin/sh", "-c", OCR_COMMAND], input=picture,
                              capture_output=True, check=True, timeout=EXIT_TIMEOUT * 2) \
            .stdout.decode(errors="replace")

    def press_key(self, key):
        """Presses and releases `key` (an XKB name, such as Return) on sway's keyboard, to
        whatever has the focus."""
        self._run(["wtype", "-s", str(KEY_DELAY_MS), "-k", key, "-k", "Shift_L", "-s", "200"])

    def start_typing(self, keys):
        """Types `keys` (XKB names) over and over on sway's keyboard, one every
        TYPING_INTERVAL_MS, to whatever has the focus, for TYPING_TIME seconds at most."""
        rounds = TYPING_TIME * 1000 // (TYPING_INTERVAL_MS * len(keys)) + 1
        strokes = [part for key in keys * rounds for part in ("-k", key, "-s", str(TYPING_INTERVAL_MS))]
        return Typing(self.start_client(["wtype", "-s", str(KEY_DELAY_MS), *strokes, "-k", "Shift_L"],
                                        stderr=subprocess.DEVNULL))


class Typing:
    """Keys being typed by a process of the user's."""

    def __init__(self, process):
        self.process = process

    def stop(self):
        """Stops the typing; whether it was still going on."""
        going_on = self.process.poll() is None
        if going_on:
            self.process.kill()
        self.process.wait(timeout=EXIT_TIMEOUT)
        return going_on


class Weston(Compositor):
    """weston on an X display of the user's, or, `headless`, on none at all, without a
    keyboard: then nothing in its environment names an X display."""

    def __init__(self, machine, user, xwayland, headless=False):
        super().__init__(machine, user)
        self.host = None if headless else self.desktop.add_display()
        self._start_weston(xwayland)
        if headless:
            return
        window = wait_for(lambda: self._host_run(
            ["xdotool", "search", "--class", "weston"]).split(), START_TIMEOUT)[0]
        # Once, ahead of any key: weston takes the focus of its window as a new keyboard
        # entering, which a key pressed at the same time may overtake.
        self._host_run(["xdotool", "windowfocus", "--sync", window])

    def _start_weston(self, xwayland):
        # weston takes the first X display number whose lock file it can make, and crashes
        # when it then cannot bind that display's socket, which an X server starting at the
        # same time (as in tests run side by side) may hold for a moment; a second weston
        # takes its number afresh. Each is given a socket name of its own, since the next
        # would take over the name a crashed one leaves behind.
        for attempt in range(1, WESTON_ATTEMPTS + 1):
            name = f"weston-{next(_weston_count)}"
            log = os.path.join(self.desktop.runtime, f"{name}.log")
            backend = "headless" if self.host is None else "x11"
            command = ["weston", f"--backend={backend}-backend.so", "--use-pixman",
                       "--width=1024", "--height=768", "--idle-time=0", f"--socket={name}",
                       f"--log={log}"]
            if xwayland:
                command.append("--xwayland")
            try:
                with _left_sockets_held():
                    self._start_compositor(command, self.desktop.env(self.host), xwayland,
                                           name)
                return
            except CompositorFailed as failure:
                self.machine.end(self.process)
                if attempt == WESTON_ATTEMPTS:
                    raise CompositorFailed(f"{failure}; its log ends:\n{_tail(log)}") \
                        from failure

    def _host_run(self, command):
        return subprocess.run(command, env=self.desktop.env(self.host), user=self.user.uid,
                              group=self.user.gid, capture_output=True, text=True,
                              timeout=EXIT_TIMEOUT).stdout

    def press_key(self, key):
        """Presses `key` on the host display's keyboard, in weston's focused window, which
        hands it to its focused client."""
        self._host_run(["xdotool", "key", key])
