"""brimlow-inspect -check and brimlow-unpack agree: a pack with an Error
line is one brimlow-unpack on this system refuses, and a pack without one
unpacks. Seeded random packs built from the pieces that go wrong (clashing,
climbing, padded, long or odd names, data outside the file, metadata
copies), each checked and unpacked into a fresh folder."""

import hashlib
import os
import random
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import build_pack  # noqa: E402
from proglib import INSPECT, RUNNER, UNPACK, ProgramTestCase, needs, plain, run  # noqa: E402

# Each run of a Windows program under the emulator takes a while.
COUNT = 20 if RUNNER else 300
META = b'{"name":"Stone","id":"abcdefgh","version":"1.0","author":"me"}'

NAMES = [b"a", b"A", b"b", b"a.png", b"A.PNG", b"b.png", b"..", b".", b"", b"walls", b"Walls",
         b"caf\xc3\xa9.png", b"\xe9t\xe9.png", b"n" * 256, b"n" * 255, b"x\\y.png", b"aux.png",
         b"dot.", b"c:d", b"nul\x00in", b"tab\tname"]
PREFIXES = [b"res://packs/abcdefgh/"] * 6 + [b"res://", b"res://packs/other/", b"/abs/", b""]
# Ids brimlow-pack accepts but that are no run of name characters, and ids
# that spell the end of a pack name ("Backpacks" holds packs/p...).
ODD_IDS = [b"\xc3\xa9", b"a+b", b"(1)", b"a,b", b"pack", b"p", b"packs"]
PACK_NAMES = ["Stone", "Stone", "Backpacks"]


def random_path(rnd):
    if rnd.random() < 0.1:
        return rnd.choice([b"res://packs/abcdefgh.json", b"res://packs/abcdefgh.json\x00",
                           b"res://packs/abcdefgh.json\x00\x00", b"res://packs/other.json"])
    depth = rnd.choice([1, 1, 2, 2, 3])
    prefix = rnd.choice(PREFIXES)
    if rnd.random() < 0.1:
        prefix = b"res://packs/" + rnd.choice(ODD_IDS) + b"/"
    path = prefix + b"/".join(rnd.choice(NAMES) for _ in range(depth))
    if rnd.random() < 0.1:
        path += b"\x00" * rnd.randint(1, 3)
    return path


def random_pack(rnd):
    entries = []
    if rnd.random() < 0.7:
        entries.append((b"res://packs/abcdefgh.json", META))
    elif rnd.random() < 0.3:
        entries.append((b"res://packs/" + rnd.choice(ODD_IDS) + b".json", META))
    if rnd.random() < 0.1:
        # Copies padded with NUL bytes are not recognised: each is written as
        # packs/abcdefgh.json, and the second finds the first there.
        for _ in range(2):
            entries.append((b"res://packs/abcdefgh.json" + b"\x00" * rnd.randint(1, 2), META))
    for _ in range(rnd.randint(1, 5)):
        data = bytes(rnd.randrange(256) for _ in range(rnd.randint(0, 8)))
        slot = {}
        roll = rnd.random()
        if roll < 0.05:
            slot["offset"] = (1 << 64) - 1
        elif roll < 0.1:
            slot["size"] = 1 << 40
        elif roll < 0.3:
            slot["md5"] = hashlib.md5(data).digest()
        entries.append((random_path(rnd), data, slot))
    rnd.shuffle(entries)
    return build_pack(entries)


@needs("INSPECT", "UNPACK")
class CheckAgreesWithUnpackTest(ProgramTestCase):
    def test_random_packs(self):
        rnd = random.Random(20261215)
        dest = self.path("dest")
        for n in range(COUNT):
            data = random_pack(rnd)
            name = rnd.choice(PACK_NAMES) + ".brimlow_pack"
            pack = self.path(name)
            self.write(name, data)
            checked = run(INSPECT, ["-check", pack], cwd=self.tmp)
            unpacked = run(UNPACK, [pack, dest], cwd=self.tmp)
            shutil.rmtree(dest, ignore_errors=True)
            self.assertIn(checked.returncode, (0, 1))
            self.assertIn(unpacked.returncode, (0, 1))
            self.assertEqual(checked.returncode, unpacked.returncode,
                             "pack %d %r\n-check:\n%s\nunpack:\n%s" % (
                                 n, data, plain(checked.stdout).decode("utf-8", "replace"),
                                 plain(unpacked.stdout).decode("utf-8", "replace")))


if __name__ == "__main__":
    unittest.main()
