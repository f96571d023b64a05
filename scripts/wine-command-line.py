"""Writes to standard output the command line that ./run.sh gives Popnote.exe for the
arguments it was given, as UTF-16LE text for `launch.exe --utf-16`:

    wine-command-line.py ARGUMENT... >LINE_FILE

The line is built as popnote on Linux builds it from its arguments
(src/linux/posix/argument_line.cc), so that `./run.sh X` and `popnote X` mean the same: the
arguments follow the program's name, one blank apart, each without its own double quotes
(a parameter can never hold one), and in double quotes when it holds a blank, tab, line
break or other control byte. The terminal's bytes are read as UTF-8, as popnote reads
them; a byte that starts no character becomes U+FFFD. Windows then hands the line to
Popnote.exe in the ANSI code page of the user's locale.
"""

import os
import sys

PROGRAM_NAME = b"Popnote.exe"


def holds_blank(argument):
    return any(0x01 <= byte <= 0x20 for byte in argument)


def command_line(arguments):
    """The line, as bytes, for the arguments as bytes."""
    parts = [PROGRAM_NAME]
    for argument in arguments:
        argument = argument.replace(b'"', b"")
        parts.append(b'"' + argument + b'"' if holds_blank(argument) else argument)
    return b" ".join(parts)


def main():
    line = command_line([os.fsencode(argument) for argument in sys.argv[1:]])
    sys.stdout.buffer.write(line.decode("utf-8", "replace").encode("utf-16-le"))


if __name__ == "__main__":
    main()
