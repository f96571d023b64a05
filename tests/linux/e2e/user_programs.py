"""What user_desktop runs as a test user, on that user's session bus and display (from the
environment), with this file as the program on standard input:

    serve-manager ENTRY...   a stand-in for the user's systemd manager: owns
                             org.freedesktop.systemd1 and serves, at /org/freedesktop/systemd1,
                             the Manager's Environment property (the ENTRYs, such as
                             DISPLAY=:5); prints "ready" once it owns the name
    dialogs COUNT TIMEOUT    prints, as JSON, the dialogs on the X display once there are
                             COUNT of them, or all there are after TIMEOUT seconds
    wayland-dialogs COUNT TIMEOUT
                             the same of the dialogs shown on Wayland, which no X tool sees:
                             the caption is the label shown above the text, if any
    press PID BUTTON         presses BUTTON in the dialog of process PID, once the dialog
                             can be closed (not for a moment after it is shown)
    wait-closable PID        waits until the OK button of process PID's dialog can be pressed
"""

import json
import subprocess
import sys
import time
import warnings

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER_INTERFACE = "org.freedesktop.systemd1.Manager"
# What AT-SPI calls a button's role: "push button" before Debian 13's at-spi2-core 2.56.
BUTTON_ROLES = ("push button", "button")
POLL_INTERVAL = 0.2
CLOSABLE_TIMEOUT = 10


def is_button(accessible):
    return accessible.getRoleName() in BUTTON_ROLES


def can_be_pressed(button):
    import pyatspi  # loaded by _applications()
    # AT-SPI keeps what it once read of a state, unless a listener takes its changes.
    button.clearCache()
    return button.getState().contains(pyatspi.STATE_SENSITIVE)


def is_closable(buttons):
    """Whether the dialog's OK button, its last, can be pressed."""
    return bool(buttons) and can_be_pressed(buttons[-1])


class ManagerStandIn(dbus.service.Object):
    def __init__(self, bus, environment):
        super().__init__(bus, "/org/freedesktop/systemd1")
        self.properties = {"Environment": dbus.Array(environment, signature="s")}
        self.name = dbus.service.BusName("org.freedesktop.systemd1", bus, do_not_queue=True)

    def serve(self):
        print("ready", flush=True)
        GLib.MainLoop().run()

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != MANAGER_INTERFACE or name not in self.properties:
            raise dbus.exceptions.DBusException(
                f"no property {interface}.{name}",
                name="org.freedesktop.DBus.Error.UnknownProperty")
        return self.properties[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties if interface == MANAGER_INTERFACE else {}


def serve_manager(environment):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    ManagerStandIn(dbus.SessionBus(), environment).serve()


def _applications():
    """The programs on the accessibility bus that have a window, by process id."""
    # pyatspi's loader warns about itself, which says nothing about the dialogs.
    warnings.filterwarnings("ignore", category=ImportWarning)
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.childCount > 0:
                yield application.get_process_id(), application
        except Exception:  # a program that went away while being read
            continue


def _descendants(accessible):
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        yield child
        yield from _descendants(child)


def _output(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=10).stdout.strip()


def _read_dialog(pid, application):
    """The dialog of process `pid` as popnote_run.Box's fields, or None while its window
    is not yet shown."""
    windows = _output(["xdotool", "search", "--onlyvisible", "--pid", str(pid)]).split()
    if not windows:
        return None
    dialog = application.getChildAtIndex(0)
    everything = list(_descendants(dialog))
    icons = [child.name for child in everything if child.getRoleName() == "icon"]
    texts = [child.queryText().getText(0, -1) for child in everything
             if child.getRoleName() == "label"]
    buttons = [child for child in everything if is_button(child)]
    return {
        "pid": pid,
        "title": _output(["xprop", "-id", windows[0], "_NET_WM_NAME"]).partition(" = ")[2]
        .strip('"'),
        "accessible_name": dialog.name,
        "icon": icons[0] if icons else "",
        "text": "".join(texts),
        "buttons": [button.name for button in buttons],
        "window_state": _output(["xprop", "-id", windows[0], "_NET_WM_STATE"]),
        "closable": is_closable(buttons),
    }


def _read_wayland_dialog(pid, application):
    """The dialog of process `pid` as popnote_run.Box's fields, from what it shows: a
    window's title that the compositor would draw is not there, and GTK keeps one hidden
    title label of its own beside a caption that the dialog draws."""
    import pyatspi  # loaded by _applications()
    dialog = application.getChildAtIndex(0)
    if not dialog.getState().contains(pyatspi.STATE_SHOWING):
        return None
    shown = [child for child in _descendants(dialog)
             if child.getState().contains(pyatspi.STATE_SHOWING)]
    labels = [child.queryText().getText(0, -1) for child in shown
              if child.getRoleName() == "label"]
    labels = [label for label in labels if label]
    icons = [child.name for child in shown if child.getRoleName() == "icon"]
    buttons = [child for child in shown if is_button(child)]
    return {
        "pid": pid,
        "title": "".join(labels[:-1]),
        "accessible_name": dialog.name,
        "icon": icons[0] if icons else "",
        "text": labels[-1] if labels else "",
        "buttons": [button.name for button in buttons],
        "window_state": "",
        "closable": is_closable(buttons),
    }


def _dialogs(read):
    found = []
    for pid, application in _applications():
        try:
            dialog = read(pid, application)
        except Exception:  # a dialog that closed while being read
            continue
        if dialog:
            found.append(dialog)
    return found


def list_dialogs(read, count, timeout):
    deadline = time.monotonic() + timeout
    found = _dialogs(read)
    while len(found) < count and time.monotonic() < deadline:
        time.sleep(POLL_INTERVAL)
        found = _dialogs(read)
    print(json.dumps(found))


def _buttons_of(pid):
    for application_pid, application in _applications():
        if application_pid == pid:
            return [child for child in _descendants(application) if is_button(child)]
    return []


def _wait_until(condition):
    deadline = time.monotonic() + CLOSABLE_TIMEOUT
    while not condition() and time.monotonic() < deadline:
        time.sleep(POLL_INTERVAL)
    return condition()


def press(pid, button):
    named = [child for child in _buttons_of(pid) if child.name == button]
    if not named:
        sys.exit(f"no button {button!r} in a dialog of process {pid}")
    # The window's own close button can always be pressed, but closes nothing as long as
    # OK cannot be pressed.
    if not _wait_until(lambda: is_closable(_buttons_of(pid))):
        sys.exit(f"the dialog of process {pid} never became closable")
    named[0].queryAction().doAction(0)


def wait_closable(pid):
    if not _wait_until(lambda: is_closable(_buttons_of(pid))):
        sys.exit(f"the dialog of process {pid} never became closable")


def main(command, *arguments):
    if command == "serve-manager":
        serve_manager(list(arguments))
    elif command == "dialogs":
        list_dialogs(_read_dialog, int(arguments[0]), float(arguments[1]))
    elif command == "wayland-dialogs":
        list_dialogs(_read_wayland_dialog, int(arguments[0]), float(arguments[1]))
    elif command == "press":
        press(int(arguments[0]), arguments[1])
    elif command == "wait-closable":
        wait_closable(int(arguments[0]))
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main(*sys.argv[1:])
