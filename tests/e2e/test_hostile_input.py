"""Hostile and boundary command lines end to end: each shows the right box, ends with
exit code 0 and does not hang."""

from popup_case import EXCLAMATION, HAND, NO_ICON, PopupCase, main, run

# The longest command line CreateProcessA takes: 32,767 characters with the terminator.
LONGEST_LINE = 32766


class HostileInputTest(PopupCase):
    def test_longest_command_line_with_sixteen_thousand_parameters(self):
        tail = b" /M:last /I:16"
        room = LONGEST_LINE - len(b"Popnote.exe") - len(tail)
        line = b"Popnote.exe" + b" a" * (room // 2) + b"a" * (room % 2) + tail
        self.assertEqual(len(line), LONGEST_LINE)
        self.assertGreater(line.count(b" "), 16000)
        self.assertShowsMessage(run(line), b"last", HAND)

    def test_message_with_every_byte_but_the_quote(self):
        inner = bytes(b for b in range(0x21, 0x100) if b != 0x22)
        # Bytes up to 0x20 would be stripped at the ends, so they stand inside.
        message = inner + bytes(range(0x01, 0x21)) + b"Z"
        self.assertShowsMessage(run(b'Popnote.exe "/M:' + message + b'" /I:48'), message,
                                EXCLAMATION)

    def test_message_of_32000_bytes(self):
        message = b"0123456789" * 3200
        self.assertShowsMessage(run(b"Popnote.exe /M:" + message), message)

    def test_control_bytes_separate_parameters(self):
        cases = [
            (b"Popnote.exe\x01/M:ctl\x1f/I:48\x0b", b"ctl", EXCLAMATION),
            (b"Popnote.exe\x1b/M:a\x7fb\x02x", b"a\x7fb", NO_ICON),
            (b"Popnote.exe /M:\"a\x01b\x1fc\" /I:16\x08\x08", b"a\x01b\x1fc", HAND),
        ]
        for line, message, icon in cases:
            with self.subTest(line=line):
                self.assertShowsMessage(run(line), message, icon)


if __name__ == "__main__":
    main()
