"""A simulated APC Smart-UPS, speaking the apcsmart protocol on a pseudo-terminal, for
apcupsd to watch as it watches a UPS on a serial cable (UPSCABLE smart, UPSTYPE apcsmart).

Run inside a machine as `python3 simulated_apc_ups.py STATE_FILE DEVICE`: it makes a
pseudo-terminal, links DEVICE (such as /dev/ttyUPS) to it, and answers apcupsd's commands
as the UPS in the state that STATE_FILE holds, one word:

    line      on line power, the battery full
    battery   on battery, the battery full
    low       on battery, the battery low
    detached  on line power, the battery disconnected
    silent    no answer at all, as a UPS whose cable is out

A change of state is read from the file within a tenth of a second and told to apcupsd at
once, as a UPS does, by the alert characters that it sends unasked; each poll that follows
shows the new state. Every command is one character, every answer a line ended by CR LF.
"""

import os
import select
import sys
import tty

STATES = {"line", "battery", "low", "detached", "silent"}
LOOK_AT_STATE = 0.1  # seconds between two looks at the state file

# The UPS's status register (command Q), in hex: on line 0x08, on battery 0x10, battery
# low 0x40.
STATUS = {"line": "08", "battery": "10", "low": "50", "detached": "08"}
# What the UPS sends unasked when its state changes: on battery, back on line, battery low,
# battery good again.
ON_BATTERY, ON_LINE, BATTERY_LOW, BATTERY_GOOD = "!", "$", "%", "+"

# The answers that are the same in every state.
STEADY_ANSWERS = {
    "\x01": "Smart-UPS 1500",  # the model
    "Y": "SM",  # smart mode
    "9": "FF",  # line quality: good
    "X": "OK",  # the last self-test
    "M": "232.0", "N": "227.0",  # the highest and lowest line voltage seen
    "B": "27.3",  # battery voltage
    "P": "025.0",  # load, in %
    "F": "50.00",  # line frequency
    "C": "031.2",  # temperature
    "7": "0F",  # the DIP switches
    "~": "00",  # register 1
    "8": "00",  # register 3
    "b": "601.3.D", "n": "SIM0001", "m": "01/01/24", "x": "01/01/24",
}
# The commands that the answer to `a` says this UPS has: apcupsd asks only these.
COMMANDS = "".join(STEADY_ANSWERS) + "QGLOfj'"
# The protocol's version, the alerts it sends, then the commands it has.
CAPABILITIES = "3.!$%+?=#|." + COMMANDS


def answer(command, state):
    """The UPS's answer to `command` in `state`, without its line end."""
    on_battery = state in ("battery", "low")
    changing = {
        "a": CAPABILITIES,
        "Q": STATUS[state],
        "G": "L" if on_battery else "O",  # the last transfer: low line voltage, or none
        "L": "000.0" if on_battery else "230.0",  # line voltage
        "O": "230.0",  # output voltage
        "f": "100.0",  # the battery's charge, in %
        "j": "0045:",  # runtime left, in minutes
        "'": "20" if state == "detached" else "00",  # register 2: battery disconnected
    }
    return changing.get(command, STEADY_ANSWERS.get(command, "NA"))


def alerts(before, after):
    """The alert characters that tell apcupsd of a change from state `before` to `after`."""
    sent = ""
    on_battery = {"battery", "low"}
    if after in on_battery and before not in on_battery:
        sent += ON_BATTERY
    if after not in on_battery and before in on_battery:
        sent += ON_LINE
    if after == "low" and before != "low":
        sent += BATTERY_LOW
    if before == "low" and after != "low":
        sent += BATTERY_GOOD
    return sent


def read_state(path, last):
    try:
        with open(path) as state_file:
            state = state_file.read().strip()
    except FileNotFoundError:
        return last
    return state if state in STATES else last


def serve(state_path, device):
    # The terminal's end stays open here too, so that the line stays up while apcupsd
    # closes and opens it again.
    controller, terminal = os.openpty()
    # The line as a serial port's: no echo, no translation of CR or LF.
    tty.setraw(terminal)
    link = device + ".new"
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(terminal), link)
    os.rename(link, device)
    state = read_state(state_path, "line")
    while True:
        ready, _, _ = select.select([controller], [], [], LOOK_AT_STATE)
        new_state = read_state(state_path, state)
        if new_state != state:
            if state != "silent" and new_state != "silent":
                os.write(controller, alerts(state, new_state).encode())
            state = new_state
        if not ready:
            continue
        for command in os.read(controller, 64).decode("latin-1"):
            if state != "silent":
                os.write(controller, (answer(command, state) + "\r\n").encode("latin-1"))


if __name__ == "__main__":
    serve(*sys.argv[1:3])
