"""End-to-end tests of brimlow-inspect -compare OLD NEW: what an update of
a pack changed, as lines and as one JSON document, and the exit status
(0 the same, 1 changed, 2 could not compare)."""

import json
import os
import random
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import build_pack, embed, entry_offsets  # noqa: E402
from proglib import (FAIL_SEEK_LIB, INSPECT, NATIVE_POSIX, PACK, SOURCE_DIR,  # noqa: E402
                     ProgramTestCase, needs, plain, read, run, write)

ARROW = "\u2192"
BIG = 2 << 20  # past the buffer each pack is read through


def meta(version="1.0.0", id="abcdefgh", name="Stone", author="Me"):
    return ('{"name": "%s", "id": "%s", "version": "%s", "author": "%s"}'
            % (name, id, version, author)).encode()


def stone(id="abcdefgh", version="1.0.0", **changes):
    """The entries of a small pack: its metadata copy, pack.json, two walls,
    a file below another id and a big tile last. `changes` replaces the
    data of an entry by its name below the id (None drops it)."""
    prefix = ("res://packs/%s/" % id).encode()
    m = meta(version, id)
    files = [("pack.json", m), ("walls/a.png", b"wall a " * 9), ("walls/b.png", b"wall b " * 5),
             ("tiles/c.png", bytes(i * 7 % 251 for i in range(BIG)))]
    entries = [(("res://packs/%s.json" % id).encode(), m)]
    for name, data in files:
        data = changes.get(name, data)
        if data is not None:
            entries.append((prefix + name.encode(), data))
    entries.insert(3, (b"res://packs/other/x.png", changes.get("other", b"elsewhere")))
    return entries


def flipped(data, at):
    data = bytearray(data)
    data[at] ^= 1
    return bytes(data)


BIG_DATA = stone()[-1][1]


@needs("INSPECT")
class ComparePacksTest(ProgramTestCase):
    def compare(self, old, new, *flags):
        r = run(INSPECT, list(flags) + ["-compare", old, new])
        self.assertEqual(r.stderr, b"")
        return r.returncode, plain(r.stdout).decode("utf-8")

    def test_pairs(self):
        shuffled = stone()
        random.Random(5).shuffle(shuffled)
        base = build_pack(stone())
        cut = base[:1 << 20]
        cases = [
            ("the same pack", stone(), ["no differences (5 files)"]),
            ("one file changed at its last byte",
             stone(**{"tiles/c.png": flipped(BIG_DATA, BIG - 1)}),
             ["content differs: tiles/c.png (first at byte %d)" % (BIG - 1)]),
            ("one file changed at its first byte", stone(**{"walls/a.png": b"Wall a " + b"wall a " * 8}),
             ["content differs: walls/a.png (first at byte 0)"]),
            ("a file of another size", stone(**{"walls/b.png": b"wall b"}),
             ["size differs: walls/b.png (old 35 bytes, new 6 bytes)"]),
            ("added and removed", stone(**{"walls/b.png": None}) + [
                (b"res://packs/abcdefgh/walls/d.png", b"new")],
             ["removed: walls/b.png", "added: walls/d.png"]),
            ("a new version", stone(version="1.1.0"),
             ["version 1.0.0 %s 1.1.0" % ARROW, "content differs: pack.json (first at byte 50)"]),
            ("a new id", stone(id="zzzzzzzz"),
             ["id abcdefgh %s zzzzzzzz: maps made with the old pack will not find its assets" % ARROW,
              "content differs: pack.json (first at byte 25)"]),
            ("the table shuffled", shuffled, ["no differences (5 files)"]),
            ("a path changed in letter case only",
             [(p.replace(b"walls/a.png", b"Walls/A.png"), d) for p, d in stone()],
             ["letter case changed: walls/a.png %s Walls/A.png" % ARROW]),
            ("paths changed in letter case in either direction",
             [(p.replace(b"walls/a.png", b"walls/A.png").replace(b"walls/b.png", b"WALLS/b.png")
               .replace(b"tiles/c.png", b"Tiles/C.png").replace(b"pack.json", b"Pack.json")
               if b"packs/abcdefgh/" in p else p, d) for p, d in stone()],
             ["letter case changed: pack.json %s Pack.json" % ARROW,
              "letter case changed: tiles/c.png %s Tiles/C.png" % ARROW,
              "letter case changed: walls/b.png %s WALLS/b.png" % ARROW,
              "letter case changed: walls/a.png %s walls/A.png" % ARROW]),
            ("letter case and content",
             [(p.replace(b"walls/a.png", b"walls/A.png"), d[:-1] + b"!" if b"a.png" in p else d)
              for p, d in stone()],
             ["letter case changed: walls/a.png %s walls/A.png" % ARROW,
              "content differs: walls/A.png (first at byte 62)"]),
            ("a path twice", stone() + [(b"res://packs/abcdefgh/walls/a.png", b"again")],
             ["added: walls/a.png (another entry with this path)"]),
            ("no metadata copy", stone()[1:], ["removed: pack.json (the metadata copy)"]),
            ("the metadata copy padded", [(p + b"\0\0" if p.endswith(b".json") else p, d)
                                          for p, d in stone()], ["no differences (5 files)"]),
            ("below another id", stone(other=b"Elsewhere"),
             ["content differs: res://packs/other/x.png (first at byte 0)"]),
            ("cut short", cut,
             ["new pack: the pack ends at 1.0 MiB but its table points to 2.0 MiB: it is cut "
              "short (an interrupted download?)"]),
            ("cut short after a change before the cut",
             build_pack(stone(**{"tiles/c.png": flipped(BIG_DATA, 1000)}))[:1 << 20],
             ["new pack: the pack ends at 1.0 MiB but its table points to 2.0 MiB: it is cut "
              "short (an interrupted download?)",
              "content differs: tiles/c.png (first at byte 1000)"]),
            ("cut short before a change past the cut",
             build_pack(stone(**{"tiles/c.png": flipped(BIG_DATA, BIG - 1)}))[:1 << 20],
             ["new pack: the pack ends at 1.0 MiB but its table points to 2.0 MiB: it is cut "
              "short (an interrupted download?)"]),
            ("data outside the pack, no cut",
             [(p, d, {"offset": 1 << 40}) if p.endswith(b"walls/a.png") else (p, d)
              for p, d in stone()],
             ["not compared: walls/a.png (its data lies outside the new pack)"]),
            ("in an executable", embed(b"MZ" + bytes(5000), build_pack(stone(), base=5002)), ["no differences (5 files)"]),
        ]
        old = self.write("old.brimlow_pack", base)
        for name, new_entries, want in cases:
            with self.subTest(name=name):
                data = new_entries if isinstance(new_entries, bytes) else build_pack(new_entries)
                new = self.write(name + ".brimlow_pack", data)
                status, out = self.compare(old, new)
                lines = out.splitlines()
                if want[0].startswith("no differences"):
                    self.assertEqual((status, lines), (0, want))
                    continue
                changed = len(want) - sum(w.startswith(("added", "removed")) for w in want)
                count = "%d change%s: %d added, %d removed, %d changed" % (
                    len(want), "s" if len(want) > 1 else "",
                    sum(w.startswith("added") for w in want),
                    sum(w.startswith("removed") for w in want), changed)
                self.assertEqual((status, lines), (1, want + [count]))

    def test_old_cut_short_and_both_ways(self):
        # The old pack cut short is said as the old one; compared the other
        # way round, additions are removals.
        base = self.write("base.brimlow_pack", build_pack(stone()))
        cut = self.write("cut.brimlow_pack", read(base)[:1 << 20])
        status, out = self.compare(cut, base)
        self.assertEqual((status, out.splitlines()), (1, [
            "old pack: the pack ends at 1.0 MiB but its table points to 2.0 MiB: it is cut short "
            "(an interrupted download?)", "1 change: 0 added, 0 removed, 1 changed"]))
        more = self.write("more.brimlow_pack", build_pack(
            stone() + [(b"res://packs/abcdefgh/z.png", b"z")]))
        self.assertEqual(self.compare(more, base), (1, "removed: z.png\n1 change: 0 added, 1 removed, 0 changed\n"))
        self.assertEqual(self.compare(base, more), (1, "added: z.png\n1 change: 1 added, 0 removed, 0 changed\n"))

    def test_json(self):
        old = self.write("old.brimlow_pack", build_pack(stone()))
        new_entries = stone(version="1.1.0", **{"walls/b.png": None, "tiles/c.png": b"x"}) + [
            (b"res://packs/abcdefgh/walls/\xff.png", b"not UTF-8")]
        new_entries = [(p.replace(b"a.png", b"A.png"), d) for p, d in new_entries]
        new = self.write("new.brimlow_pack", build_pack(new_entries))
        for flag in ["-json", "-j"]:
            r = run(INSPECT, [flag, "-compare", old, new])
            self.assertEqual(r.returncode, 1, r.stdout)
            doc = json.loads(r.stdout.decode("utf-8"))
            self.assertEqual(doc, {
                "changes": [
                    {"change": "version", "old": "1.0.0", "new": "1.1.0"},
                    {"change": "content", "path": "pack.json", "firstAt": 50},
                    {"change": "size", "path": "tiles/c.png", "oldSize": BIG, "newSize": 1},
                    {"change": "letterCase", "oldPath": "walls/a.png", "path": "walls/A.png"},
                    {"change": "removed", "path": "walls/b.png"},
                    {"change": "added", "path": "walls/\udcff.png"},
                ],
                "added": 1, "removed": 1, "changed": 4, "files": 5})
        # The text says the same.
        status, out = self.compare(old, new)
        self.assertEqual(out.splitlines(), [
            "version 1.0.0 %s 1.1.0" % ARROW, "content differs: pack.json (first at byte 50)",
            "size differs: tiles/c.png (old %d bytes, new 1 bytes)" % BIG,
            "letter case changed: walls/a.png %s walls/A.png" % ARROW, "removed: walls/b.png",
            "added: walls/\\xff.png", "6 changes: 1 added, 1 removed, 4 changed"])
        r = run(INSPECT, ["-json", "-compare", old, old])
        self.assertEqual((r.returncode, json.loads(r.stdout)), (0, {
            "changes": [], "added": 0, "removed": 0, "changed": 0, "files": 5}))
        # The metadata copy is named as such.
        r = run(INSPECT, ["-json", "-compare", old, self.write("bare.brimlow_pack",
                                                               build_pack(stone()[1:]))])
        self.assertEqual(json.loads(r.stdout)["changes"], [
            {"change": "removed", "path": "pack.json", "metadataCopy": True}])

    def test_packs_that_cannot_be_compared(self):
        good = self.write("good.brimlow_pack", build_pack(stone()))
        text = self.write("notes.brimlow_pack", b"just some text, no pack at all")
        missing = self.path("missing.brimlow_pack")
        for name, old, new, message in [
            ("old no pack", text, good, "failed to read package"),
            ("new no pack", good, text, "failed to read package"),
            ("new missing", good, missing, "could not open file for reading."),
        ]:
            with self.subTest(name=name):
                r = run(INSPECT, ["-compare", old, new])
                lines = plain(r.stdout).decode("utf-8").splitlines()
                self.assertEqual(r.returncode, 2, lines)
                self.assertTrue(lines[-1].startswith("FATA"), lines)
                self.assertIn(message, lines[-1])

    def test_a_folder_given_as_the_new_pack_is_a_usage_error(self):
        # A pack and a folder the wrong way round: said as such, with the usage.
        good = self.write("good.brimlow_pack", build_pack(stone()))
        r = run(INSPECT, ["-compare", good, self.tmp])
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"give the folder first, then the pack", r.stderr)

    @unittest.skipUnless(FAIL_SEEK_LIB and NATIVE_POSIX, "needs the preloaded seek fault (Linux)")
    def test_a_failing_read_is_no_equal_file(self):
        # Data that cannot be reached or read ends the comparison as failed
        # (status 2), never as files found equal.
        entries = stone()
        old = self.write("old.brimlow_pack", build_pack(entries))
        new = self.write("new.brimlow_pack", build_pack(entries[::-1]))
        at = str(entry_offsets(entries[::-1])[0])  # the last file of the old pack
        for fault in ["BRIMLOW_FAIL_SEEK_TO", "BRIMLOW_FAIL_READ_AT"]:
            with self.subTest(fault=fault):
                env = dict(os.environ, LD_PRELOAD=FAIL_SEEK_LIB, **{fault: at})
                env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
                r = subprocess.run([INSPECT, "-compare", old, new], capture_output=True,
                                   env=env, timeout=60)
                lines = plain(r.stdout).decode("utf-8").splitlines()
                self.assertEqual(r.returncode, 2, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("FATA", lines[0])
                self.assertIn("failed to compare package", lines[0])
                self.assertIn("input/output error", lines[0])

    @needs("PACK")
    def test_an_update_made_by_brimlow_pack(self):
        folder = self.path("Mossy Ruins")
        shutil.copytree(os.path.join(SOURCE_DIR, "examples"), folder,
                        ignore=shutil.ignore_patterns("README.txt"))
        self.assertEqual(run(PACK, [folder, self.path("1.0")]).returncode, 0)
        p = os.path.join(folder, "pack.json")
        write(p, read(p).replace(b'"1.0.0"', b'"1.1.0"'))
        shutil.copy(os.path.join(folder, "props", "lantern.png"),
                    os.path.join(folder, "props", "lantern2.png"))
        os.remove(os.path.join(folder, "tags", "ruins.brimlow_tags"))
        self.assertEqual(run(PACK, [folder, self.path("1.1")]).returncode, 0)
        old = self.path("1.0", "Mossy Ruins.brimlow_pack")
        new = self.path("1.1", "Mossy Ruins.brimlow_pack")
        status, out = self.compare(old, new)
        self.assertEqual((status, out.splitlines()), (1, [
            "version 1.0.0 %s 1.1.0" % ARROW, "content differs: pack.json (first at byte 63)",
            "added: props/lantern2.png", "removed: tags/ruins.brimlow_tags",
            "4 changes: 1 added, 1 removed, 2 changed"]))
        self.assertEqual(self.compare(new, new), (0, "no differences (7 files)\n"))


if __name__ == "__main__":
    unittest.main()
