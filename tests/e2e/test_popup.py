"""The popup end to end: options, icons, the calls made, and the timestamp line."""

from popup_case import (ASTERISK, EXCLAMATION, HAND, NO_ICON, QUESTION, PopupCase,
                        main, run)


def united_states_line(t):
    date = f"{t.month}/{t.day}/{t.year}"
    if (t.hour, t.minute, t.second) == (0, 0, 0):
        return date.encode()
    hour = t.hour % 12 or 12
    marker = "AM" if t.hour < 12 else "PM"
    return f"{date} {hour}:{t.minute:02}:{t.second:02} {marker}".encode()


def german_line(t):
    date = f"{t.day:02}.{t.month:02}.{t.year}"
    if (t.hour, t.minute, t.second) == (0, 0, 0):
        return date.encode()
    return f"{date} {t.hour:02}:{t.minute:02}:{t.second:02}".encode()


class PopupTest(PopupCase):
    def test_messages_and_icons(self):
        cases = [
            (b'Popnote.exe "/M:Mains power lost" /I:48', b"Mains power lost", EXCLAMATION),
            (b"Popnote.exe /M:hello /I:16", b"hello", HAND),
            (b"Popnote.exe /m:Test /i:32", b"Test", QUESTION),
            (b"Popnote.exe /M:Test /I:$40", b"Test", ASTERISK),
            (b"Popnote.exe /M:Test /I:256", b"Test", NO_ICON),
            (b"Popnote.exe /M:Test /I:abc", b"Test", NO_ICON),
            (b'"C:\\My Apps\\Popnote.exe" /M:"Power fail" now /I:0x11', b"Power fail", HAND),
            (b'Popnote.exe a "" b /M:"unbalanced text  ', b"unbalanced text", NO_ICON),
            (b'Popnote.exe\t/M:first\r/M:"tab\there"\n/I:17', b"tab\there", HAND),
        ]
        for command_line, message, icon in cases:
            with self.subTest(command_line=command_line):
                result = run(command_line)
                self.assertShowsMessage(result, message, icon)
                self.assertEqual(result.boxes[0]["buttons"], [(1, b"OK")])

    def test_nothing_to_show_ends_quietly(self):
        # Popnote.exe has no help or version option: those are lines without a message.
        for command_line in [b"Popnote.exe", b"Popnote.exe /I:16", b"Popnote.exe /M:abc /M:",
                             b'Popnote.exe "/M:   "', b'Popnote.exe a "', b"Popnote.exe /?",
                             b"Popnote.exe --help", b"Popnote.exe --version"]:
            with self.subTest(command_line=command_line):
                result = run(command_line)
                self.assertEqual(result.boxes, [])
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.traced_calls("user32.MessageBoxA"), [])
                self.assertEqual(result.traced_calls("user32.MessageBeep"), [])

    def test_calls_on_the_nt_family(self):
        result = run(b'Popnote.exe "/M:Mains power lost" /I:48')
        self.assertShowsMessage(result, b"Mains power lost", EXCLAMATION)
        self.assertEqual(result.traced_order(), ["GetVersionExA", "GetLocalTime", "MessageBoxA"])
        self.assertIn('\\r\\n\\r\\nMains power lost"', result.traced_calls("user32.MessageBoxA")[0])

    def test_timestamp_in_the_users_locale(self):
        for lang, line_at in [("en_US.UTF-8", united_states_line), ("de_DE.UTF-8", german_line)]:
            with self.subTest(lang=lang):
                result = run(b"Popnote.exe /M:Test", lang=lang)
                self.assertShowsMessage(result, b"Test")
                self.assertTimestampIn(result, line_at)


if __name__ == "__main__":
    main()
