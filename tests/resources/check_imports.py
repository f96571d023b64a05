#!/usr/bin/python3
"""Checks that Popnote.exe can load on every Windows from 95 on: it imports from kernel32
and user32 alone, which every Windows has from its first release on, and delay-loads
nothing; each function by a name that Windows 95's own DLLs export, never a wide ("W")
variant; no other DLL's name appears in the file; and its header asks for Windows 4.0.

Usage: check_imports.py POPNOTE_EXE [unittest options]

A newer compiler or run-time that makes the program import a function that Windows 95
lacks fails here, before anyone meets it as a loader error on an old machine.
"""

import collections
import os
import re
import sys
import tempfile
import unittest

import pefile

EXE_PATH = None

HERE = os.path.dirname(os.path.abspath(__file__))
# The functions Windows 95 exports by name, kept as data beside this file.
WINDOWS_95_EXPORTS = {
    "kernel32.dll": os.path.join(HERE, "windows95_kernel32_exports.txt"),
    "user32.dll": os.path.join(HERE, "windows95_user32_exports.txt"),
}

# msvcrt.dll, the C run-time DLL, is not among them: Windows 95 as shipped (first release,
# OSR1, OSR2) lacks it, and refuses to start a program that imports it.
ALLOWED_DLLS = {"kernel32.dll", "user32.dll"}

# GCC's start-up object that registers the unwind tables for C++ exceptions (crtbegin.o)
# first asks GetModuleHandleA whether this DLL of GCC's run-time is already in the process,
# and only then calls LoadLibraryA on it, to use that copy's registration. GetModuleHandleA
# never loads a DLL, and nothing that Popnote.exe imports brings this one in, so the answer
# is no and the name is never loaded.
PROBED_DLLS = {"libgcc_s_dw2-1.dll"}

# The user32 functions the program hands its texts to, in the variant it must use.
ANSI_USER32_FUNCTIONS = {"MessageBoxA", "CharNextA"}


def imports(path, directory="IMAGE_DIRECTORY_ENTRY_IMPORT"):
    """{dll name in lower case: [function names]}; an import by ordinal is '#n'."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY[directory]])
    attribute = "DIRECTORY_ENTRY_" + directory.split("_ENTRY_")[1]
    found = collections.defaultdict(list)
    for entry in getattr(pe, attribute, []):
        dll = entry.dll.decode("ascii").lower()
        for function in entry.imports:
            name = function.name.decode("ascii") if function.name else "#%d" % function.ordinal
            found[dll].append(name)
    return found


def dll_names_in_file(path):
    """Every name of a DLL written in the file, in ANSI or in UTF-16, in lower case: the
    names a program would hand to LoadLibrary or GetModuleHandle."""
    with open(path, "rb") as image:
        data = image.read()
    name = rb"[A-Za-z0-9_.~$-]+\.[Dd][Ll][Ll]"
    wide = re.compile(rb"(?:[A-Za-z0-9_.~$-]\0)+\.\0[Dd]\0[Ll]\0[Ll]\0")
    found = {match.decode("ascii").lower() for match in re.findall(name, data)}
    found |= {match.decode("utf-16-le").lower() for match in wide.findall(data)}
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

    def test_only_kernel32_and_user32(self):
        self.assertEqual(set(self.imports), ALLOWED_DLLS)

    def test_nothing_is_delay_loaded(self):
        # Windows loads a delay-loaded DLL at the first call into it: an import all the same.
        delayed = imports(EXE_PATH, "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT")
        self.assertEqual(dict(delayed), {})

    def test_names_no_other_dll(self):
        # A DLL named anywhere in the file could be loaded by name at run time, which the
        # import table does not show.
        self.assertEqual(dll_names_in_file(EXE_PATH) - ALLOWED_DLLS - PROBED_DLLS, set())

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


class DllNameTest(unittest.TestCase):
    def test_finds_names_in_either_encoding_and_case(self):
        cases = [
            (b"\0MSVCRT.DLL\0", {"msvcrt.dll"}),
            (b"x\0libgcc_s_dw2-1.dll\0", {"libgcc_s_dw2-1.dll"}),
            ("\0msvcrt.dll\0".encode("utf-16-le"), {"msvcrt.dll"}),
            (b"\0KERNEL32.dll\0USER32.dll\0", {"kernel32.dll", "user32.dll"}),
            (b"\0a dll and .dllx\0", set()),
        ]
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "image")
            for data, names in cases:
                with self.subTest(data=data):
                    with open(path, "wb") as image:
                        image.write(data)
                    self.assertEqual(dll_names_in_file(path), names)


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
