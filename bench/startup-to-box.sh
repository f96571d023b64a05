#!/usr/bin/env bash
# Builds Popnote.exe and prints how long it takes under Wine from its first call to its
# message box, for a short command line and for the longest one. Argument: runs per line.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
/usr/bin/python3 bench/startup_to_box.py build/win32/Popnote.exe \
  build/win32/tests/e2e/launch.exe build/win32/wine "${1:-5}"
