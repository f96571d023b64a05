#!/usr/bin/env bash
# Makes the downloads in dist/: Popnote-<version>-win32.zip with Popnote.exe, README.txt
# and SHA256SUMS for Windows; popnote_<version>-1_amd64.deb, the Debian package of popnote
# for Linux (checked with lintian); and SHA256SUMS of the two. The version is the
# project's (CMakeLists.txt). The same commit gives the same bytes, wherever it is built
# and whenever: the programs carry no build time or path, and the archives' entries carry
# the time of the last commit (or SOURCE_DATE_EPOCH, if set).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

cmake --preset release >/dev/null
cmake --build --preset release --target release

package=$(release/make_deb.sh build/deb | tail -n 1)
cp "$package" dist/

version=$(release/project_version.sh)
(cd dist && sha256sum "Popnote-$version-win32.zip" "$(basename "$package")" >SHA256SUMS)
cat dist/SHA256SUMS
