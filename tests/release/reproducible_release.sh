#!/usr/bin/env bash
# Runs scripts/release.sh in two clones of this repository, in folders of different names
# and depths, one after the other, and checks that both give the same bytes: Popnote.exe,
# the archive, the Debian package and the sums beside them. Then checks the downloads as a
# user meets them: dist/SHA256SUMS lists the archive and the package and verifies; unzip
# lists the archive, it holds Popnote.exe, README.txt and SHA256SUMS, they unpack
# readable by everyone (0644), and those sums verify.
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

version=$(release/project_version.sh)
zip_name=Popnote-$version-win32.zip
deb_name=popnote_$version-1_amd64.deb
for file in build/release/Popnote.exe "dist/$zip_name" "dist/$deb_name" dist/SHA256SUMS; do
  cmp "$first/$file" "$second/$file"
  echo "same bytes in both clones: $file ($(sha256sum <"$first/$file" | cut -c1-16)...)"
done

listed=$(cut -d' ' -f3 "$first/dist/SHA256SUMS" | tr '\n' ' ')
if [ "$listed" != "$zip_name $deb_name " ]; then
  echo "error: dist/SHA256SUMS lists $listed" >&2
  exit 1
fi
(cd "$first/dist" && sha256sum -c SHA256SUMS)

unzip -l "$first/dist/$zip_name"
listed=$(unzip -Z1 "$first/dist/$zip_name" | tr '\n' ' ')
if [ "$listed" != "Popnote.exe README.txt SHA256SUMS " ]; then
  echo "error: the archive holds $listed" >&2
  exit 1
fi
mkdir "$scratch/unpacked"
# Under the strictest umask, so that what the files' modes show is what the entries carry.
(umask 077 && unzip -q "$first/dist/$zip_name" -d "$scratch/unpacked")
modes=$(cd "$scratch/unpacked" && stat -c '%n %a' Popnote.exe README.txt SHA256SUMS |
  paste -sd' ')
if [ "$modes" != "Popnote.exe 644 README.txt 644 SHA256SUMS 644" ]; then
  echo "error: the archive unpacks as $modes" >&2
  exit 1
fi
(cd "$scratch/unpacked" && sha256sum -c SHA256SUMS)
cmp "$scratch/unpacked/Popnote.exe" "$first/build/release/Popnote.exe"
echo "reproducible release: OK"
