"""brimlow-inspect -compare OLD NEW agrees with unpacking both packs and
comparing the trees with diff -r: over seeded random pairs of packs (an
old one and an update of it: files added, removed, changed in a byte or in
length, renamed in letter case, the table shuffled, a new version or id),
the files -compare names are exactly those diff names, and its status is 0
exactly when it names nothing."""

import json
import os
import random
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import build_pack  # noqa: E402
from proglib import INSPECT, RUNNER, UNPACK, WINDOWS, ProgramTestCase, needs, run  # noqa: E402

# Each run of a Windows program under the emulator takes a while.
COUNT = 10 if RUNNER else 120
IDS = ["abcdefgh", "zz-1", "Q.q"]
FILES = ["a.png", "A.png", "b.json", "walls/a.png", "Walls/b.png", "walls/B.png",
         "sub/deep/c.png", "\u00e9t\u00e9.png", "\u00c9T\u00c9.png", "x.brimlow_wall"]
if WINDOWS:
    # brimlow-unpack on Windows refuses a pack holding two files that differ
    # only in letter case, so diff has no trees to compare: one spelling of
    # each file to start with (a rename in letter case still happens).
    FILES = [f for f in FILES if f not in ("A.png", "\u00c9T\u00c9.png")]


def pack_json(id, version):
    return json.dumps({"name": "Stone", "id": id, "version": version}).encode()


def entries_of(id, version, files):
    meta = pack_json(id, version)
    prefix = "res://packs/%s/" % id
    return ([(("res://packs/%s.json" % id).encode(), meta), ((prefix + "pack.json").encode(), meta)] +
            [((prefix + p).encode(), d) for p, d in files])


def data(rnd):
    if rnd.random() < 0.05:
        return rnd.randbytes(rnd.randint(1 << 20, (1 << 20) + 3000))  # past one buffer
    return rnd.randbytes(rnd.randint(0, 6))


def update(rnd, id, version, files):
    """The pack's id, version and files after a few changes."""
    files = dict(files)
    for _ in range(rnd.choice([0, 1, 1, 2, 3])):
        roll = rnd.randrange(7)
        names = sorted(files)
        if roll == 0:
            files[rnd.choice(FILES)] = data(rnd)
        elif roll == 1 and names:
            del files[rnd.choice(names)]
        elif roll == 2 and names:
            p = rnd.choice(names)
            if files[p]:
                d = bytearray(files[p])
                d[rnd.choice([0, len(d) - 1, rnd.randrange(len(d))])] ^= 1
                files[p] = bytes(d)
        elif roll == 3 and names:
            p = rnd.choice(names)
            files[p] = files[p] + b"+" if rnd.random() < 0.5 else files[p][:-1]
        elif roll == 4 and names:  # renamed in letter case
            p = rnd.choice(names)
            q = p.swapcase() if rnd.random() < 0.5 else p.upper()
            if q not in files:
                files[q] = files.pop(p)
        elif roll == 5:
            version = rnd.choice(["1.0.0", "1.1.0", "2.0"])
        else:
            id = rnd.choice(IDS)
    return id, version, files


def said(doc):
    """What -compare names, in diff's terms: (where, path) for files only
    in one tree or differing; the metadata copy and the header lines are
    not unpacked."""
    out = set()
    renamed = set()
    for c in doc["changes"]:
        if c.get("metadataCopy") or "path" not in c:
            continue
        if c["change"] == "letterCase":
            out |= {("old", c["oldPath"]), ("new", c["path"])}
            renamed.add(c["path"])
        elif c["change"] == "added":
            out.add(("new", c["path"]))
        elif c["change"] == "removed":
            out.add(("old", c["path"]))
        elif c["path"] not in renamed:
            out.add(("differ", c["path"]))
    return out


def diffed(old, new):
    """What diff -r of the two trees names, as (where, path)."""
    r = subprocess.run(["diff", "-rq", old, new], capture_output=True)
    assert r.returncode in (0, 1), r.stderr
    out = set()
    for line in r.stdout.decode("utf-8").splitlines():
        if line.startswith("Only in "):
            folder, name = line[len("Only in "):].split(": ", 1)
            where, root = ("old", old) if folder.startswith(old) else ("new", new)
            full = os.path.join(folder, name)
            found = [full] if not os.path.isdir(full) else [
                os.path.join(d, n) for d, _, ns in os.walk(full) for n in ns]
            out |= {(where, os.path.relpath(f, root).replace(os.sep, "/")) for f in found}
        else:
            a = line[len("Files "):line.index(" and " + new)]
            out.add(("differ", os.path.relpath(a, old).replace(os.sep, "/")))
    return out


@needs("INSPECT", "UNPACK")
@unittest.skipUnless(shutil.which("diff"), "needs diff")
class ComparePacksAgreesWithDiffTest(ProgramTestCase):
    def unpack(self, pack, out):
        shutil.rmtree(out, ignore_errors=True)
        r = run(UNPACK, [pack, out], cwd=self.tmp)
        if WINDOWS and r.returncode == 1 and b"differ only in letter case" in r.stdout:
            return None  # an update that added a second spelling: no tree on Windows
        self.assertEqual(r.returncode, 0, r.stdout)
        return os.path.join(out, "Stone")

    def test_random_updates(self):
        rnd = random.Random(20261218)
        old_pack, new_pack = self.path("old", "Stone.brimlow_pack"), self.path("new", "Stone.brimlow_pack")
        same = 0
        for n in range(COUNT):
            id, version = rnd.choice(IDS), "1.0.0"
            files = {p: data(rnd) for p in rnd.sample(FILES, rnd.randint(0, 5))}
            new_id, new_version, new_files = update(rnd, id, version, files)
            old_entries = entries_of(id, version, sorted(files.items()))
            new_entries = entries_of(new_id, new_version, sorted(new_files.items()))
            if rnd.random() < 0.3:
                rnd.shuffle(new_entries)
            os.makedirs(os.path.dirname(old_pack), exist_ok=True)
            os.makedirs(os.path.dirname(new_pack), exist_ok=True)
            with open(old_pack, "wb") as f:
                f.write(build_pack(old_entries))
            with open(new_pack, "wb") as f:
                f.write(build_pack(new_entries))
            r = run(INSPECT, ["-json", "-compare", old_pack, new_pack], cwd=self.tmp)
            doc = json.loads(r.stdout)
            old_tree = self.unpack(old_pack, self.path("old-tree"))
            new_tree = self.unpack(new_pack, self.path("new-tree"))
            if old_tree is None or new_tree is None:
                continue
            want = diffed(old_tree, new_tree)
            context = "pair %d: %r -> %r\n%s" % (n, old_entries, new_entries, r.stdout.decode())
            self.assertEqual(said(doc), want, context)
            self.assertEqual(r.returncode, 1 if doc["changes"] else 0, context)
            # Nothing more than diff and the header: the lines not in diff's
            # terms are the metadata copy's and the header's.
            header = {c["change"] for c in doc["changes"] if "path" not in c}
            self.assertLessEqual(header, {"id", "version"}, context)
            self.assertEqual("id" in header, id != new_id, context)
            self.assertEqual("version" in header, version != new_version, context)
            same += not doc["changes"]
        # The generator asks for both answers.
        self.assertTrue(0 < same < COUNT, same)


if __name__ == "__main__":
    unittest.main()
