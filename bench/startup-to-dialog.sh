#!/usr/bin/env bash
# Builds popnote and prints how long it takes from its start to its dialog mapped on a
# virtual display, beside zenity and a bare GTK message dialog, in paired runs.
# Argument: rounds (each starts the three programs once).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
/usr/bin/python3 bench/startup_to_dialog.py build/linux/bin/popnote \
  build/linux/tests/linux/bell_listener build/linux/bench/linux/bare_message_dialog "${1:-9}"
