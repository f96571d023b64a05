#!/usr/bin/env bash
# Runs scripts/release.sh in two clones of this repository, in folders of different names
# and depths, one after the other, and checks that both give the same bytes: Popnote.exe
# and the archive. Then checks the archive as a user meets it: unzip lists it, it holds
# Popnote.exe, README.txt and SHA256SUMS, and the sums verify.
# The clones hold the last commit, so uncommitted changes are not part of this check.
set -euo pipefail
cd "$(dirname "$0")/../.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
first=$scratch/first
second=$scratch/elsewhere/second-clone

for clone in "$first" "$second"; do
  git clone -q --no-hardlinks . "$clone"
  "$clone/scripts/release.sh" >"$scratch/release.log" 2>&1 || {
    cat "$scratch/release.log"
    exit 1
  }
done

zip_name=$(cd "$first/dist" && ls Popnote-*-win32.zip)
for file in build/release/Popnote.exe "dist/$zip_name"; do
  cmp "$first/$file" "$second/$file"
  echo "same bytes in both clones: $file ($(sha256sum <"$first/$file" | cut -c1-16)...)"
done

unzip -l "$first/dist/$zip_name"
listed=$(unzip -Z1 "$first/dist/$zip_name" | tr '\n' ' ')
if [ "$listed" != "Popnote.exe README.txt SHA256SUMS " ]; then
  echo "error: the archive holds $listed" >&2
  exit 1
fi
mkdir "$scratch/unpacked"
unzip -q "$first/dist/$zip_name" -d "$scratch/unpacked"
(cd "$scratch/unpacked" && sha256sum -c SHA256SUMS)
cmp "$scratch/unpacked/Popnote.exe" "$first/build/release/Popnote.exe"
echo "reproducible release: OK"
