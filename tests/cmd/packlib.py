"""Reading and writing .brimlow_pack files in tests.

A pack is an 88-byte header ("GDPC", format 1, engine version, 16 reserved
words, entry count), a file table of entries (int32 path length, path bytes,
uint64 offset, uint64 size, 16-byte digest slot) and the entries' data back
to back in table order. All integers are little-endian.

    build_pack([(b"res://packs/abcdefgh/a.png", b"...")]) -> bytes
    entry_offsets(entries) -> [data start of each entry in build_pack(entries)]
    embed(prefix, pack) -> an executable carrying the pack
    big_pack(path, big_size)   writes a pack with one big, sparse entry
    parse_pack(data) -> (header dict, [Entry, ...])
"""

import collections
import os
import struct

MAGIC = b"GDPC"
HEADER_SIZE = 88
ENTRY_TAIL_SIZE = 32
ZERO_MD5 = bytes(16)

_HEADER = struct.Struct("<4sIIII64sI")
_TAIL = struct.Struct("<QQ16s")

# One table entry; `data` is the slice of the pack its offset and size name.
# `offset_field` is the position of the slot's offset in the pack.
Entry = collections.namedtuple("Entry", "path offset size md5 data offset_field")


def build_header(count, fmt=1, version=(3, 1, 0)):
    return _HEADER.pack(MAGIC, fmt, version[0], version[1], version[2], bytes(64), count)


def _size(data):
    return data if isinstance(data, int) else len(data)


def entry_offsets(entries, base=0, align=0):
    """Where build_pack lays out the data of each entry: after the table,
    in table order, each start rounded up to a multiple of `align` (when
    given), counted from `base` (the pack's position in a larger file)."""
    pos = HEADER_SIZE + sum(4 + len(e[0]) + ENTRY_TAIL_SIZE for e in entries)
    offsets = []
    for e in entries:
        if align and pos % align:
            pos += align - pos % align
        offsets.append(base + pos)
        pos += _size(e[1])
    return offsets


def build_head(entries, fmt=1, version=(3, 1, 0), count=None, base=0, align=0):
    """The header and file table of build_pack(...) without the data, for
    data written separately: an entry's data may be given as its size."""
    table = bytearray()
    for e, offset in zip(entries, entry_offsets(entries, base, align)):
        path, data = bytes(e[0]), e[1]
        slot = e[2] if len(e) > 2 else {}
        table += struct.pack("<i", len(path)) + path + _TAIL.pack(
            slot.get("offset", offset), slot.get("size", _size(data)), slot.get("md5", ZERO_MD5))
    head = build_header(len(entries) if count is None else count, fmt, version)
    return head + bytes(table)


def build_pack(entries, fmt=1, version=(3, 1, 0), count=None, base=0, align=0):
    """Lays out a pack from (path bytes, data bytes[, slot]) entries, in the
    given order, the way brimlow-pack writes it: offsets follow the table
    without gaps (unless `align` asks for them) and every digest slot is
    zero. A slot dict may set the "offset", "size" and "md5" the table
    stores instead; `count` replaces the entry count of the header."""
    out = bytearray(build_head(entries, fmt, version, count, base, align))
    for e, offset in zip(entries, entry_offsets(entries, base, align)):
        out += bytes(offset - base - len(out)) + bytes(e[1])
    return bytes(out)


def embed(prefix, pack):
    """An executable carrying a pack: prefix, pack, its size, "GDPC"."""
    return prefix + pack + struct.pack("<q", len(pack)) + MAGIC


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
        "data_start": None,  # the first byte after the table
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
        if offset + size > len(data):
            raise ValueError("entry %r runs past the end of the pack" % path)
        entries.append(Entry(path, offset, size, md5, data[offset:offset + size], pos))
        pos += ENTRY_TAIL_SIZE
    header["data_start"] = pos
    return header, entries


def big_pack(path, big_size):
    """Writes a pack of Stone (id abcdefgh): pack.json, walls/a.png (5
    bytes), a sparse walls/big.png of `big_size` zero bytes and walls/z.png,
    without holding the big entry in memory."""
    entries = [(b"res://packs/abcdefgh.json", 2), (b"res://packs/abcdefgh/pack.json", 2),
               (b"res://packs/abcdefgh/walls/a.png", 5),
               (b"res://packs/abcdefgh/walls/big.png", big_size),
               (b"res://packs/abcdefgh/walls/z.png", 5)]
    with open(path, "wb") as f:
        f.write(build_head(entries))
        f.write(b"{}{}abcde")
        f.truncate(f.tell() + big_size)
        f.seek(0, os.SEEK_END)
        f.write(b"zzzzz")
