"""Reading and writing .brimlow_pack files in tests.

A pack is an 88-byte header ("GDPC", format 1, engine version, 16 reserved
words, entry count), a file table of entries (int32 path length, path bytes,
uint64 offset, uint64 size, 16-byte digest slot) and the entries' data back
to back in table order. All integers are little-endian.

    build_pack([(b"res://packs/abcdefgh/a.png", b"...")]) -> bytes
    parse_pack(data) -> (header dict, [Entry, ...])
"""

import collections
import struct

MAGIC = b"GDPC"
HEADER_SIZE = 88
ENTRY_TAIL_SIZE = 32
ZERO_MD5 = bytes(16)

_HEADER = struct.Struct("<4sIIII64sI")
_TAIL = struct.Struct("<QQ16s")

# One table entry; `data` is the slice of the pack its offset and size name.
Entry = collections.namedtuple("Entry", "path offset size md5 data")


def build_header(count, fmt=1, version=(3, 1, 0)):
    return _HEADER.pack(MAGIC, fmt, version[0], version[1], version[2], bytes(64), count)


def build_pack(entries, version=(3, 1, 0)):
    """Lays out a pack from (path bytes, data bytes) pairs, in the given order,
    the way brimlow-pack writes it: offsets follow the table without gaps and
    every digest slot is zero."""
    entries = [(bytes(p), bytes(d)) for p, d in entries]
    table_size = sum(4 + len(p) + ENTRY_TAIL_SIZE for p, _ in entries)
    offset = HEADER_SIZE + table_size
    table = bytearray()
    for path, data in entries:
        table += struct.pack("<i", len(path)) + path + _TAIL.pack(offset, len(data), ZERO_MD5)
        offset += len(data)
    return build_header(len(entries), version=version) + bytes(table) + b"".join(
        d for _, d in entries)


def parse_pack(data):
    """Splits a pack into its header fields and entries. Raises ValueError when
    a length or offset points past the end of `data`."""
    data = bytes(data)
    if len(data) < HEADER_SIZE:
        raise ValueError("pack shorter than its header: %d bytes" % len(data))
    magic, fmt, major, minor, patch, reserved, count = _HEADER.unpack_from(data, 0)
    header = {
        "magic": magic,
        "format": fmt,
        "version": (major, minor, patch),
        "reserved": reserved,
        "count": count,
    }
    entries = []
    pos = HEADER_SIZE
    for _ in range(count):
        if pos + 4 > len(data):
            raise ValueError("table cut short at byte %d" % pos)
        (length,) = struct.unpack_from("<i", data, pos)
        pos += 4
        if length < 0 or pos + length + ENTRY_TAIL_SIZE > len(data):
            raise ValueError("bad path length %d at byte %d" % (length, pos - 4))
        path = data[pos:pos + length]
        pos += length
        offset, size, md5 = _TAIL.unpack_from(data, pos)
        pos += ENTRY_TAIL_SIZE
        if offset + size > len(data):
            raise ValueError("entry %r runs past the end of the pack" % path)
        entries.append(Entry(path, offset, size, md5, data[offset:offset + size]))
    return header, entries
