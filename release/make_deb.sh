#!/usr/bin/env bash
# Builds the Debian package of popnote for Linux, OUT_DIR/popnote_<version>-1_<arch>.deb,
# from this working tree with dpkg-buildpackage and debhelper's CMake support, and checks
# it with lintian, which must report no error and no warning.
#
# Usage: release/make_deb.sh OUT_DIR
#
# The version is the project's (project() in CMakeLists.txt); debian/changelog is written
# here with it, dated by SOURCE_DATE_EPOCH (default: the time of the last commit), which
# also dates every file in the package, so that the same commit gives the same bytes.
# Prints the package's path last.
set -euo pipefail
[ $# -eq 1 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."

version=$(release/project_version.sh)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

# dpkg-buildpackage builds in the source tree and writes the package beside it, so both
# happen in a copy of what the Linux build needs.
source_tree=$out/popnote-$version
rm -rf "$out"
mkdir -p "$source_tree"
cp -r CMakeLists.txt src debian "$source_tree/"
cat >"$source_tree/debian/changelog" <<CHANGELOG
popnote ($version-1) unstable; urgency=medium

  * popnote $version, the Linux build of Popnote.exe $version.

 -- $(sed -n 's/^Maintainer: //p' debian/control)  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
CHANGELOG

(cd "$source_tree" && DEB_BUILD_OPTIONS="parallel=2" dpkg-buildpackage -b --no-sign)
package=$out/popnote_${version}-1_$(dpkg-architecture -q DEB_HOST_ARCH).deb
lintian --fail-on error,warning --info "$package"
echo "$package"
