#!/usr/bin/env python3
"""Generates pack folders for the benchmark, reproducibly from a seed.

Profiles:
  typical  about 2,000 images in nested folders, about 1 GiB in all, sizes
           from a few KiB to 20 MiB with most files small; a handful of files
           that are not packed (.txt, .psd, ...) and some definition files.
  small    about 20,000 files of 1-30 KiB.
  huge     one 3 GiB image.
  many     200,000 files of 0-4 KiB in 400 folders, to see how time and
           memory grow with the number of files.

Every folder gets a pack.json. File contents are incompressible bytes cut from
one seeded random block, each 64 KiB piece stamped with the file and piece
number, so no two files are alike and generation runs at disk speed.

  python3 bench/gen.py --profile typical --out /tmp/bench/typical [--scale 0.05]
"""

import argparse
import json
import math
import os
import random
import shutil
import struct
import sys
import zlib

KIB = 1024
MIB = 1024 * KIB
GIB = 1024 * MIB

ID_ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
BLOCK_SIZE = 8 * MIB
PIECE = 64 * KIB
PROFILES = ("typical", "small", "huge", "many")


class Filler:
    """Writes pseudo-random file bodies from one shared random block."""

    def __init__(self, rng):
        # The block is longer than BLOCK_SIZE by one piece so that a piece
        # starting anywhere in the first BLOCK_SIZE bytes is a plain slice.
        self.block = memoryview(rng.randbytes(BLOCK_SIZE + PIECE))
        self.rng = rng
        self.serial = 0
        self.last_dir = None

    def write(self, path, size, ext=""):
        """Writes `size` bytes; an image extension makes the file an image of
        that kind as far as its structure goes (signature, chunks and their
        CRCs, markers, RIFF size) around incompressible bytes."""
        self.serial += 1
        folder = os.path.dirname(path)
        if folder != self.last_dir:
            os.makedirs(folder, exist_ok=True)
            self.last_dir = folder
        head, tail, body = image_frame(ext, size)
        pos = self.rng.randrange(0, BLOCK_SIZE, 16)
        crc = zlib.crc32(b"IDAT")
        with open(path, "wb", buffering=0) as f:
            f.write(head[:size])
            done = 0
            piece_no = 0
            while done < body:
                n = min(PIECE, body - done)
                stamp = struct.pack("<QQ", self.serial, piece_no)[:n]
                piece = stamp + self.block[pos:pos + n - len(stamp)]
                if ext.lower() == ".jpg":
                    piece = piece.replace(b"\xff", b"\xfe")  # no marker inside the scan
                elif ext.lower() == ".png":
                    crc = zlib.crc32(piece, crc)
                f.write(piece)
                done += n
                piece_no += 1
                pos = (pos + 4099 * 16) % BLOCK_SIZE
            if ext.lower() == ".png" and tail:
                tail = struct.pack(">I", crc) + tail
            f.write(tail)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


PNG_HEAD = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0))
PNG_TAIL = chunk(b"IEND", b"")  # after the IDAT chunk's CRC
JPG_HEAD = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
            b"\xff\xc0\x00\x0b\x08\x00\x40\x00\x40\x01\x01\x11\x00"
            b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00")
JPG_TAIL = b"\xff\xd9"


def image_frame(ext, size):
    """(head, tail, body length) of a file of `size` bytes: an image's
    framing around a body of random bytes, or all body."""
    ext = ext.lower()
    if ext == ".png" and size >= len(PNG_HEAD) + 8 + 4 + len(PNG_TAIL):
        body = size - len(PNG_HEAD) - 8 - 4 - len(PNG_TAIL)
        return PNG_HEAD + struct.pack(">I", body) + b"IDAT", PNG_TAIL, body
    if ext == ".jpg" and size >= len(JPG_HEAD) + len(JPG_TAIL):
        return JPG_HEAD, JPG_TAIL, size - len(JPG_HEAD) - len(JPG_TAIL)
    if ext == ".webp" and size >= 20:
        return b"RIFF" + struct.pack("<I", size - 8) + b"WEBPVP8 " + struct.pack("<I", size - 20), b"", size - 20
    return b"", b"", size


def pack_id(rng):
    return "".join(rng.choice(ID_ALPHABET) for _ in range(8))


def write_pack_json(folder, name, rng):
    os.makedirs(folder, exist_ok=True)
    doc = {"name": name, "id": pack_id(rng), "version": "1", "author": ""}
    with open(os.path.join(folder, "pack.json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, indent=2))
    return doc


def skewed_sizes(rng, count, total, low, high):
    """Log-normal sizes clipped to [low, high], rescaled to add up to total."""
    raw = [rng.lognormvariate(math.log(96 * KIB), 1.6) for _ in range(count)]
    factor = 1.0
    for _ in range(30):
        sizes = [min(high, max(low, int(r * factor))) for r in raw]
        got = sum(sizes)
        if abs(got - total) <= total * 0.002:
            break
        factor *= total / got
    return sizes


THEMES = ["Mossy Stone", "brick", "ice_cave", "desert", "castle", "forest",
          "swamp", "lava", "crystal", "ruins", "harbor", "village"]
KINDS = ["walls", "tilesets", "objects", "terrain", "decals", "portraits"]
VARIANTS = ["clean", "worn", "broken", "night", "snow", "hd"]


def typical_folders(rng):
    folders = []
    for kind in KINDS:
        for theme in rng.sample(THEMES, 6):
            folders.append(f"{kind}/{theme}")
            for variant in rng.sample(VARIANTS, rng.randrange(0, 3)):
                folders.append(f"{kind}/{theme}/{variant}")
    return folders


def gen_typical(out, rng, scale):
    filler = Filler(rng)
    doc = write_pack_json(out, "Bench Typical", rng)
    count = max(10, round(2000 * scale))
    total = max(count * 16 * KIB, int(GIB * scale))
    sizes = skewed_sizes(rng, count, total, 3 * KIB, 20 * MIB)
    folders = typical_folders(rng)
    exts = [".png"] * 60 + [".jpg"] * 20 + [".webp"] * 14 + [".PNG"] * 4 + [".JPG"] * 2
    for i, size in enumerate(sizes):
        folder = rng.choice(folders)
        ext = rng.choice(exts)
        stem = folder.split("/")[-1].replace(" ", "_")
        path = os.path.join(out, folder, f"{stem}_{i:04d}{ext}")
        filler.write(path, size, ext)
    # brimlow's own definition files: small JSON text.
    defs = max(3, round(60 * scale))
    for i in range(defs):
        ext = (".brimlow_wall", ".brimlow_tileset", ".brimlow_tags")[i % 3]
        folder = rng.choice(folders)
        body = {"name": f"def{i}", "tiles": [rng.randrange(1 << 16) for _ in range(rng.randrange(20, 400))]}
        path = os.path.join(out, folder, f"def_{i:03d}{ext}")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(body, f)
    # Files that are left out of the pack.
    left_out = [("notes.txt", 2 * KIB), ("README.TXT", 5 * KIB), ("LICENSE", 1 * KIB),
                ("src/walls.psd", 24 * MIB), ("src/tileset.psd", 9 * MIB),
                ("src/portrait.kra", 6 * MIB), ("objects/Thumbs.db", 40 * KIB)]
    for name, size in left_out:
        filler.write(os.path.join(out, name), max(1, int(size * min(1.0, scale * 4))))
    return doc


def gen_small(out, rng, scale):
    filler = Filler(rng)
    doc = write_pack_json(out, "Bench Small", rng)
    count = max(10, round(20000 * scale))
    exts = [".png"] * 8 + [".webp"] + [".jpg"]
    per_folder = 100
    for i in range(count):
        group = i // per_folder
        folder = f"tiles/set_{group // 20:02d}/{group:03d}"
        ext = rng.choice(exts)
        size = rng.randrange(1 * KIB, 30 * KIB + 1)
        filler.write(os.path.join(out, folder, f"t{i:05d}{ext}"), size, ext)
    return doc


def gen_huge(out, rng, scale):
    filler = Filler(rng)
    doc = write_pack_json(out, "Bench Huge", rng)
    size = max(MIB, int(3 * GIB * scale))
    filler.write(os.path.join(out, "world_map.png"), size, ".png")
    return doc


def gen_many(out, rng, scale):
    filler = Filler(rng)
    doc = write_pack_json(out, "Bench Many", rng)
    count = max(10, round(200000 * scale))
    exts = [".png"] * 8 + [".webp"] + [".jpg"]
    per_folder = 500
    for i in range(count):
        group = i // per_folder
        folder = f"sprites/bank_{group // 20:02d}/{group:03d}"
        ext = rng.choice(exts)
        size = rng.randrange(0, 4 * KIB + 1)
        filler.write(os.path.join(out, folder, f"s{i:06d}{ext}"), size, ext)
    return doc


GENERATORS = {"typical": gen_typical, "small": gen_small, "huge": gen_huge, "many": gen_many}


def generate(profile, out, seed=1, scale=1.0):
    """Creates the folder out (removed first if present); returns the pack.json record."""
    if os.path.lexists(out):
        shutil.rmtree(out)
    rng = random.Random(f"{profile}:{seed}")
    return GENERATORS[profile](out, rng, scale)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generate a benchmark pack folder.")
    ap.add_argument("--profile", choices=PROFILES, required=True)
    ap.add_argument("--out", required=True, help="folder to create (replaced if present)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--scale", type=float, default=1.0,
                    help="multiply file counts and sizes, e.g. 0.05 for a quick trial")
    args = ap.parse_args(argv)
    doc = generate(args.profile, args.out, args.seed, args.scale)
    print(f"{args.out}: pack {doc['name']!r} id {doc['id']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
