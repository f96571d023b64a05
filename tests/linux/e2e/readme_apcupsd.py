"""What the README tells an administrator to do for apcupsd, read from the README itself,
as readme_nut.py reads NUT's part: the command that copies the event scripts ("From a UPS
daemon"), and the lines of each machine of apcupsd's network ("Many machines on one UPS",
its part "apcupsd")."""

import re

from readme_nut import machine_blocks, section

CONFIGURATION = "/etc/apcupsd/apcupsd.conf"


def scripts_command():
    """The command that "From a UPS daemon" has root run to copy apcupsd's scripts."""
    return re.search(r"^    (cd /usr/share/doc/popnote/examples/apcupsd .+)$",
                     section("From a UPS daemon"), re.MULTILINE).group(1)


def many_machines():
    """{"every": {"command": ...}, "host": {CONFIGURATION: LINES, "command": ...},
    "client": {...}}: what each machine of apcupsd's network is given."""
    return machine_blocks(section("Many machines on one UPS", "apcupsd"),
                          {"On every machine": "every", "On the UPS host": "host",
                           "On each client": "client"}, "/etc/apcupsd/")
