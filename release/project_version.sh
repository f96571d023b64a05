#!/usr/bin/env bash
# Prints the project's version, as project() in CMakeLists.txt sets it, for the release
# scripts that name and date files outside CMake.
set -euo pipefail
version=$(sed -n 's/^project(Popnote VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[ -n "$version" ] || { echo "project_version.sh: no version in CMakeLists.txt" >&2; exit 1; }
echo "$version"
