#!/usr/bin/env python3
"""Rewrites a .zip so that its bytes follow from its files alone.

    repack_zip.py ZIP EPOCH

CPack's archives keep each member's owner (the user and group ids of
whoever built it) and its times to the second in extra fields, and list the
members in the order the install laid them out. The rewritten archive has
the members sorted by name, every time EPOCH (seconds since 1970, taken as
UTC), the Unix permissions alone as attributes, and no extra fields.
"""
import os
import sys
import time
import zipfile


def main(path, epoch):
    if not epoch.isdigit():
        sys.exit(f"repack_zip: '{epoch}' is no time")
    # A zip's times are two-second steps from 1980 on.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    stamp = stamp[:5] + (stamp[5] - stamp[5] % 2,)
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info)) for info in source.infolist()]
    temporary = path + ".repacked"
    with zipfile.ZipFile(temporary, "w") as target:
        for info, data in sorted(members, key=lambda member: member[0].filename):
            mode = (info.external_attr >> 16) & 0o7777
            clean = zipfile.ZipInfo(info.filename, date_time=stamp)
            clean.create_system = 3  # Unix, so that the permissions hold
            if info.is_dir():
                clean.external_attr = ((0o40000 | (mode or 0o755)) << 16) | 0x10
                target.writestr(clean, b"")
            else:
                clean.external_attr = (0o100000 | (mode or 0o644)) << 16
                clean.compress_type = zipfile.ZIP_DEFLATED
                target.writestr(clean, data, compresslevel=9)
    os.replace(temporary, path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
