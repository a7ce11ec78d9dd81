#!/usr/bin/env python3
"""Every text of the interface is drawn by the typography components, and is plain text.

Qt's default, Text.AutoText, renders anything that looks like HTML as rich text, so a category name,
note or file name from a hostile backup could draw images from disk or the network. The toolkit's
BodyText is the one bare Text of the interface: it declares Text.PlainText, and TitleText,
CaptionText, MoneyText, EmojiText and Icon build on it. Everything else must use those components
(no Text or Label of its own), and nothing may switch a text to another format."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
base = pathlib.Path("Views/Toolkit/BodyText.qml")
problems = []

element = re.compile(r"(?<![\w.])(Text|Label)\s*\{")
other_format = re.compile(r"textFormat\s*:(?!\s*Text\.PlainText\b)")

for path in sorted(root.rglob("*.qml")):
    relative = path.relative_to(root)
    text = path.read_text(encoding="utf-8")
    for number, line in enumerate(text.split("\n"), start=1):
        code = line.split("//", 1)[0]
        if element.search(code) and relative != base:
            problems.append(f"{relative}:{number}: a bare Text or Label; use BodyText, TitleText, "
                            f"CaptionText, MoneyText or EmojiText: {line.strip()}")
        if other_format.search(code):
            problems.append(f"{relative}:{number}: a text format other than plain text: {line.strip()}")

base_file = root / base
if not base_file.exists():
    problems.append(f"{base}: missing")
elif not re.search(r"textFormat\s*:\s*Text\.PlainText\b", base_file.read_text(encoding="utf-8")):
    problems.append(f"{base}: must declare textFormat: Text.PlainText")

if problems:
    print("\n".join(problems))
    sys.exit(1)
