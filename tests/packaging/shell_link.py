#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) opens, one field a line:

    target=C:\\...\\Program.exe
    folder=C:\\...\\
    description=...

read from the file's own structures (the shell link binary format): the local
path in its link information, and the working folder and description among its
strings. A field the link lacks is printed empty."""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR = 1, 2, 4, 8, 16
HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 32, 64, 128
HEADER_SIZE = 0x4C


def c_string(data, offset):
    return data[offset:data.index(b"\0", offset)].decode("latin-1")


def main(path):
    data = open(path, "rb").read()
    if struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        sys.exit(f"{path}: not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = ""
    if flags & HAS_LINK_INFO:
        size, _, _, _, local_base_path = struct.unpack_from("<5I", data, offset)
        if local_base_path:
            target = c_string(data, offset + local_base_path)
        offset += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            width = 2 if flags & IS_UNICODE else 1
            raw = data[offset:offset + count * width]
            # Wine counts the terminating null as well; the format does not.
            strings[flag] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            offset += count * width
    print(f"target={target}")
    print(f"folder={strings.get(HAS_WORKING_DIR, '')}")
    print(f"description={strings.get(HAS_NAME, '')}")


if __name__ == "__main__":
    main(sys.argv[1])
