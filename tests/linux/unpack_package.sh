#!/usr/bin/env bash
# Builds the Debian package as the release does (release/make_deb.sh, lintian included)
# into DIR/deb, checks that apt can install it on a Debian without a single package
# installed, and unpacks it into DIR/root.
#
# Usage: tests/linux/unpack_package.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
dir=$(realpath -m "$1")
cd "$(dirname "$0")/../.."

package=$(release/make_deb.sh "$dir/deb" | tail -n 1)

# An empty package status stands for a fresh system: apt must find every dependency, down
# to the C library, in the archives this machine uses.
: >"$dir/no-packages"
apt-get install --simulate -o Dir::State::status="$dir/no-packages" "$package" >"$dir/install.log"
grep "^Inst popnote " "$dir/install.log"

rm -rf "$dir/root"
dpkg-deb -x "$package" "$dir/root"
ls -l "$dir/root/usr/bin/popnote" "$dir/root/usr/share/man/man1/popnote.1.gz"
