#!/usr/bin/env bash
# A Debian root holding a Wine that runs 32-bit Windows programs without any 32-bit Linux
# code (its "new WoW64" build), so the end-to-end tests run also on kernels that cannot
# execute 32-bit Linux programs.
#
#   wine-root.sh ROOT setup           build ROOT once (about 3 minutes, needs root)
#   wine-root.sh ROOT run CMD [ARG]   run CMD inside ROOT; the project folder and /tmp are
#                                     visible inside at the same paths
set -euo pipefail

root=$(realpath -m "$1")
action=$2
shift 2
project=$(cd "$(dirname "$0")/../.." && pwd)
suite=trixie
packages=(wine wine64 libwine xvfb x11-apps python3 locales)

setup() {
  [ -f "$root/.ready" ] && return 0
  if ! command -v debootstrap >/dev/null; then
    apt-get update -q && apt-get install -y -q --no-install-recommends debootstrap
  fi
  rm -rf "$root"
  mkdir -p "$root"
  debootstrap --variant=minbase "$suite" "$root" http://deb.debian.org/debian
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${packages[@]}"
  touch "$root/.ready"
}

# Runs a command inside the root with private mounts, which vanish when it ends.
in_root() {
  unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1 project=$2; shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mkdir -p "$root$project" "$root/tmp"
    mount --bind "$project" "$root$project"
    mount --bind /tmp "$root/tmp"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    exec chroot "$root" "$@"
  ' in_root "$root" "$project" "$@"
}

case "$action" in
  setup) setup ;;
  run) in_root env -C "$PWD" "$@" ;;
  *) echo "usage: $0 ROOT setup|run [COMMAND...]" >&2; exit 2 ;;
esac
