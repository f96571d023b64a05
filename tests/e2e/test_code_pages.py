"""Double-byte code pages end to end: Japanese (932), Chinese (936) and Korean (949)."""

from popup_case import ENV, PopupCase, main, run

INTERNATIONAL = r"HKCU\Control Panel\International"


def japanese_line(t, date_picture="{y}/{m}/{d}"):
    date = date_picture.format(y=t.year, m=t.month, d=t.day)
    return f"{date} {t.hour}:{t.minute:02}:{t.second:02}".encode("cp932")


def chinese_line(t):
    return f"{t.year}/{t.month}/{t.day} {t.hour:02}:{t.minute:02}:{t.second:02}".encode("gbk")


def korean_line(t):
    # The locale writes the AM/PM marker before the time.
    marker = "AM" if t.hour < 12 else "PM"
    hour = t.hour % 12 or 12
    return (f"{t.year}. {t.month}. {t.day}. {marker} {hour}:{t.minute:02}:{t.second:02}"
            .encode("cp949"))


class CodePageTest(PopupCase):
    def test_double_byte_messages_byte_for_byte(self):
        cases = [
            # The second bytes of these characters are "d" (電) and "\" (表).
            ("ja_JP.UTF-8", "cp932", "停電です。表示", japanese_line),
            ("zh_CN.UTF-8", "gbk", "市电中断，请保存", chinese_line),
            ("ko_KR.UTF-8", "cp949", "정전입니다 똠", korean_line),
        ]
        for lang, code_page, text, line_at in cases:
            with self.subTest(lang=lang):
                message = text.encode(code_page)
                result = run(b'Popnote.exe "/M:' + message + b'"', lang=lang)
                self.assertShowsMessage(result, message)
                self.assertTimestampIn(result, line_at)

    def test_user_date_picture_keeps_double_byte_characters_whole(self):
        # The second bytes of 年 (0x94 0x4E) and 電 (0x93 0x64) are the picture letters
        # "N" (minutes) and "d" (day): they must be copied, not read as letters.
        run(b"Popnote.exe", lang="ja_JP.UTF-8")  # lets Wine settle the locale's settings
        ENV.session.import_registry(
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Control Panel\\International]\n"
            '"sShortDate"="yyyy年M月d日 電"\n')
        try:
            result = run(b"Popnote.exe /M:x", lang="ja_JP.UTF-8")
        finally:
            ENV.session.set_registry(INTERNATIONAL, "sShortDate", "yyyy/MM/dd")
        self.assertShowsMessage(result, b"x")
        self.assertTimestampIn(result, lambda t: japanese_line(t, "{y}年{m}月{d}日 電"))


if __name__ == "__main__":
    main()
