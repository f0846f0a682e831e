#!/usr/bin/env python3
"""Gives a built MSI a fixed package code and summary dates, in place.

    msi_summary.py MSI PACKAGE_CODE EPOCH

wixl writes a random package code (the summary's revision number) and the
time of the build as the package's creation and last-saved times, and
msibuild keeps those dates; a repeatable build needs PACKAGE_CODE and EPOCH
(seconds since 1970) there instead. The MSI is a compound file: its
"\\005SummaryInformation" stream is found through the file's allocation
tables and rewritten where it lies, the same length, so nothing else moves.
The stream is an OLE property set: a header, one section, and in it a table
of (property id, offset) pairs and the typed values they point at.
"""
import re
import struct
import sys

PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
END_OF_CHAIN = 0xFFFFFFFE
SUMMARY = "\x05SummaryInformation"


def fail(why):
    sys.exit(f"msi_summary: {why}")


class Compound:
    def __init__(self, data):
        if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
            fail("not a compound file")
        self.data = data
        self.shift, self.mini_shift = struct.unpack_from("<HH", data, 0x1E)
        if not 9 <= self.shift <= 12 or self.mini_shift != 6:
            fail("unexpected sector sizes")
        (self.first_dir,) = struct.unpack_from("<I", data, 0x30)
        (self.cutoff, self.first_minifat, _, first_difat, difat_count) = struct.unpack_from(
            "<IIIII", data, 0x38)
        fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s < END_OF_CHAIN]
        per_sector = (1 << self.shift) // 4
        sector = first_difat
        for _ in range(difat_count):
            entries = struct.unpack_from(f"<{per_sector}I", data, self.offset(sector))
            fat_sectors += [s for s in entries[:-1] if s < END_OF_CHAIN]
            sector = entries[-1]
        self.fat = []
        for s in fat_sectors:
            self.fat += struct.unpack_from(f"<{per_sector}I", data, self.offset(s))

    def offset(self, sector):
        at = (sector + 1) << self.shift
        if at + (1 << self.shift) > len(self.data):
            fail("a sector lies past the end of the file")
        return at

    def chain(self, first, table):
        sectors, sector = [], first
        while sector != END_OF_CHAIN:
            if sector >= len(table) or len(sectors) > len(table):
                fail("a broken sector chain")
            sectors.append(sector)
            sector = table[sector]
        return sectors

    def extents(self, name):
        """The (file offset, length) pieces of stream NAME, in order."""
        size = 1 << self.shift
        directory = b"".join(
            self.data[self.offset(s) : self.offset(s) + size] for s in self.chain(self.first_dir, self.fat))
        entries = [directory[i : i + 128] for i in range(0, len(directory), 128)]
        root_start, root_size = struct.unpack_from("<IQ", entries[0], 116)
        for entry in entries:
            (length,) = struct.unpack_from("<H", entry, 64)
            if length < 2 or entry[:length - 2].decode("utf-16-le", "replace") != name:
                continue
            start, stream_size = struct.unpack_from("<IQ", entry, 116)
            if self.shift == 9:  # version 3 files keep only the low half
                stream_size &= 0xFFFFFFFF
            if stream_size >= self.cutoff:
                pieces = [(self.offset(s), size) for s in self.chain(start, self.fat)]
            else:
                minifat = []
                for s in self.chain(self.first_minifat, self.fat):
                    minifat += struct.unpack_from(f"<{size // 4}I", self.data, self.offset(s))
                mini_stream = self.chain(root_start, self.fat)
                pieces = []
                for m in self.chain(start, minifat):
                    at = m << self.mini_shift
                    pieces.append((self.offset(mini_stream[at >> self.shift]) + (at & (size - 1)), 64))
            out, left = [], stream_size
            for at, length in pieces:
                out.append((at, min(length, left)))
                left -= out[-1][1]
            if left > 0:
                fail(f"stream {name!r} is shorter than its size")
            return out
        fail(f"no stream {name!r}")


def patch(stream, code, epoch):
    (section,) = struct.unpack_from("<I", stream, 44)
    size, count = struct.unpack_from("<II", stream, section)
    if stream[:2] != b"\xfe\xff" or section + 8 + 8 * count > len(stream):
        fail("the summary is no property set")
    # Windows' FILETIME: 100 ns steps since 1601.
    filetime = (epoch + 11644473600) * 10_000_000
    seen = set()
    for index in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * index)
        at = section + offset
        (kind,) = struct.unpack_from("<I", stream, at)
        if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
            struct.pack_into("<Q", stream, at + 4, filetime)
            seen.add(pid)
        elif pid == PID_REVNUMBER and kind == VT_LPSTR:
            (length,) = struct.unpack_from("<I", stream, at + 4)
            value = code.encode("ascii") + b"\0"
            if length != len(value):
                fail("the revision number is not a package code")
            stream[at + 8 : at + 8 + length] = value
            seen.add(pid)
    if seen != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
        fail("the package code or a date is missing from the summary")


def main(path, code, epoch):
    if not re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}", code):
        fail(f"'{code}' is no package code")
    if not epoch.isdigit():
        fail(f"'{epoch}' is no time")
    data = bytearray(open(path, "rb").read())
    pieces = Compound(data).extents(SUMMARY)
    stream = bytearray(b"".join(data[at : at + length] for at, length in pieces))
    patch(stream, code, int(epoch))
    done = 0
    for at, length in pieces:
        data[at : at + length] = stream[done : done + length]
        done += length
    open(path, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
