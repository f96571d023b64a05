#!/usr/bin/env bash
# Shows a popup the way the monitoring suite does: builds Popnote.exe and runs it under
# Wine with the options given, for example
#
#   ./run.sh "/M:Mains power lost" /I:48
#
# With a display, the box appears on it and waits for OK. Without one, the box is shown on
# a virtual display, a screenshot of it with its title bar is saved as a PNG, and OK is
# pressed. Either way Popnote.exe gets the command line that popnote on Linux builds from
# the same arguments, in the code page of the user's locale, and Wine's own messages go to
# a log file.
set -euo pipefail
cd "$(dirname "$0")"
project=$PWD

scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null

export WINEPREFIX=$project/build/win32/wine/prefix WINEDEBUG=-all
popnote=$project/build/win32/Popnote.exe
launcher=$project/build/win32/tests/e2e/launch.exe
screenshot=$project/build/popup.png
# Where 32-bit programs run under emulation, Wine's own start-up processes report crashes
# that do not concern Popnote; all that Wine writes goes here instead of the terminal.
wine_log=$project/build/wine.log
rm -f "$screenshot"
: >"$wine_log"
scratch=$(mktemp -d)

# Xvfb runs no window manager, so nothing would draw the box's frame. Told that no window
# manager decorates Popnote's windows, Wine draws the title bar with the caption itself.
# The setting is Popnote's alone and is taken back at the end, so that on a desktop the
# window manager draws the frame as usual.
decorations='HKCU\Software\Wine\AppDefaults\Popnote.exe\X11 Driver'
cleanup() {
  if [ -n "${decorated_by_wine:-}" ]; then
    wine reg delete "$decorations" /v Decorated /f >>"$wine_log" 2>&1 || true
  fi
  wineserver -k >>"$wine_log" 2>&1 || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

wine_failed() {
  echo "Wine failed; its messages are in $wine_log" >&2
  exit 1
}

on_display=
if [ -n "${DISPLAY:-}" ] && xwd -root -silent >/dev/null 2>&1; then
  on_display=1
else
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  xvfb=$!
  until [ -s "$scratch/display" ]; do sleep 0.1; done
  export DISPLAY=":$(cat "$scratch/display")"
fi

# Wine's background processes keep the output of the command that starts them open, so
# the server is started on its own, and the prefix made, before Popnote runs. Starting a
# server fails harmlessly when one already runs for the prefix.
mkdir -p "$WINEPREFIX"
wineserver -p >>"$wine_log" 2>&1 || true
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  wineboot -i >>"$wine_log" 2>&1 || wine_failed
fi
if [ -z "$on_display" ]; then
  wine reg add "$decorations" /v Decorated /t REG_SZ /d N /f >>"$wine_log" 2>&1 || wine_failed
  decorated_by_wine=1
  # The cross on the close button is a letter of Wine's Marlett font, which Wine finds
  # only among the prefix's own fonts.
  cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi

/usr/bin/python3 scripts/wine-command-line.py "$@" >"$scratch/command_line"

if [ -n "$on_display" ]; then
  wine "$launcher" --utf-16 --user-closes "$popnote" "$scratch/command_line" \
    "$scratch/result" >>"$wine_log" 2>&1 || wine_failed
else
  wine "$launcher" --utf-16 "$popnote" "$scratch/command_line" "$scratch/result" \
    "$scratch/box.bmp" >>"$wine_log" 2>&1 || wine_failed
  if [ -s "$scratch/box.bmp" ]; then
    bmptopnm "$scratch/box.bmp" 2>/dev/null | pnmtopng >"$screenshot" 2>/dev/null
    echo "Screenshot of the box: $screenshot (OK was pressed)"
  else
    echo "No box was shown (no message given)."
  fi
fi
grep -qs '^exit_code=' "$scratch/result" || wine_failed
echo "Popnote $(grep '^exit_code=' "$scratch/result" | tr '_=' '  ')"
