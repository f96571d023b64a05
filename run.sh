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
# a log file. When Wine crashes or hangs as it starts, it is started once more in a new
# prefix, and the run ends within minutes whatever happens (scripts/wine-session.sh).
set -euo pipefail
cd "$(dirname "$0")"
project=$PWD

scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null

popnote=$project/build/win32/Popnote.exe
launcher=$project/build/win32/tests/e2e/launch.exe
screenshot=$project/build/popup.png
# Where 32-bit programs run under emulation, Wine's own start-up processes report crashes
# that do not concern Popnote; all that Wine writes goes here instead of the terminal.
wine_log=$project/build/wine.log
wine_dir=$project/build/wine
export WINEDEBUG=-all
# Popnote needs neither .NET nor the HTML engine: without them, making the prefix looks
# for no Mono or Gecko to install. And where Wine runs through QEMU its own processes crash
# now and then; without Wine's debugger, such a process ends instead of waiting, and
# holding up Wine's start-up, for someone to close the debugger's crash dialog.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset WINEPREFIX
# shellcheck source=scripts/wine-session.sh
. scripts/wine-session.sh

take_prefix
rm -f "$screenshot"
: >"$wine_log"
scratch=$(mktemp -d)

cleanup() {
  end_wine
  if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

wine_failed() {
  echo "Wine failed: $failure. Its messages are in $wine_log" >&2
  exit 1
}

# Xvfb runs no window manager, so nothing would draw the box's frame. Told that no window
# manager decorates Popnote's windows, Wine draws the title bar with the caption itself.
# On a display, the window manager draws the frame as usual.
on_display=
if [ -n "${DISPLAY:-}" ] && xwd -root -silent >/dev/null 2>&1; then
  on_display=1
  window_manager_decorates=Y
else
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null \
    9>&- &
  xvfb=$!
  until [ -s "$scratch/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null; then
      echo "Xvfb, the virtual display, did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(cat "$scratch/display")"
  window_manager_decorates=N
fi

# Wine's first command, the one that waits for Wine to start, tells it who draws frames.
decorations='HKCU\Software\Wine\AppDefaults\Popnote.exe\X11 Driver'
if ! start_wine_or_retry wine reg add "$decorations" /v Decorated /t REG_SZ \
  /d "$window_manager_decorates" /f; then
  cat >&2 <<EOF
Wine did not start, twice, the second time in a new Wine prefix: $failure.
Its messages are in $wine_log. Wine fails now and then where it runs through QEMU:
run ./run.sh again. If it fails every time, see whether Wine runs at all (wine --version)
and run scripts/setup.sh, which sets this machine up for it.
EOF
  exit 1
fi
# The cross on the close button is a letter of Wine's Marlett font, which Wine finds only
# among the prefix's own fonts.
cp -n /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"

/usr/bin/python3 scripts/wine-command-line.py "$@" >"$scratch/command_line"

if [ -n "$on_display" ]; then
  wine_step 0 "showing the box" wine "$launcher" --utf-16 --user-closes "$popnote" \
    "$scratch/command_line" "$scratch/result" || wine_failed
else
  wine_step "$showing_limit" "showing the box" wine "$launcher" --utf-16 "$popnote" \
    "$scratch/command_line" "$scratch/result" "$scratch/box.bmp" || wine_failed
  if [ -s "$scratch/box.bmp" ]; then
    bmptopnm "$scratch/box.bmp" 2>/dev/null | pnmtopng >"$screenshot" 2>/dev/null
    echo "Screenshot of the box: $screenshot (OK was pressed)"
  else
    echo "No box was shown (no message given)."
  fi
fi
if ! grep -qs '^exit_code=' "$scratch/result"; then
  failure="Popnote's exit code was not read"
  wine_failed
fi
echo "Popnote $(grep '^exit_code=' "$scratch/result" | tr '_=' '  ')"
