"""A GTK window over the whole screen, as a video or a game would be, that notes what reaches
it: run as a desktop's user, on the display of its environment,

    timed_fullscreen_window.py LOG

It writes to LOG, one line each, as it happens, with the seconds of CLOCK_MONOTONIC (the
same clock for every process of the machine): "focus-in T" and "focus-out T" when it gets
and loses the keyboard, "key NAME T" for each key pressed in it (NAME as GDK names the key,
such as Return or space). In its top left corner it shows WINDOW_TEXT, so that a screenshot
shows it is there.
"""

import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402 - after the versions are chosen

WINDOW_TEXT = "Fullscreen window"


def main(log_path):
    log = open(log_path, "a", buffering=1)

    def note(*words):
        log.write(" ".join([*words, f"{time.clock_gettime(time.CLOCK_MONOTONIC):.6f}"]) + "\n")

    window = Gtk.Window(title=WINDOW_TEXT)
    label = Gtk.Label(halign=Gtk.Align.START, valign=Gtk.Align.START, margin=40)
    label.set_markup(f'<span size="xx-large" foreground="white">{WINDOW_TEXT}</span>')
    # Black, as a video is around its picture.
    style = Gtk.CssProvider()
    style.load_from_data(b"window { background-color: black; }")
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), style,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    window.add(label)
    window.connect("focus-in-event", lambda *_: note("focus-in"))
    window.connect("focus-out-event", lambda *_: note("focus-out"))
    window.connect("key-press-event",
                   lambda _, event: note("key", Gdk.keyval_name(event.keyval)))
    window.connect("destroy", Gtk.main_quit)
    window.fullscreen()
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(*sys.argv[1:])
