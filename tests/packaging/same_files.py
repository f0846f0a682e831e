#!/usr/bin/env python3
"""same_files.py EXPECTED ACTUAL: the two folders hold the same files, byte for
byte, and no others; prints each difference and exits 1 if there is one.

A program's PE header is the exception: strip writes the time it ran into the
header's time stamp, and the header's checksum with it, so two packages of the
same build, stripped at different times, differ in those eight bytes."""
import os
import struct
import sys


def files(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def without_pe_stamp(data):
    if data[:2] != b"MZ" or len(data) < 0x40:
        return data
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return data
    time_stamp = pe + 8
    checksum = pe + 24 + 64
    data = bytearray(data)
    data[time_stamp:time_stamp + 4] = bytes(4)
    data[checksum:checksum + 4] = bytes(4)
    return bytes(data)


def main(expected, actual):
    want, have = files(expected), files(actual)
    problems = [f"missing: {name}" for name in sorted(want - have)]
    problems += [f"not expected: {name}" for name in sorted(have - want)]
    for name in sorted(want & have):
        with open(os.path.join(expected, name), "rb") as a, open(os.path.join(actual, name), "rb") as b:
            if without_pe_stamp(a.read()) != without_pe_stamp(b.read()):
                problems.append(f"differs: {name}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
