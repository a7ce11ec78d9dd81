#!/usr/bin/env python3
"""Every Text and Label in the interface declares textFormat.

Qt's default, Text.AutoText, renders anything that looks like HTML as rich text, so a category name,
note or file name from a hostile backup could draw images from disk or the network. Each element
must say how its text is shown (Text.PlainText for anything that can hold user data)."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
missing = []
for path in sorted(root.rglob("*.qml")):
    lines = path.read_text(encoding="utf-8").split("\n")
    for number, line in enumerate(lines):
        if not re.search(r"\b(Text|Label)\s*\{", line) or "textFormat" in line:
            continue
        depth, found = 0, False
        for inner in lines[number:]:
            depth += inner.count("{") - inner.count("}")
            if inner is not line and depth == 1 and "textFormat" in inner:
                found = True
            if depth <= 0:
                break
        if not found:
            missing.append(f"{path.relative_to(root)}:{number + 1}: {line.strip()}")
if missing:
    print("Text elements without textFormat:\n" + "\n".join(missing))
    sys.exit(1)
