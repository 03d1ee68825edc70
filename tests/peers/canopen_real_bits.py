#!/usr/bin/python3
# Packs decimal texts as Python's struct does for a REAL32 ("f") or a REAL64
# ("d"): each argument "32:text" or "64:text" prints one line, the IEEE bits
# in upper-case hexadecimal (most significant first), or "overflow" where
# struct refuses a value beyond the type's range. Python reads the text as a
# double first, so a REAL32 text can round twice.
import struct
import sys

for arg in sys.argv[1:]:
    width, text = arg.split(":", 1)
    try:
        packed = struct.pack("<f" if width == "32" else "<d", float(text))
        print(packed[::-1].hex().upper())
    except OverflowError:
        print("overflow")
