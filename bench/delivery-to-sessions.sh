#!/usr/bin/env bash
# Builds popnote and prints how long it takes, run as root without a display, from its
# start to the last dialog mapped, for 1 and for 4 graphical login sessions.
# Argument: rounds of each size. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
/usr/bin/python3 bench/delivery_to_sessions.py build/linux/bin/popnote \
  build/linux/tests/linux/bell_listener "${1:-7}"
