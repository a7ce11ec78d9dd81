#!/usr/bin/env python3
"""Reads an exported CSV file with Python's csv module.

Prints the rows as ASCII-only JSON (a list of lists of texts) on success (exit 0). Exits 1
when the file is not strict UTF-8, starts with a byte-order mark, has a carriage return outside
a quoted field (a line end of its own, or one that splits a row in some readers), does not end
with a line feed, or has a row that is not five fields.
"""
import csv
import io
import json
import sys


def main():
    with open(sys.argv[1], "rb") as handle:
        raw = handle.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        raise ValueError("byte-order mark")
    quoted = False
    for byte in raw:
        if byte == 0x22:
            quoted = not quoted  # a doubled quote toggles twice
        elif byte == 0x0D and not quoted:
            raise ValueError("carriage return outside a quoted field")
    if not raw.endswith(b"\n"):
        raise ValueError("no final line feed")
    text = raw.decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    for row in rows:
        if len(row) != 5:
            raise ValueError("row of %d fields: %r" % (len(row), row))
    sys.stdout.write(json.dumps(rows, ensure_ascii=True))


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # any failure is a failed check
        sys.stderr.write("%s\n" % error)
        sys.exit(1)
