#!/usr/bin/env bash
# Builds Popnote and runs every test: the unit tests of the portable core on Linux and a
# short run of each fuzz target, the tests of popnote for Linux (its platform's logic, and
# end to end on a virtual display, for the build and for the binary of its Debian
# package), then the tests of the real Popnote.exe (its resources, imports and footprint,
# and end to end under Wine on a virtual display), and last that the release (the archive
# and the package) is reproducible.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh

cmake --preset native
cmake --build --preset native
ctest --preset native -j 2

tests/fuzz/run-fuzzers.sh "${POPNOTE_FUZZ_SECONDS:-15}"

# popnote for Linux: unit tests of its platform, and end to end on a virtual display, for
# build/linux/bin/popnote and for the binary of the Debian package (built, lintian-checked and
# unpacked by the test linux_package).
cmake --preset linux
cmake --build --preset linux
ctest --preset linux -j 2

cmake --preset win32
cmake --build --preset win32
# Where 32-bit programs run under emulation, Wine now and then loses a process; a test
# that fails is run once more before it counts as failed.
ctest --preset win32 --repeat until-pass:2

# The release, the archive and the package, built twice from two clones, must come out the
# same bytes.
tests/release/reproducible_release.sh
