"""Runs popnote on a desktop session and reads back what it shows: the dialog through
AT-SPI, the window's title and states through xprop, and the bells and window maps of
the display through bell_listener."""

import queue
import subprocess
import threading
import time
import warnings
from dataclasses import dataclass, field

from desktop_session import wait_for

BOX_TIMEOUT = 30  # the program's start to its dialog, on a slow shared machine

# popnote run as root without a display shows its box in the machine's login sessions. A
# test of that case that wants none runs it behind this, as root of a user namespace of its
# own (which any user may make), in a mount namespace of its own with an empty /run, where
# sd-login finds no session and no socket service listens.
WITHOUT_LOGIN_SESSIONS = ["unshare", "--user", "--map-root-user", "--mount", "--propagation",
                          "private", "/bin/sh", "-c",
                          'mount -t tmpfs popnote-test /run && exec "$0" "$@"']
EXIT_TIMEOUT = 15
SETTLE = 0.5  # for the display's last events to reach the listener


@dataclass
class Box:
    title: str
    accessible_name: str
    icon: str  # the icon's accessible name, such as "Warning"; "" for none
    text: str
    buttons: list
    window_state: str  # _NET_WM_STATE as xprop prints it
    # Whether its OK button could be pressed when it was read: not for a moment after the
    # box is shown, so that no key meant for another window closes it.
    closable: bool = True


def message_of(box):
    """The text under the timestamp line and the empty line."""
    _, separator, message = box.text.partition("\n\n")
    assert separator, f"no empty line in {box.text!r}"
    return message


@dataclass
class Run:
    exit_code: int
    stderr: str
    box: Box = None
    events: list = field(default_factory=list)  # "bell" and "map" in display order


class DisplayEvents:
    """The lines of a bell_listener running on the session's display."""

    def __init__(self, session, listener):
        self.lines = queue.Queue()
        self.process = session._spawn([listener], env=session.env, stdout=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()
        if self.lines.get(timeout=BOX_TIMEOUT) != "ready":
            raise RuntimeError("bell_listener did not start")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.decode().strip())

    def take(self):
        taken = []
        while not self.lines.empty():
            taken.append(self.lines.get_nowait())
        return taken


def _find_application(pid):
    # Imported once the session's bus is in the environment, which pyatspi reads; its
    # loader's ImportWarning says nothing about the program.
    warnings.filterwarnings("ignore", category=ImportWarning)
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.get_process_id() == pid \
                    and application.childCount > 0:
                return application
        except Exception:  # an application that went away while being read
            continue
    return None


def _descendants(accessible):
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        yield child
        yield from _descendants(child)


def _xprop(session, window, name):
    result = subprocess.run(["xprop", "-id", window, name], env=session.env,
                            capture_output=True, text=True, timeout=EXIT_TIMEOUT)
    return result.stdout.strip()


def _can_be_pressed(button):
    import pyatspi  # loaded by _find_application()
    # AT-SPI keeps what it once read of a state, unless a listener takes its changes.
    button.clearCache()
    return button.getState().contains(pyatspi.STATE_SENSITIVE)


def _read_box(session, dialog, window):
    everything = list(_descendants(dialog))
    icons = [child.name for child in everything if child.getRoleName() == "icon"]
    texts = [child.queryText().getText(0, -1) for child in everything
             if child.getRoleName() == "label"]
    buttons = [child for child in everything if child.getRoleName() == "push button"]
    return Box(
        title=_xprop(session, window, "_NET_WM_NAME").partition(" = ")[2].strip('"'),
        accessible_name=dialog.name,
        icon=icons[0] if icons else "",
        text="".join(texts),
        buttons=[button.name for button in buttons],
        window_state=_xprop(session, window, "_NET_WM_STATE"),
        closable=bool(buttons) and _can_be_pressed(buttons[-1])), buttons


def run_popnote(session, events, program, arguments, env=None, expect_box=True, on_box=None,
                close=None, prefix=(), started=None):
    """Starts `program` with `arguments` (text or bytes), reads its box and presses OK
    once it can be pressed; `on_box` is called with the box's window id before. `close`,
    when given, is called with the window id instead of pressing OK, once OK could be
    pressed, and closes the box its own way.
    `prefix`, such as WITHOUT_LOGIN_SESSIONS, is a command that execs the program;
    `started`, when given, is called with the started process."""
    events.take()
    process = subprocess.Popen([*prefix, program, *arguments], env=env or session.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if started:
        started(process)
    try:
        box = None
        if expect_box:
            application = wait_for(lambda: _find_application(process.pid), BOX_TIMEOUT)
            if application is None:
                raise AssertionError("no dialog appeared")
            seen = []

            def mapped_windows():
                seen.extend(events.take())
                return [line.split()[1] for line in seen if line.startswith("map")]

            maps = wait_for(mapped_windows, BOX_TIMEOUT)
            if not maps:
                raise AssertionError("the dialog's window was never mapped")
            box, buttons = _read_box(session, application.getChildAtIndex(0), maps[0])
            if on_box:
                on_box(maps[0])
            if not wait_for(lambda: _can_be_pressed(buttons[-1]), BOX_TIMEOUT):
                raise AssertionError("the dialog's OK button never became pressable")
            if close:
                close(maps[0])
            elif len(buttons) == 1:
                buttons[0].queryAction().doAction(0)
        _, stderr = process.communicate(timeout=EXIT_TIMEOUT)
        time.sleep(SETTLE)
        all_events = (seen if expect_box else []) + events.take()
        return Run(process.returncode, stderr.decode(errors="replace"), box,
                   [line.split()[0] for line in all_events])
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=EXIT_TIMEOUT)
        process.stderr.close()
