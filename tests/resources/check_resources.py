#!/usr/bin/python3
"""Reads the icon, the version record, the application manifest and the constant texts
back out of Popnote.exe.

Usage: check_resources.py POPNOTE_EXE [unittest options]
"""

import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

EXE_PATH = None

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
LANGUAGE_ITALIAN = 1040
# The manifest that the loader reads when it starts a program.
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1

# The icon as it should look, top row first: a palette index per pixel, '.' transparent.
ICON_ROWS = (
    ["................",
     "7777777777777777",
     "7888888888888870",
     "7844444444444470",
     "78444444f0f0f070",
     "7877777777777770"]
    + ["78ffffffffffff70"] * 7
    + ["7777777777777770",
       "0000000000000000",
       "................"]
)

# The standard 16-colour palette as 0xRRGGBB, by index.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]

# The string table's entries in order; None where the text is ours to choose.
VERSION_STRINGS = [
    ("CompanyName", None),
    ("FileDescription", "Utility for Popup Messages"),
    ("FileVersion", "1.1.0.8"),
    ("InternalName", "Popnote"),
    ("LegalCopyright", None),
    ("LegalTrademarks", None),
    ("OriginalFilename", "Popnote.exe"),
    ("ProductName", "Pellarion"),
    ("ProductVersion", "1.14"),
    ("Comments", None),
]

CONSTANT_TEXTS = [
    "lanmanserver", "lanmanworkstation", "Eventlog",
    "#COMPUTER#", "#LOCATION#", "#UPSNAME#", "#COMMDEVICE#", "#TIMELEFT#", "#LISTENPORT#",
    "#DOWNWARNING#",
    "Unknown or None", "Inverter", "P.F.C.", "Inverter & P.F.C.", "Booster",
    "Inverter & Booster", "P.F.C. & Booster", "Inverter & P.F.C. & Booster", "Overheat",
    "Inverter & Overheat", "P.F.C. & Overheat", "Inverter & P.F.C. & Overheat",
    "Booster & Overheat", "Inverter & Booster & Overheat", "P.F.C. & Booster & Overheat",
    "Inverter & P.F.C. & Booster & Overheat", "Battery charger", "Overheat & Battery charger",
]


def load():
    pe = pefile.PE(EXE_PATH, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    return pe


def resources(pe, type_id):
    """(name, language, data) of every resource of the type; a name is an int or a str."""
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != type_id:
            continue
        for name_entry in type_entry.directory.entries:
            name = str(name_entry.name) if name_entry.name is not None else name_entry.id
            for language_entry in name_entry.directory.entries:
                data = language_entry.data.struct
                found.append((name, language_entry.id,
                              pe.get_data(data.OffsetToData, data.Size)))
    return found


class IconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        pe = load()
        cls.groups = resources(pe, RT_GROUP_ICON)
        cls.icons = {name: data for name, _, data in resources(pe, RT_ICON)}

    def group_entry(self):
        self.assertEqual(len(self.groups), 1, "one icon group")
        reserved, kind, count = struct.unpack_from("<HHH", self.groups[0][2])
        self.assertEqual((reserved, kind, count), (0, 1, 1), "an icon group with one image")
        return struct.unpack_from("<BBBBHHIH", self.groups[0][2], 6)

    def image(self):
        *_, size, icon_id = self.group_entry()
        self.assertIn(icon_id, self.icons, "the group's image is in the file")
        data = self.icons[icon_id]
        self.assertEqual(len(data), size, "the group gives the image's size")
        return data

    def test_the_only_group_is_mainicon(self):
        self.assertEqual([name for name, _, _ in self.groups], ["MAINICON"])

    def test_group_entry_describes_a_16_colour_16_by_16_image(self):
        width, height, colours, reserved, planes, bits, _, _ = self.group_entry()
        self.assertEqual((width, height, colours, reserved, planes, bits),
                         (16, 16, 16, 0, 1, 4))

    def test_image_header(self):
        header = struct.unpack_from("<IiiHHIIiiII", self.image())
        # biSize, biWidth, biHeight (colour bits and mask), biPlanes, biBitCount,
        # biCompression (BI_RGB), biSizeImage (128 colour + 64 mask bytes), the resolution,
        # biClrUsed (all 16), biClrImportant.
        self.assertEqual(header, (40, 16, 32, 1, 4, 0, 192, 0, 0, 0, 0))

    def test_palette(self):
        quads = struct.unpack_from("<16I", self.image(), 40)
        # An RGBQUAD is blue, green, red, 0: read little-endian it is 0x00RRGGBB.
        self.assertEqual([f"{quad:08X}" for quad in quads],
                         [f"{colour:08X}" for colour in PALETTE])

    def test_every_pixel_and_mask_bit(self):
        data = self.image()
        colour_start = 40 + 16 * 4
        mask_start = colour_start + 16 * 8
        self.assertEqual(len(data), mask_start + 16 * 4)
        for top_row, expected in enumerate(ICON_ROWS):
            stored_row = 15 - top_row  # stored bottom row first
            colour = data[colour_start + 8 * stored_row:][:8]
            mask = int.from_bytes(data[mask_start + 4 * stored_row:][:2], "big")
            for column, pixel in enumerate(expected):
                index = colour[column // 2] >> (4 if column % 2 == 0 else 0) & 0xF
                transparent = bool(mask >> (15 - column) & 1)
                with self.subTest(row=top_row + 1, column=column + 1):
                    if pixel == ".":
                        # Black under a set mask bit leaves the screen as it is.
                        self.assertEqual((transparent, index), (True, 0))
                    else:
                        self.assertEqual((transparent, index), (False, int(pixel, 16)))


def version_nodes(data, offset=0, end=None):
    """The nodes of a version block list: (key, value bytes, value type, children)."""
    end = len(data) if end is None else end
    nodes = []
    while offset < end:
        length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
        if length == 0:
            raise AssertionError(f"empty version node at {offset}")
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        # Text values count characters, binary ones bytes.
        value_size = value_length * 2 if value_type == 1 else value_length
        value = data[value_start:value_start + value_size]
        children_start = (value_start + value_size + 3) & ~3
        node_end = offset + length
        children = (version_nodes(data, children_start, node_end)
                    if children_start < node_end else [])
        nodes.append((key, value, value_type, children))
        offset = (node_end + 3) & ~3
    return nodes


class VersionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.records = resources(load(), RT_VERSION)

    def root(self):
        self.assertEqual(len(self.records), 1, "one version record")
        nodes = version_nodes(self.records[0][2])
        self.assertEqual(len(nodes), 1)
        self.assertEqual(nodes[0][0], "VS_VERSION_INFO")
        return nodes[0]

    def block(self, key):
        blocks = [node for node in self.root()[3] if node[0] == key]
        self.assertEqual(len(blocks), 1, f"one {key} block")
        return blocks[0]

    def test_filed_as_record_1_in_italian(self):
        self.assertEqual([(name, language) for name, language, _ in self.records],
                         [(1, LANGUAGE_ITALIAN)])

    def test_fixed_part(self):
        value = self.root()[1]
        self.assertEqual(len(value), 52)
        fields = dict(zip(
            ["Signature", "StrucVersion", "FileVersionMS", "FileVersionLS",
             "ProductVersionMS", "ProductVersionLS", "FileFlagsMask", "FileFlags", "FileOS",
             "FileType", "FileSubtype", "FileDateMS", "FileDateLS"],
            struct.unpack("<13I", value)))
        self.assertEqual(fields, {
            "Signature": 0xFEEF04BD,
            "StrucVersion": 0x00010000,
            "FileVersionMS": 0x00010001,  # 1.1
            "FileVersionLS": 0x00000008,  # 0.8
            "ProductVersionMS": 0x00010001,
            "ProductVersionLS": 0x00000008,
            "FileFlagsMask": 0x3F,
            "FileFlags": 0,
            "FileOS": 0x00000004,  # VOS__WINDOWS32
            "FileType": 1,  # VFT_APP
            "FileSubtype": 0,
            "FileDateMS": 0,
            "FileDateLS": 0,
        })

    def test_only_the_two_standard_blocks(self):
        self.assertEqual(sorted(node[0] for node in self.root()[3]),
                         ["StringFileInfo", "VarFileInfo"])

    def test_string_table_entries_in_order(self):
        tables = self.block("StringFileInfo")[3]
        self.assertEqual([table[0] for table in tables], ["040904E4"])
        entries = [(key, value.decode("utf-16-le").rstrip("\0"), value_type)
                   for key, value, value_type, _ in tables[0][3]]
        self.assertEqual([key for key, _, _ in entries], [key for key, _ in VERSION_STRINGS])
        for (key, value, value_type), (_, expected) in zip(entries, VERSION_STRINGS):
            with self.subTest(key=key):
                self.assertEqual(value_type, 1, "a text value")
                if expected is None:
                    self.assertTrue(value.strip(), "a text of our own")
                else:
                    self.assertEqual(value, expected)

    def test_translation(self):
        variables = self.block("VarFileInfo")[3]
        self.assertEqual([(key, value_type) for key, _, value_type, _ in variables],
                         [("Translation", 0)])
        self.assertEqual(struct.unpack("<HH", variables[0][1]), (0x0409, 1252))


ASSEMBLY = "{urn:schemas-microsoft-com:asm.v1}"
ASSEMBLY_V2 = "{urn:schemas-microsoft-com:asm.v2}"
ASSEMBLY_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"

# The systems the program declares it was made for, by the identifiers Windows gives them.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}


class ManifestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.manifests = resources(load(), RT_MANIFEST)

    def root(self):
        self.assertEqual([name for name, _, _ in self.manifests],
                         [CREATEPROCESS_MANIFEST_RESOURCE_ID], "one manifest, read at start")
        # Raises on text that is not well-formed XML.
        root = ElementTree.fromstring(self.manifests[0][2])
        self.assertEqual(root.tag, ASSEMBLY + "assembly")
        self.assertEqual(root.get("manifestVersion"), "1.0")
        return root

    def only(self, parent, path):
        found = parent.findall(path)
        self.assertEqual(len(found), 1, path)
        return found[0]

    def test_identity_carries_the_file_version(self):
        identity = self.only(self.root(), ASSEMBLY + "assemblyIdentity")
        self.assertEqual(identity.get("type"), "win32")
        self.assertEqual(identity.get("processorArchitecture"), "x86")
        self.assertEqual(identity.get("version"), dict(VERSION_STRINGS)["FileVersion"])

    def test_depends_on_common_controls_6(self):
        dependency = self.only(
            self.root(),
            f"{ASSEMBLY}dependency/{ASSEMBLY}dependentAssembly/{ASSEMBLY}assemblyIdentity")
        self.assertEqual(
            {key: dependency.get(key) for key in
             ["type", "name", "version", "publicKeyToken", "processorArchitecture"]},
            {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
             "version": "6.0.0.0", "publicKeyToken": "6595b64144ccf1df",
             "processorArchitecture": "*"})

    def test_runs_as_invoker(self):
        # Windows XP reads trustInfo in the asm.v2 namespace; in the manifest's own
        # namespace it fails to start the program.
        level = self.only(self.root(), f"{ASSEMBLY_V2}trustInfo/{ASSEMBLY_V2}security/"
                                       f"{ASSEMBLY_V3}requestedPrivileges/"
                                       f"{ASSEMBLY_V3}requestedExecutionLevel")
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))

    def test_supports_vista_to_11(self):
        entries = self.root().findall(
            f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
            f"{COMPATIBILITY}supportedOS")
        self.assertEqual(sorted(SUPPORTED_OS[entry.get("Id")] for entry in entries
                                if entry.get("Id") in SUPPORTED_OS),
                         sorted(SUPPORTED_OS.values()))
        self.assertEqual(len(entries), len(SUPPORTED_OS))

    def test_dpi_aware(self):
        settings = self.only(self.root(),
                             f"{ASSEMBLY_V3}application/{ASSEMBLY_V3}windowsSettings")
        self.assertEqual(self.only(settings, SETTINGS_2005 + "dpiAware").text, "true")
        awareness = self.only(settings, SETTINGS_2016 + "dpiAwareness").text
        self.assertEqual([value.strip() for value in awareness.split(",")],
                         ["PerMonitorV2", "System"])


class ConstantTextsTest(unittest.TestCase):
    def test_every_text_is_in_the_file(self):
        with open(EXE_PATH, "rb") as exe:
            contents = exe.read()
        self.assertEqual(len(CONSTANT_TEXTS), 28)
        for text in CONSTANT_TEXTS:
            with self.subTest(text=text):
                # Zero-ended, as the program keeps it, so a longer text does not count.
                self.assertIn(text.encode("ascii") + b"\0", contents)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    EXE_PATH = sys.argv.pop(1)
    unittest.main()
