#!/usr/bin/env bash
# Builds the Debian package and times delivery on a Debian booted with systemd: popnote as
# root to 1, 10 and 40 text logins, and a burst of callers through popnote.socket.
# Arguments: rounds of each size (default 5), callers of the burst (default 150). Run as
# root; the root file system is the booted-system test's, kept in build/linux/booted/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh >/dev/null
package_folder=build/bench/booted-package
release/make_deb.sh "$package_folder" >/dev/null 2>&1
/usr/bin/python3 bench/delivery_on_booted_system.py "$package_folder" build/linux/booted \
  "${1:-5}" "${2:-150}"
