#!/usr/bin/env bash
# Shows a popup the way the monitoring suite does: builds Popnote.exe and runs it under
# Wine with the options given, for example
#
#   ./run.sh "/M:Mains power lost" /I:48
#
# With a display, the box appears on it and waits for OK. Without one, the box is shown on
# a virtual display, a screenshot of it is saved as a PNG, and OK is pressed.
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
cleanup() {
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
