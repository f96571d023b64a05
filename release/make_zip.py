#!/usr/bin/python3
"""Packs the release archive: Popnote.exe, README.txt with Windows line ends, and
SHA256SUMS of the two, with the same bytes whenever the inputs are the same.

Usage: make_zip.py ZIP POPNOTE_EXE README_TXT

The entries carry the time SOURCE_DATE_EPOCH gives (seconds since 1970, UTC), not the
time of packing, and come in a fixed order with fixed attributes.
"""

import hashlib
import os
import sys
import time
import zipfile

# The earliest time a zip entry can carry.
ZIP_EPOCH = (1980, 1, 1, 0, 0, 0)
# Entries marked as made on Unix carry a file mode in the high half of their external
# attributes, which unzip restores as it is. Entries marked as made on MS-DOS with no
# attributes unpack on Linux as 0600, unreadable to anyone but the one who unpacked them.
# Windows reads only the low half (the MS-DOS attributes), where 0 is an ordinary file.
UNIX = 3
READABLE_FILE = 0o100644


def entry_time():
    seconds = os.environ.get("SOURCE_DATE_EPOCH")
    if seconds is None:
        sys.exit("make_zip.py: SOURCE_DATE_EPOCH is not set")
    return max(ZIP_EPOCH, time.gmtime(int(seconds))[:6])


def windows_lines(text):
    # Notepad before Windows 10 shows a file with bare line feeds as one long line.
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def pack(zip_path, members):
    """Writes `members`, a list of (name, bytes), in that order."""
    when = entry_time()
    with zipfile.ZipFile(zip_path + ".part", "w") as archive:
        for name, data in members:
            entry = zipfile.ZipInfo(name, date_time=when)
            entry.create_system = UNIX
            entry.external_attr = READABLE_FILE << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data, compresslevel=9)
    os.replace(zip_path + ".part", zip_path)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().split("\n\n")[1])
    zip_path, exe_path, readme_path = sys.argv[1:]
    with open(exe_path, "rb") as exe, open(readme_path, "rb") as readme:
        files = [("Popnote.exe", exe.read()), ("README.txt", windows_lines(readme.read()))]
    # The format sha256sum -c reads: the digest, two blanks, the name.
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
    pack(zip_path, files + [("SHA256SUMS", sums.encode("ascii"))])


if __name__ == "__main__":
    main()
