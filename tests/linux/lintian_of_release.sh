#!/usr/bin/env bash
# The package checked by the lintian of another Debian release than this machine's, in a
# chroot of that release, which must report no error and no warning, as release/make_deb.sh
# asks of this machine's own lintian.
#
# Usage: tests/linux/lintian_of_release.sh RELEASE PACKAGE_DIR CACHE_DIR   (PACKAGE_DIR holds popnote_*.deb)
#
# The chroot is made with mmdebstrap from this machine's apt sources and kept in
# CACHE_DIR/RELEASE between runs.
set -euo pipefail
[ $# -eq 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
release=$1
package=$(realpath "$(echo "$2"/popnote_*.deb)")
cache=$(realpath -m "$3/$1")

root=$cache/lintian-root
if [ ! -d "$root" ]; then
  mkdir -p "$cache"
  rm -rf "$root.partial"
  mmdebstrap --quiet --variant=minbase --include=lintian "$release" "$root.partial"
  mv "$root.partial" "$root"
fi
echo "lintian $(chroot "$root" dpkg-query -W -f '${Version}' lintian) of $release"
# The package's folder is lent to the chroot for the check alone, which runs as nobody, as
# lintian wants.
unshare --mount --propagation private sh -c 'mount --bind "$1" "$2/mnt" &&
  mount -t proc proc "$2/proc" &&
  exec chroot --userspec=nobody:nogroup "$2" env HOME=/tmp lintian --fail-on error,warning --info "/mnt/$3"' \
  sh "$(dirname "$package")" "$root" "$(basename "$package")"
