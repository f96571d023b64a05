#!/usr/bin/env bash
# piuparts on the package, for one Debian release, on a base system with systemd as its
# init, as every real Debian has: the package installed with its dependencies and purged,
# and the same package with a lower version, served from a local repository, upgraded to
# it and purged; each must leave the system as it found it.
#
# Usage: tests/linux/piuparts.sh RELEASE PACKAGE_DIR CACHE_DIR   (PACKAGE_DIR holds popnote_*.deb)
#
# The base system is made with mmdebstrap from this machine's apt sources and kept in
# CACHE_DIR/RELEASE between runs; the packages come from Debian's mirror.
set -euo pipefail
[ $# -eq 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
release=$1
package=$(realpath "$(echo "$2"/popnote_*.deb)")
cache=$(realpath -m "$3/$1")

base=$cache/piuparts-base.tar.gz
if [ ! -f "$base" ]; then
  mkdir -p "$cache"
  mmdebstrap --quiet --variant=minbase --include=systemd-sysv "$release" "$base.partial.tar.gz"
  mv "$base.partial.tar.gz" "$base"
fi

# The lower version: the same files, its version one revision below.
work=$cache/piuparts
rm -rf "$work"
mkdir -p "$work/repository" "$work/tmp"
version=$(dpkg-deb -f "$package" Version)
lower=${version%-*}-0
dpkg-deb --raw-extract "$package" "$work/lower"
sed -i "s/^Version: .*/Version: $lower/" "$work/lower/DEBIAN/control"
dpkg-deb --root-owner-group --build "$work/lower" \
  "$work/repository/popnote_${lower}_$(dpkg-deb -f "$package" Architecture).deb" >/dev/null
(cd "$work/repository" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
echo "upgrade from $lower to $version"

# Debian 13's debconf leaves its folder for the templates it has read behind, once a package
# with templates has been installed (as some of GTK's dependencies are); the piuparts of
# Debian 12, which runs here, does not yet know to look past it.
piuparts --basetgz="$base" --distribution="$release" \
  --ignore=/var/cache/debconf/tmp.ci/ \
  --mirror="http://deb.debian.org/debian main" \
  --bindmount="$work/repository" \
  --extra-repo="deb [trusted=yes] file://$work/repository ./" \
  --tmpdir="$work/tmp" "$package"
