#!/usr/bin/env python3
"""Writes the same rows with each of Python's csv dialects, one file per dialect, into the
directory given: <dialect>.csv. The rows hold separators, quotes and line breaks in notes."""
import csv
import os
import sys

ROWS = [
    ["Date", "Amount", "Category", "Note"],
    ["2024-03-07", "12.50", "Food", 'He said "hi", twice'],
    ["2024-03-08", "3.00", "Transport", "line one\nline two"],
    ["2024-03-09", "7.25", "Books", "tab\there; semicolon"],
    ["2024-03-10", "1.00", "", ""],
]


def main():
    for dialect in csv.list_dialects():
        path = os.path.join(sys.argv[1], dialect + ".csv")
        with open(path, "w", newline="", encoding="utf-8") as handle:
            csv.writer(handle, dialect=dialect).writerows(ROWS)
        print(dialect)


if __name__ == "__main__":
    main()
