/* Reports what happens on an X display, one line each, in the order the display saw it:
 * "bell" when a bell rings, "map WINDOW" when a top-level window is mapped, with the
 * window's id in hexadecimal. Prints "ready" once
 * it is listening. Runs until it is killed or the display goes away. */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "bell_listener: cannot open the display\n");
    return 1;
  }
  int opcode, xkb_event, xkb_error;
  int major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &xkb_event, &xkb_error, &major, &minor)) {
    fprintf(stderr, "bell_listener: the display has no keyboard extension\n");
    return 1;
  }
  XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  puts("ready");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == xkb_event && ((XkbEvent*)&event)->any.xkb_type == XkbBellNotify) {
      puts("bell");
    } else if (event.type == MapNotify) {
      printf("map 0x%lx\n", event.xmap.window);
    }
    fflush(stdout);
  }
}
