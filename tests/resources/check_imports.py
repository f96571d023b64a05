#!/usr/bin/python3
"""Checks that Popnote.exe can load on every Windows from 95 on: it imports from kernel32,
user32 and msvcrt alone, each kernel32 and user32 function by a name that Windows 95's own
DLLs export, never a wide ("W") variant, and its header asks for Windows 4.0.

Usage: check_imports.py POPNOTE_EXE [unittest options]

A newer compiler or run-time that makes the program import a function that Windows 95
lacks fails here, before anyone meets it as a loader error on an old machine.
"""

import collections
import os
import re
import sys
import unittest

import pefile

EXE_PATH = None

HERE = os.path.dirname(os.path.abspath(__file__))
# The functions Windows 95 exports by name, kept as data beside this file.
WINDOWS_95_EXPORTS = {
    "kernel32.dll": os.path.join(HERE, "windows95_kernel32_exports.txt"),
    "user32.dll": os.path.join(HERE, "windows95_user32_exports.txt"),
}

ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}

# The user32 functions the program hands its texts to, in the variant it must use.
ANSI_USER32_FUNCTIONS = {"MessageBoxA", "CharNextA"}


def imports(path):
    """{dll name in lower case: [function names]}; an import by ordinal is '#n'."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    found = collections.defaultdict(list)
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii").lower()
        for function in entry.imports:
            name = function.name.decode("ascii") if function.name else "#%d" % function.ordinal
            found[dll].append(name)
    return found


def exported_names(list_path):
    with open(list_path, encoding="ascii") as names:
        return {line.strip() for line in names if line.strip() and not line.startswith("#")}


def is_wide_variant(name):
    # Windows names the UTF-16 variant of a function that takes texts with a capital W
    # after the base name, as in MessageBoxW; no other kernel32 or user32 name ends that
    # way. On Windows 95, 98 and ME these variants exist but fail.
    return re.fullmatch(r"[A-Za-z_]*[a-z0-9]W", name) is not None


class ImportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.imports = imports(EXE_PATH)

    def test_only_kernel32_user32_and_msvcrt(self):
        self.assertEqual(set(self.imports), ALLOWED_DLLS)

    def test_every_function_is_one_windows_95_exports_by_name(self):
        for dll, list_path in WINDOWS_95_EXPORTS.items():
            with self.subTest(dll=dll):
                missing = sorted(set(self.imports[dll]) - exported_names(list_path))
                self.assertEqual(missing, [], "not exported by name by Windows 95's " + dll)

    def test_texts_go_through_the_ansi_variants(self):
        for dll in WINDOWS_95_EXPORTS:
            with self.subTest(dll=dll):
                wide = [name for name in self.imports[dll] if is_wide_variant(name)]
                self.assertEqual(wide, [])
        self.assertLessEqual(ANSI_USER32_FUNCTIONS, set(self.imports["user32.dll"]))


class ExportListTest(unittest.TestCase):
    """The lists themselves: a mistyped list would let a missing function through."""

    def test_lists_hold_what_windows_95_has_and_nothing_it_lacks(self):
        cases = [
            ("kernel32.dll", "GetVersionExA", True),
            ("kernel32.dll", "GetDateFormatA", True),
            ("kernel32.dll", "CreateSemaphoreA", True),
            ("kernel32.dll", "lstrlenA", True),
            # Windows 98 and NT 4 added these.
            ("kernel32.dll", "IsDebuggerPresent", False),
            ("kernel32.dll", "GetFileAttributesExA", False),
            ("kernel32.dll", "InterlockedCompareExchange", False),
            # Windows 2000 and later.
            ("kernel32.dll", "GetModuleHandleExA", False),
            ("kernel32.dll", "InitializeCriticalSectionAndSpinCount", False),
            # Exported by number only.
            ("kernel32.dll", "VxDCall0", False),
            ("user32.dll", "MessageBoxA", True),
            ("user32.dll", "MessageBeep", True),
            ("user32.dll", "CharNextA", True),
            # Windows 98 and later.
            ("user32.dll", "MonitorFromWindow", False),
            ("user32.dll", "SendInput", False),
            ("user32.dll", "AnimateWindow", False),
        ]
        lists = {dll: exported_names(path) for dll, path in WINDOWS_95_EXPORTS.items()}
        for dll, name, exported in cases:
            with self.subTest(dll=dll, name=name):
                self.assertEqual(name in lists[dll], exported)

    def test_wide_variant_names(self):
        for name, wide in [("MessageBoxW", True), ("CharNextW", True), ("wsprintfW", True),
                           ("CreateSemaphoreW", True), ("CreateSemaphoreA", False),
                           ("MessageBoxA", False), ("MessageBeep", False),
                           ("ShowWindow", False), ("GetDC", False), ("SetWindowRgn", False)]:
            with self.subTest(name=name):
                self.assertEqual(is_wide_variant(name), wide)


class HeaderTest(unittest.TestCase):
    def test_asks_for_windows_4_0(self):
        # Windows 95 and NT 4 refuse a program whose header asks for a later system.
        header = pefile.PE(EXE_PATH, fast_load=True).OPTIONAL_HEADER
        versions = {
            "operating system": (header.MajorOperatingSystemVersion,
                                 header.MinorOperatingSystemVersion),
            "subsystem": (header.MajorSubsystemVersion, header.MinorSubsystemVersion),
        }
        self.assertEqual(versions, {"operating system": (4, 0), "subsystem": (4, 0)})


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().split("\n\n")[1])
    EXE_PATH = sys.argv.pop(1)
    unittest.main()
