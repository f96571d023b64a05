"""What the README tells an administrator to do for NUT, read from the README itself, so
that the tests set NUT up as a reader of the README would and the README stays right: its
lines indented by four spaces, in the section of one machine ("From a UPS daemon") and in
the section of several ("Many machines on one UPS", its part "NUT"). The reading of blocks
by machine serves apcupsd's part too (readme_apcupsd.py)."""

import os
import re

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "README.md")


def section(heading, subheading=None):
    """The text of the README's section `heading` ("## HEADING"), or of its subsection
    `subheading` ("### SUBHEADING") within it."""
    with open(README) as readme:
        text = readme.read()
    text = _part(text, f"\n## {heading}\n", "\n## ")
    return _part(text, f"\n### {subheading}\n", "\n###") if subheading else text


def _part(text, start_line, next_heading):
    start = text.index(start_line)
    end = text.find(next_heading, start + 1)
    return text[start:end if end >= 0 else len(text)]


def one_machine():
    """What "From a UPS daemon" has the administrator add to upsmon.conf, and the command it
    has root run."""
    text = section("From a UPS daemon")
    settings = re.findall(r"^    ((?:NOTIFYCMD|NOTIFYFLAG) .+)$", text, re.MULTILINE)
    command = re.search(r"^    (adduser nut popnote.*)$", text, re.MULTILINE).group(1)
    return settings, command


def many_machines():
    """What "Many machines on one UPS" has the administrator do for NUT on the primary and on
    each secondary: {"primary": {FILE: TEXT, ..., "command": COMMAND}, "secondary": {...}}."""
    return machine_blocks(section("Many machines on one UPS", "NUT"),
                          {"On the primary": "primary", "On each secondary": "secondary"},
                          "/etc/nut/")


def machine_blocks(text, machines, folder):
    """The blocks of indented lines of `text`, by machine: {MACHINE: {FILE: TEXT, ...,
    "command": COMMAND}}. Each block belongs to the machine of the bold line it follows
    (`machines` maps each bold text to a machine's name), and to the last file in `folder`
    that the text just before it names, or is the command when that text ends "as root:"
    (or names no such file)."""
    blocks = {}
    machine = None
    paragraph = ""  # the text just before the block to come
    lines = text.splitlines()
    index = 0
    while index < len(lines):
        line = lines[index]
        index += 1
        if line.startswith("    "):
            block = [line[4:]]
            while index < len(lines) and (lines[index].startswith("    ") or not lines[index]):
                block.append(lines[index][4:])
                index += 1
            paths = re.findall(rf"`({re.escape(folder)}[^`]+)`", paragraph)
            if paragraph.rstrip().endswith("as root:") or not paths:
                blocks[machine]["command"] = "\n".join(block).strip()
            else:
                blocks[machine][paths[-1]] = "\n".join(block).strip() + "\n"
            paragraph = ""
        elif line.startswith("**") and line.split("**")[1] in machines:
            machine = machines[line.split("**")[1]]
            blocks[machine] = {}
            paragraph = line
        elif line:
            paragraph = f"{paragraph} {line}" if paragraph else line
    return blocks
