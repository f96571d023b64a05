"""Keys pressed on KWin's keyboard, to whatever has its keyboard focus, through KWin's
Wayland interface for fake input (org_kde_kwin_fake_input, which KWin offers every client
when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Run as the desktop's user, with
WAYLAND_DISPLAY and XDG_RUNTIME_DIR naming KWin's socket:

    kwin_keys.py press KEY...    presses and releases each key in turn
    kwin_keys.py type KEY...     presses and releases the keys in turn, over and over, one
                                 every INTERVAL seconds, until standard input ends; writes
                                 "KEY T" for each, T the seconds of CLOCK_MONOTONIC just
                                 before it was sent

A KEY is one of KEY_CODES. No Debian tool speaks this interface, so this speaks Wayland's
wire protocol itself: each message is the object's id, then its size (in bytes, with this
header) and its opcode in one 32-bit word, then its arguments, each a 32-bit word of the
machine's byte order, a string being its length (with the ending NUL), then its bytes padded
to a whole word.
"""

import os
import select
import socket
import struct
import sys
import time

# The Linux input event codes (linux/input-event-codes.h) that KWin takes as keys.
KEY_CODES = {"Escape": 1, "Return": 28, "a": 30, "s": 31, "d": 32, "space": 57,
             "KP_Enter": 96}
INTERVAL = 0.05
PRESSED, RELEASED = 1, 0

DISPLAY_ID = 1  # wl_display, the one object every connection starts with
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
DISPLAY_ERROR = 0
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0
CALLBACK_DONE = 0
FAKE_INPUT = "org_kde_kwin_fake_input"
FAKE_INPUT_VERSION = 4  # the first with keyboard_key
FAKE_INPUT_AUTHENTICATE, FAKE_INPUT_KEYBOARD_KEY = 0, 10


def _uint(value):
    return struct.pack("=I", value)


def _string(text):
    data = text.encode() + b"\0"
    return _uint(len(data)) + data + b"\0" * (-len(data) % 4)


def _read_string(payload, at):
    """The string at byte `at` of `payload`, and the byte after it."""
    length, = struct.unpack_from("=I", payload, at)
    start = at + 4
    return payload[start:start + length - 1].decode(), start + length + (-length % 4)


class WaylandConnection:
    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.next_id = DISPLAY_ID + 1
        self.received = b""
        self.globals = {}  # interface: (name, version), as the registry announces them
        self.registry = self.new_id()
        self.send(DISPLAY_ID, DISPLAY_GET_REGISTRY, _uint(self.registry))
        self.roundtrip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, object_id, opcode, arguments=b""):
        size = 8 + len(arguments)
        self.socket.sendall(_uint(object_id) + _uint(size << 16 | opcode) + arguments)

    def _next_event(self):
        while len(self.received) < 8 or len(self.received) < self._size():
            data = self.socket.recv(65536)
            if not data:
                raise RuntimeError("KWin closed the connection")
            self.received += data
        size = self._size()
        object_id, word = struct.unpack_from("=II", self.received)
        payload, self.received = self.received[8:size], self.received[size:]
        return object_id, word & 0xFFFF, payload

    def _size(self):
        return struct.unpack_from("=I", self.received, 4)[0] >> 16

    def roundtrip(self):
        """Reads every event until KWin has handled all that was sent before."""
        callback = self.new_id()
        self.send(DISPLAY_ID, DISPLAY_SYNC, _uint(callback))
        while True:
            object_id, opcode, payload = self._next_event()
            if object_id == callback and opcode == CALLBACK_DONE:
                return
            if object_id == DISPLAY_ID and opcode == DISPLAY_ERROR:
                _, code = struct.unpack_from("=II", payload)
                raise RuntimeError(f"Wayland error {code}: {_read_string(payload, 8)[0]}")
            if object_id == self.registry and opcode == REGISTRY_GLOBAL:
                name, = struct.unpack_from("=I", payload)
                interface, after = _read_string(payload, 4)
                self.globals[interface] = (name, struct.unpack_from("=I", payload, after)[0])

    def bind(self, interface, version):
        if interface not in self.globals or self.globals[interface][1] < version:
            raise RuntimeError(f"KWin offers no {interface} of version {version}: "
                               f"{sorted(self.globals)}")
        object_id = self.new_id()
        self.send(self.registry, REGISTRY_BIND, _uint(self.globals[interface][0])
                  + _string(interface) + _uint(version) + _uint(object_id))
        return object_id


class FakeKeyboard:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.connection = WaylandConnection(path)
        self.device = self.connection.bind(FAKE_INPUT, FAKE_INPUT_VERSION)
        self.connection.send(self.device, FAKE_INPUT_AUTHENTICATE,
                             _string("popnote's tests") + _string("keys typed by a test"))

    def press(self, key):
        for state in (PRESSED, RELEASED):
            self.connection.send(self.device, FAKE_INPUT_KEYBOARD_KEY,
                                 _uint(KEY_CODES[key]) + _uint(state))
        self.connection.roundtrip()


def type_until_input_ends(keyboard, keys):
    sent = 0
    while not select.select([sys.stdin], [], [], INTERVAL)[0]:
        key = keys[sent % len(keys)]
        print(key, f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f}", flush=True)
        keyboard.press(key)
        sent += 1


def main(command, *keys):
    keyboard = FakeKeyboard()
    if command == "press":
        for key in keys:
            keyboard.press(key)
    elif command == "type":
        type_until_input_ends(keyboard, keys)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(*sys.argv[1:])
