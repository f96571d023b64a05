"""What booted_kwin runs inside as the desktop's user, through KWin's own D-Bus interfaces
on the session bus of the environment:

    screenshot       writes the whole workspace, as KWin composes it, to standard output as
                     a PPM picture (org.kde.KWin.ScreenShot2, which KWin answers any caller
                     when started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1)
    run-script       runs the KWin script on standard input (JavaScript, with KWin's
                     `workspace`) and prints the text that it hands to reply(text), once it
                     has (through org.kde.kwin.Scripting; the script calls back over the
                     session bus)
"""

import os
import sys
import tempfile

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

KWIN = "org.kde.KWin"
SCREENSHOT_INTERFACE = "org.kde.KWin.ScreenShot2"
# What KWin's screenshot is in, as QImage numbers its formats: 32 bits a pixel, in the
# machine's byte order 0xAARRGGBB, so blue comes first on this machine.
QIMAGE_ARGB32_FORMATS = (4, 5, 6)
REPLY_INTERFACE = "org.popnote.Test.KWinScript"
REPLY_TIMEOUT_MS = 10000


def screenshot():
    bus = dbus.SessionBus()
    reading, writing = os.pipe()
    result = bus.get_object(KWIN, "/org/kde/KWin/ScreenShot2").CaptureWorkspace(
        {}, dbus.types.UnixFd(writing), dbus_interface=SCREENSHOT_INTERFACE)
    os.close(writing)
    with os.fdopen(reading, "rb") as pipe:
        data = pipe.read()
    width, height, stride = (int(result[key]) for key in ("width", "height", "stride"))
    if int(result["format"]) not in QIMAGE_ARGB32_FORMATS:
        sys.exit(f"a screenshot in QImage format {result['format']}")
    rows = b"".join(data[row * stride:row * stride + width * 4] for row in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]
    sys.stdout.buffer.write(b"P6 %d %d 255\n" % (width, height) + rgb)


class ScriptReply(dbus.service.Object):
    def __init__(self, bus, loop):
        super().__init__(bus, "/")
        self.loop = loop
        self.text = None

    @dbus.service.method(REPLY_INTERFACE, in_signature="s")
    def Reply(self, text):
        self.text = text
        self.loop.quit()


def run_script():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    reply = ScriptReply(bus, loop)
    source = (f"function reply(text) {{ callDBus('{bus.get_unique_name()}', '/', "
              f"'{REPLY_INTERFACE}', 'Reply', text); }}\n" + sys.stdin.read())
    with tempfile.NamedTemporaryFile("w", suffix=".js", dir=os.environ["XDG_RUNTIME_DIR"]) \
            as combined:
        combined.write(source)
        combined.flush()
        scripting = dbus.Interface(bus.get_object(KWIN, "/Scripting"), "org.kde.kwin.Scripting")
        name = f"popnote-test-{os.getpid()}"
        # loadScript has a second form with the file alone, which the signature rules out.
        number = scripting.loadScript(combined.name, name, signature="ss")
        # KWin 5 serves each loaded script at /NUMBER; running it reads its file in the
        # background, so its reply comes later.
        bus.get_object(KWIN, f"/{number}").run(dbus_interface="org.kde.kwin.Script")
        GLib.timeout_add(REPLY_TIMEOUT_MS, loop.quit)
        loop.run()
        scripting.unloadScript(name)
    if reply.text is None:
        sys.exit(f"the KWin script did not reply:\n{source}")
    print(reply.text)


def main(command):
    if command == "screenshot":
        screenshot()
    elif command == "run-script":
        run_script()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(*sys.argv[1:])
