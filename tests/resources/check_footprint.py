#!/usr/bin/python3
"""Checks the shape and the size of Popnote.exe: a stripped 32-bit GUI program for i386,
at most 128 KiB with its resources (check_imports.py checks what it imports).

Usage: check_footprint.py POPNOTE_EXE [LINKER_MAP] [unittest options]

With the linker map, a file over the budget is reported with the inputs that take the
most room in it.
"""

import collections
import os
import re
import sys
import unittest

import pefile

EXE_PATH = None
MAP_PATH = None

SIZE_BUDGET = 128 * 1024

IMAGE_FILE_MACHINE_I386 = 0x014C
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24


def load():
    pe = pefile.PE(EXE_PATH, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"],
    ])
    return pe


def largest_inputs(map_path, count=12):
    """The inputs of the link that take the most bytes, from a GNU ld map."""
    sizes = collections.Counter()
    # Input section lines: " .text  0x00401000  0x1a4 path/to/input.o"; a long section name
    # puts the address and the size on the next line.
    pattern = re.compile(r"^ (?:\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
    with open(map_path, errors="replace") as map_file:
        in_memory_map = False
        for line in map_file:
            if line.startswith("Linker script and memory map"):
                in_memory_map = True
            match = pattern.match(line) if in_memory_map else None
            if match and not line.startswith(" *"):
                sizes[os.path.basename(match.group(2).strip())] += int(match.group(1), 16)
    return "\n".join("%8d %s" % (size, name) for name, size in sizes.most_common(count))


class ShapeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = load()

    def test_32_bit_gui_program_for_i386(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
        self.assertEqual(self.pe.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_I386)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_stripped(self):
        self.assertEqual(self.pe.FILE_HEADER.PointerToSymbolTable, 0)
        self.assertEqual(self.pe.FILE_HEADER.NumberOfSymbols, 0)
        names = [section.Name.rstrip(b"\0").decode("ascii", "replace")
                 for section in self.pe.sections]
        # Debugging sections have long names, which a stripped file writes as "/n".
        self.assertEqual([name for name in names if name.startswith(("/", ".debug"))], [])

    def test_carries_its_icon_version_record_and_manifest(self):
        # The budget holds with the resources in the file, not by leaving them out.
        directory = getattr(self.pe, "DIRECTORY_ENTRY_RESOURCE", None)
        types = {entry.id for entry in directory.entries} if directory else set()
        self.assertLessEqual({RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST}, types)


class SizeTest(unittest.TestCase):
    def test_within_the_budget(self):
        size = os.path.getsize(EXE_PATH)
        print("\n%s: %d bytes, budget %d" % (os.path.basename(EXE_PATH), size, SIZE_BUDGET),
              file=sys.stderr)
        message = None
        if size > SIZE_BUDGET and MAP_PATH and os.path.exists(MAP_PATH):
            message = "largest inputs of the link:\n" + largest_inputs(MAP_PATH)
        self.assertLessEqual(size, SIZE_BUDGET, message)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().split("\n\n")[1])
    EXE_PATH = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        MAP_PATH = sys.argv.pop(1)
    unittest.main()
