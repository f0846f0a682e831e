"""Intel HEX records for the end-to-end scripts' crafted files."""


def rec(address, kind, data):
    b = [len(data), (address >> 8) & 0xFF, address & 0xFF, kind] + list(data)
    return ':' + ''.join('%02X' % x for x in b) + '%02X' % (-sum(b) & 0xFF)


def upper(value):
    return rec(0, 4, [value >> 8, value & 0xFF])


# A program's first records, with the bytes a port left in cooked mode would
# mangle (0x0A, 0x0D, 0x11, 0x13), and the end record.
start = [upper(0), rec(0, 0, [0x10, 0xEF, 0x00, 0xF0]), rec(0x20, 0, [0x0A, 0x0D, 0x11, 0x13])]
end = [':00000001FF']
