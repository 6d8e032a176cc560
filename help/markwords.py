#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Marks the word boundaries of the Japanese help for the viewer's full-text
search. Its index takes a run of letters as one word, and Japanese sets no
space between words, so a word such as 変換 inside a sentence is never found.
A zero-width space (U+200B), which the viewer shows as nothing, is put where
the kind of letter changes (kanji, hiragana, katakana, Latin letters and
digits) in the text of the pages, outside tags, and outside <pre> and <code>,
whose text is copied as it stands, and the program's messages, quoted
exactly.

Usage: markwords.py SOURCE.html OUTPUT.html
"""
import re
import sys

ZWSP = "\u200b"


def kind(c):
    o = ord(c)
    if 0x3041 <= o <= 0x309F:
        return "hiragana"
    if 0x30A0 <= o <= 0x30FF or 0xFF66 <= o <= 0xFF9F:
        return "katakana"
    if 0x4E00 <= o <= 0x9FFF or 0x3400 <= o <= 0x4DBF or c in "々〆":
        return "kanji"
    if c.isascii() and c.isalnum() or 0xFF10 <= o <= 0xFF5A:
        return "latin"
    return None


def mark(text):
    out = []
    for i, c in enumerate(text):
        if i > 0:
            a, b = kind(text[i - 1]), kind(c)
            if a and b and a != b:
                out.append(ZWSP)
        out.append(c)
    return "".join(out)


VERBATIM_TAGS = ("pre", "code", "title", "style", "script")
VOID_TAGS = ("br", "img", "meta", "link", "hr", "input", "col", "wbr")


def main(source, output):
    with open(source, encoding="utf-8") as f:
        html = f.read()
    parts = re.split(r"(<[^>]*>)", html)
    # The open elements, each with whether its text stays as written: the
    # verbatim ones, and the messages, whose text is the program's exactly.
    open_elements = []
    for i, part in enumerate(parts):
        if part.startswith("<"):
            tag = re.match(r"<(/?)\s*([a-zA-Z0-9]+)", part)
            if not tag or part.endswith("/>"):
                continue
            name = tag.group(2).lower()
            if tag.group(1):
                while open_elements:
                    if open_elements.pop()[0] == name:
                        break
            elif name not in VOID_TAGS:
                verbatim = name in VERBATIM_TAGS or re.search(
                    r'class="[^"]*\bmessage\b', part) is not None
                open_elements.append((name, verbatim))
            continue
        if not any(verbatim for _, verbatim in open_elements):
            parts[i] = mark(part)
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
