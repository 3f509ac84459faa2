"""brimlow-inspect -compare and brimlow-pack agree: -compare says "no
differences" exactly when the pack holds, entry by entry (the path without
trailing NUL bytes, the size, the bytes), what brimlow-pack makes of the
folder. Seeded random folders (odd ids, left-out kinds, names packing
refuses) are packed, the packs forged from the real ones (paths without the
packs level, metadata copies moved, padded or doubled, ids changed, entries
doubled, dropped, resized or changed, the table shuffled) and the folders
sometimes changed after packing; the reference is a pack of the folder as
it is compared."""

import collections
import json
import os
import random
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import build_pack, parse_pack  # noqa: E402
from proglib import (INSPECT, PACK, RUNNER, ProgramTestCase, needs, plain, read,  # noqa: E402
                     run, write)

# Each run of a Windows program under the emulator takes a while.
COUNT = 15 if RUNNER else 250
# Ids packing takes, most of them ids brimlow-unpack does not recognise.
IDS = ["abcdefgh", "\u00e9", "a+b", "(1)", "a,b", " x", "x.json", "ab"]
FILES = ["a.png", "A.png", "b.json", "walls/a.png", "walls/b.png", "sub/deep/c.png",
         "\u00e9t\u00e9.png", "x.json", "ab.json", "notes.txt"]


def pack_json(name, id):
    return json.dumps({"name": name, "id": id, "version": "1.0"}, ensure_ascii=False).encode()


def make_folder(rnd, folder):
    shutil.rmtree(folder, ignore_errors=True)
    id = rnd.choice(IDS)
    write(os.path.join(folder, "pack.json"), pack_json("Stone", id))
    for rel in rnd.sample(FILES, rnd.randint(0, 4)):
        write(os.path.join(folder, *rel.split("/")), rnd.randbytes(rnd.randint(0, 6)))
    return id


def change_folder(rnd, folder, id):
    """Changes the folder after packing in one way; returns a word for it."""
    roll = rnd.random()
    meta = os.path.join(folder, "pack.json")
    if roll < 0.3:
        write(meta, pack_json("Stone", rnd.choice([i for i in IDS if i != id])))
        return "id"
    if roll < 0.5:
        write(meta, pack_json(rnd.choice(["a/b", "a\\b"]), id))
        return "refused name"
    if roll < 0.8:
        write(os.path.join(folder, *rnd.choice(FILES).split("/")), rnd.randbytes(3))
        return "file written"
    files = [os.path.join(d, n) for d, _, ns in os.walk(folder) for n in ns if n != "pack.json"]
    if files:
        os.remove(rnd.choice(files))
    return "file removed"


def forge(rnd, entries, id):
    """The real pack's (path, data) entries changed in a few ways, as
    (path, data, slot) entries for build_pack."""
    entries = [(p, d, {}) for p, d in entries]
    prefix = ("res://packs/%s/" % id).encode()
    meta = ("res://packs/%s.json" % id).encode()
    for _ in range(rnd.choice([0, 0, 1, 1, 2, 3])):
        if not entries:
            break
        i = rnd.randrange(len(entries))
        p, d, slot = entries[i]
        roll = rnd.randrange(12)
        if roll == 0:  # without res://packs/<id>/, one or all
            strip = [i] if rnd.random() < 0.5 else range(len(entries))
            entries = [(q[len(prefix):] if j in strip and q.startswith(prefix) else q, e, s)
                       for j, (q, e, s) in enumerate(entries)]
        elif roll == 1:  # the metadata copy elsewhere
            moved = rnd.choice([b"", id.encode() + b".json", b"res://" + id.encode() + b".json"])
            entries = [(moved if q == meta else q, e, s) for q, e, s in entries]
        elif roll == 2:  # NUL padding, on the metadata copy or any entry
            j = next((j for j, e in enumerate(entries) if e[0] == meta), i)
            q, e, s = entries[j]
            entries[j] = (q + b"\0" * rnd.randint(1, 3), e, s)
        elif roll == 3:  # another id, in every path
            other = rnd.choice(IDS).encode()
            entries = [(q.replace(("packs/" + id).encode(), b"packs/" + other, 1), e, s)
                       for q, e, s in entries]
        elif roll == 4:  # an entry twice, sometimes padded
            entries.insert(rnd.randrange(len(entries) + 1),
                           (p + b"\0" * rnd.randint(0, 1), d, dict(slot)))
        elif roll == 5:
            del entries[i]
        elif roll == 6 and d:  # a byte changed
            j = rnd.randrange(len(d))
            entries[i] = (p, d[:j] + bytes([d[j] ^ 1]) + d[j + 1:], slot)
        elif roll == 7:  # the stored size changed, the data kept
            entries[i] = (p, d, dict(slot, size=max(0, len(d) + rnd.choice([-1, 1, 1000]))))
        elif roll == 8:  # the data changed in length
            entries[i] = (p, d + b"+" if rnd.random() < 0.5 else d[:-1], slot)
        elif roll == 9:
            rnd.shuffle(entries)
        elif roll == 10:  # one path moved to another id or level
            entries[i] = (rnd.choice([b"res://", b"res://packs/", b"res://packs/zz/", b""]) +
                          p.split(b"/")[-1], d, slot)
        else:  # the digest slot filled in
            entries[i] = (p, d, dict(slot, md5=bytes(range(16))))
    return entries


def held(pack):
    """What a pack holds entry by entry, or None when an entry's data lies
    outside it (a pack brimlow-pack writes has none)."""
    try:
        entries = parse_pack(pack)[1]
    except ValueError:
        return None
    return collections.Counter((e.path.rstrip(b"\0"), e.data) for e in entries)


@needs("INSPECT", "PACK")
class CompareAgreesWithPackTest(ProgramTestCase):
    def pack(self, folder, out):
        """The pack brimlow-pack makes of the folder, or None when it
        refuses the folder."""
        shutil.rmtree(out, ignore_errors=True)
        r = run(PACK, [folder, out], cwd=self.tmp)
        self.assertIn(r.returncode, (0, 1))
        if r.returncode != 0:
            return None
        (name,) = os.listdir(out)
        return read(os.path.join(out, name))

    def test_random_packs_and_folders(self):
        rnd = random.Random(20261217)
        folder = self.path("Stone")
        forged = self.path("forged.brimlow_pack")
        equal = 0
        for n in range(COUNT):
            id = make_folder(rnd, folder)
            real = self.pack(folder, self.path("out"))
            self.assertIsNotNone(real, "pack %d" % n)
            entries = [(e.path, e.data) for e in parse_pack(real)[1]]
            change = None
            reference = real
            if rnd.random() < 0.3:
                meta = read(os.path.join(folder, "pack.json"))
                change = change_folder(rnd, folder, id)
                reference = self.pack(folder, self.path("again"))
                if change == "refused name":
                    # The pack holds the folder's pack.json as it is now:
                    # only the refusal tells them apart.
                    now = read(os.path.join(folder, "pack.json"))
                    entries = [(p, now if d == meta else d) for p, d in entries]
            data = build_pack(forge(rnd, entries, id))
            write(forged, data)
            want_equal = reference is not None and held(data) == held(reference)
            equal += want_equal
            r = run(INSPECT, ["-compare", folder, forged], cwd=self.tmp)
            lines = plain(r.stdout).decode("utf-8", "replace").splitlines()
            self.assertEqual((r.returncode, lines[-1].startswith("no differences")),
                             (0, True) if want_equal else (1, False),
                             "case %d, folder change %s\nforged %r\nreal %r\n%s" % (
                                 n, change, data, real, "\n".join(lines)))
        # The generator asks for both answers.
        self.assertTrue(0 < equal < COUNT, equal)


if __name__ == "__main__":
    unittest.main()
