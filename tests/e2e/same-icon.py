#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares a window's 32 x 32 _NET_WM_ICON with a 32 x 32 PNG, pixel by pixel.

Usage: same-icon.py XPROP-OUTPUT ICON.png
XPROP-OUTPUT holds `xprop -id WINDOW -f _NET_WM_ICON 32c _NET_WM_ICON`; the PNG
is decoded with ImageMagick into RGBA bytes. Exits 0 when the window carries an
icon of 32 x 32 whose pixels equal the PNG's (colour ignored where both are
fully transparent), 1 otherwise.
"""
import subprocess
import sys

def window_icons(text):
    values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    icons, i = {}, 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        icons[(w, h)] = values[i + 2:i + 2 + w * h]
        i += 2 + w * h
    return icons

def main():
    icons = window_icons(open(sys.argv[1]).read())
    if (32, 32) not in icons:
        print(f"window icon sizes {sorted(icons)}, none 32 x 32")
        return 1
    rgba = subprocess.run(["convert", sys.argv[2], "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout
    if len(rgba) != 32 * 32 * 4:
        print(f"{sys.argv[2]} is not 32 x 32")
        return 1
    differ = 0
    for n, argb in enumerate(icons[(32, 32)]):
        r, g, b, a = rgba[4 * n:4 * n + 4]
        wa = (argb >> 24) & 255
        if wa == 0 and a == 0:
            continue
        if (wa, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255) != (a, r, g, b):
            differ += 1
    print(f"{differ} of 1024 pixels differ from {sys.argv[2]}")
    return 0 if differ == 0 else 1

sys.exit(main())
