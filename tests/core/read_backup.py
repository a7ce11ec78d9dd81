#!/usr/bin/env python3
"""Reads a backup file with Python's own JSON parser and checks the writer's promises.

Prints the document as ASCII-only JSON with sorted keys on success (exit 0). Exits 1 with a
message when the file is not UTF-8 JSON, holds a null, or lists an object's members out of
key order.
"""
import json
import sys


def ordered(pairs):
    keys = [key for key, _ in pairs]
    if keys != sorted(keys):
        raise ValueError("members not sorted: %r" % keys)
    for key, value in pairs:
        if value is None:
            raise ValueError("null written for %r" % key)
    return dict(pairs)


def main():
    with open(sys.argv[1], "rb") as handle:
        raw = handle.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        raise ValueError("byte-order mark")
    document = json.loads(raw.decode("utf-8"), object_pairs_hook=ordered)
    sys.stdout.write(json.dumps(document, ensure_ascii=True, sort_keys=True))


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # any failure is a failed check
        sys.stderr.write("%s\n" % error)
        sys.exit(1)
