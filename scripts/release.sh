#!/usr/bin/env bash
# Makes the download: dist/Popnote-<version>-win32.zip with Popnote.exe, README.txt and
# SHA256SUMS. The version is the project's (CMakeLists.txt). The same commit gives the same
# bytes, wherever it is built and whenever: the program carries no build time or path, and
# the archive's entries carry the time of the last commit (or SOURCE_DATE_EPOCH, if set).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

cmake --preset release >/dev/null
cmake --build --preset release --target release
