"""A window over the whole screen, as a video, a game or an editor would be, that says on
standard output what reaches it: "focused" each time it gets the keyboard focus, and the
name of each key pressed in it (such as "Return"). Run with the display in its
environment; it ends when its standard input closes."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def main():
    window = Gtk.Window(title="fullscreen")
    window.connect("focus-in-event", lambda *_: say("focused"))
    window.connect("key-press-event",
                   lambda _, event: say(Gdk.keyval_name(event.keyval)))
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, lambda *_: Gtk.main_quit())
    window.fullscreen()
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
