#!/usr/bin/env bash
# Shows a popup the way the monitoring suite does: builds Popnote.exe and runs it under
# Wine with the options given, for example
#
#   ./run.sh "/M:Mains power lost" /I:48
#
# With a display, the box appears on it and waits for OK. Without one, the box is shown on
# a virtual display, a screenshot of it with its title bar is saved as a PNG, and OK is
# pressed.
set -euo pipefail
cd "$(dirname "$0")"
project=$PWD

scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null

export WINEPREFIX=$project/build/win32/wine/prefix WINEDEBUG=-all
popnote=$project/build/win32/Popnote.exe

if [ -n "${DISPLAY:-}" ] && xwd -root -silent >/dev/null 2>&1; then
  status=0
  wine "$popnote" "$@" || status=$?
  echo "Popnote exit code: $status"
  exit 0
fi

scratch=$(mktemp -d)
# Xvfb runs no window manager, so nothing would draw the box's frame. Told that no window
# manager decorates Popnote's windows, Wine draws the title bar with the caption itself.
# The setting is Popnote's alone and is taken back at the end, so that on a desktop the
# window manager draws the frame as usual.
decorations='HKCU\Software\Wine\AppDefaults\Popnote.exe\X11 Driver'
cleanup() {
  if [ -n "${decorated_by_wine:-}" ]; then
    wine reg delete "$decorations" /v Decorated /f >/dev/null 2>&1 || true
  fi
  wineserver -k 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
until [ -s "$scratch/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"

# Wine's background processes keep the output of the command that starts them open, so
# the server is started on its own with its output elsewhere.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
[ -d "$WINEPREFIX/drive_c" ] || wineboot -i >/dev/null 2>&1
wine reg add "$decorations" /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
decorated_by_wine=1
# The cross on the close button is a letter of Wine's Marlett font, which Wine finds only
# among the prefix's own fonts.
cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

# The command line as the suite writes it: options with blanks in double quotes.
line="Popnote.exe"
for option in "$@"; do
  if [[ -z "$option" || "$option" =~ [[:space:]] ]]; then
    line+=" \"$option\""
  else
    line+=" $option"
  fi
done
printf '%s' "$line" >"$scratch/command_line"

wine "$project/build/win32/tests/e2e/launch.exe" "$popnote" "$scratch/command_line" \
  "$scratch/result" "$scratch/box.bmp" >/dev/null 2>&1

if [ -s "$scratch/box.bmp" ]; then
  screenshot=$project/build/popup.png
  bmptopnm "$scratch/box.bmp" 2>/dev/null | pnmtopng >"$screenshot" 2>/dev/null
  echo "Screenshot of the box: $screenshot (OK was pressed)"
else
  echo "No box was shown (no message given)."
fi
echo "Popnote $(grep '^exit_code=' "$scratch/result" | tr '_=' '  ')"
