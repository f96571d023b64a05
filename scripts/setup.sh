#!/usr/bin/env bash
# Installs what building, running and testing Popnote needs on Debian or Ubuntu, and makes
# sure this machine can run 32-bit Windows programs under Wine. Safe to run again: it only
# installs what is missing.
set -euo pipefail

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev
  g++-mingw-w64-i686 wine wine32:i386 wine32-preloader:i386 fonts-wine xvfb x11-apps netpbm
  python3 python3-pefile icoutils qemu-user-static unzip
  libgtk-3-dev dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 x11-utils locales-all
  xdotool man-db debhelper dpkg-dev lintian
  # popnote reads the login sessions (sd-login), a user's systemd manager (sd-bus) and the
  # socket service's connection (sd-daemon) through libsystemd
  libsystemd-dev
  # systemd-socket-activate runs popnote.socket's service in the tests, where systemd is
  # not the init; systemd-analyze checks the units
  systemd
  # bench/startup-to-dialog.sh measures popnote beside it
  zenity
  # the end-to-end tests' machine with login sessions: the users' own displays and buses
  xauth python3-dbus
  # the window manager that frames the dialog in scripts/linux-screenshot.py's picture
  openbox
  # the end-to-end tests of the UPS daemons' hooks: NUT's upsd and upsmon with a simulated UPS
  nut-server nut-client
  # the end-to-end tests of the package on Debian 12 and 13 booted with systemd, in
  # containers (several at once on a network namespace of their own), and piuparts
  mmdebstrap systemd-container iproute2 piuparts
  # the dialog on the overlay layer of Wayland compositors (gtk-layer-shell), and its tests
  # on real compositors: sway with and without XWayland, a fullscreen terminal (foot),
  # screenshots (grim) read by OCR (tesseract), keys (wtype); weston, which has no overlay
  # layer; a console session's X server started as startx starts it (xinit)
  libgtk-layer-shell-dev sway xwayland foot grim wtype tesseract-ocr tesseract-ocr-eng weston
  xinit
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root dpkg --add-architecture i386
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi

# Wine runs 32-bit Windows programs in 32-bit Linux processes. Some kernels are built or
# booted without support for those; there, QEMU's user-mode emulator runs them instead.
can_run_32_bit() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }
if ! can_run_32_bit; then
  echo "This kernel does not run 32-bit programs: running them through qemu-i386."
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ ! -e "$binfmt/qemu-i386" ]; then
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" |
      as_root tee "$binfmt/register" >/dev/null
  fi
  if ! can_run_32_bit; then
    echo "error: this machine cannot run 32-bit programs, so Wine cannot run Popnote.exe" >&2
    exit 1
  fi
fi
