"""Arguments as a user types them after `./run.sh` or `popnote`, with the message the box
shows for them. Both programs must show the same: the end-to-end tests of popnote on Linux
and of run.sh's way into Popnote.exe under Wine each check every case.

Each case is (LANG, arguments, message). The characters are all in the code page that
Wine gives the locale (1252 for US English, 932 for Japanese).
"""

TYPED_ARGUMENTS = [
    ("en_US.UTF-8", ["/M:Ümlaut café €"], "Ümlaut café €"),
    # A parameter can hold no double quote: they only keep blanks together.
    ("en_US.UTF-8", ['/M:"Mains power lost"'], "Mains power lost"),
    ("en_US.UTF-8", ['/M:a"b'], "ab"),
    ("en_US.UTF-8", ["/M:  Mains  "], "Mains"),
    ("en_US.UTF-8", ["/M:Mains", "power", "lost"], "Mains"),
    # The second byte of 表 in code page 932 is a backslash.
    ("ja_JP.UTF-8", ["/M:停電です 表示"], "停電です 表示"),
]

CODE_PAGES = {"en_US.UTF-8": "cp1252", "ja_JP.UTF-8": "cp932"}
