"""What the README tells an administrator to do for NUT, read from the README itself, so
that the tests set NUT up as a reader of the README would and the README stays right: its
lines indented by four spaces, in the section of one machine ("From a UPS daemon") and in
the section of several ("Many machines on one UPS")."""

import os
import re

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "README.md")


def _section(heading):
    with open(README) as readme:
        text = readme.read()
    start = text.index(f"\n## {heading}\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def one_machine():
    """What "From a UPS daemon" has the administrator add to upsmon.conf, and the command it
    has root run."""
    section = _section("From a UPS daemon")
    settings = re.findall(r"^    ((?:NOTIFYCMD|NOTIFYFLAG) .+)$", section, re.MULTILINE)
    command = re.search(r"^    (adduser nut popnote.*)$", section, re.MULTILINE).group(1)
    return settings, command


def many_machines():
    """What "Many machines on one UPS" has the administrator do on the primary and on each
    secondary: {"primary": {FILE: TEXT, ..., "command": COMMAND}, "secondary": {...}}. Each
    block of indented lines belongs to the machine of the bold line it follows ("On the
    primary", "On each secondary"), and to the last file (/etc/nut/...) that the text just
    before it names, or is the command when that text ends "as root:"."""
    machines = {}
    machine = None
    paragraph = ""  # the text just before the block to come
    lines = _section("Many machines on one UPS").splitlines()
    index = 0
    while index < len(lines):
        line = lines[index]
        index += 1
        if line.startswith("    "):
            block = [line[4:]]
            while index < len(lines) and (lines[index].startswith("    ") or not lines[index]):
                block.append(lines[index][4:])
                index += 1
            if paragraph.rstrip().endswith("as root:"):
                machines[machine]["command"] = "\n".join(block).strip()
            else:
                path = re.findall(r"`(/etc/nut/[^`]+)`", paragraph)[-1]
                machines[machine][path] = "\n".join(block).strip() + "\n"
            paragraph = ""
        elif line.startswith("**On the primary**") or line.startswith("**On each secondary**"):
            machine = "primary" if "primary" in line.split("**")[1] else "secondary"
            machines[machine] = {}
            paragraph = line
        elif line:
            paragraph = f"{paragraph} {line}" if paragraph else line
    return machines
