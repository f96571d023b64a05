"""What booted_gnome runs as the GNOME user, inside the booted system, on the user's session
bus (from the environment), to drive GNOME Shell for the test: one JSON request a line on
standard input, one JSON answer a line on standard output (see Driver).
"""

import json
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib  # noqa: E402

SHELL = ("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell")
REMOTE_DESKTOP = ("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                  "org.gnome.Mutter.RemoteDesktop")
REMOTE_DESKTOP_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
CALL_TIMEOUT_MS = 10000
# Between one key's release and the next key, as fast as a quick typist.
KEY_GAP = 0.04
# What is typed while a box comes up: Enter among letters and blanks, as in a sentence.
TYPED = ["Return", "space", "k", "e", "y", "s"]
SHOWN_TIMEOUT = 30


class Driver:
    """Answers the test's requests, each a JSON object with one of these:

        {"eval": CODE}          the value of JavaScript CODE in the shell, through
                                org.gnome.Shell.Eval (unsafe mode): {"value": VALUE}, CODE
                                giving a JSON text
        {"keys": [NAME...]}     presses and releases each key (an X key name, such as
                                Return) on the shell's keyboard: {"sent": [NAME...]}
        {"type_until_shown": TITLE, "after": SECONDS}
                                types TYPED over and over, answering {"typing": true} once
                                the first key is sent, until a window titled TITLE has been
                                shown for SECONDS, with Return at once when it is first seen:
                                {"shown": SECONDS_TYPED_BEFORE, "sent": [[SECONDS, NAME]...]},
                                each key's time counted from the moment the window was seen
                                ({"shown": null} if it never was)
        {"key": NAME, "after_shown": SECONDS}
                                presses NAME that long after the window of the last
                                type_until_shown was seen: {"sent": [NAME]}

    Keys go through one RemoteDesktop session, open for the driver's whole life: headless
    mutter's seat has a keyboard only while a virtual device is there, and its first key
    reaches no window, so the driver presses a harmless key (Shift) before any other.
    """

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.session = self._call(REMOTE_DESKTOP, "CreateSession", reply="(o)")[0]
        self._call_session("Start")
        self._press("Shift_L")
        self.shown_at = None

    def _call(self, target, method, arguments=None, reply=None):
        name, path, interface = target
        result = self.bus.call_sync(name, path, interface, method, arguments,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
        return result.unpack() if result else None

    def _call_session(self, method, arguments=None):
        self._call((REMOTE_DESKTOP[0], self.session, REMOTE_DESKTOP_SESSION), method, arguments)

    def _press(self, name):
        keysym = Gdk.keyval_from_name(name)
        for pressed in (True, False):
            self._call_session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    def evaluate(self, code):
        succeeded, value = self._call(SHELL, "Eval", GLib.Variant("(s)", (code,)), "(bs)")
        if not succeeded:
            raise RuntimeError(f"the shell could not run {code!r}: {value}")
        # The shell hands back CODE's value as JSON, which is a string of JSON here.
        return json.loads(json.loads(value)) if value else None

    def is_shown(self, title):
        return self.evaluate(
            "JSON.stringify(global.get_window_actors().some(actor => actor.visible && "
            f"actor.meta_window.get_title() === {json.dumps(title)}))")

    def type_until_shown(self, title, after, answer):
        started, sent, count = time.monotonic(), [], 0
        while self.shown_at is None or time.monotonic() < self.shown_at + after:
            if self.shown_at is None and self.is_shown(title):
                self.shown_at = time.monotonic()
                key = "Return"
            else:
                key = TYPED[count % len(TYPED)]
                count += 1
            self._press(key)
            sent.append((time.monotonic(), key))
            if len(sent) == 1:
                answer({"typing": True})
            if self.shown_at is None and time.monotonic() > started + SHOWN_TIMEOUT:
                return {"shown": None, "sent": [key for _, key in sent]}
            time.sleep(KEY_GAP)
        return {"shown": self.shown_at - started,
                "sent": [(at - self.shown_at, key) for at, key in sent]}

    def answer_request(self, request, answer):
        if "eval" in request:
            return {"value": self.evaluate(request["eval"])}
        if "keys" in request:
            for key in request["keys"]:
                self._press(key)
                time.sleep(KEY_GAP)
            return {"sent": request["keys"]}
        if "type_until_shown" in request:
            self.shown_at = None
            return self.type_until_shown(request["type_until_shown"], request["after"], answer)
        if "key" in request:
            time.sleep(max(0.0, self.shown_at + request["after_shown"] - time.monotonic()))
            self._press(request["key"])
            return {"sent": [request["key"]]}
        raise ValueError(f"unknown request {request}")

    def serve(self):
        def answer(message):
            print(json.dumps(message), flush=True)

        answer({"ready": True})
        for line in sys.stdin:
            try:
                answer(self.answer_request(json.loads(line), answer))
            except Exception as error:  # told to the test, which fails with it
                answer({"error": f"{type(error).__name__}: {error}"})


if __name__ == "__main__":
    Driver().serve()
