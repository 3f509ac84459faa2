"""End-to-end tests of brimlow-inspect -compare: a pack against the pack
folder it was (or was not) made from."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import build_pack, entry_offsets, parse_pack  # noqa: E402
from proglib import (FAIL_SEEK_LIB, INSPECT, NATIVE_POSIX, PACK, SOURCE_DIR,  # noqa: E402
                     ProgramTestCase, needs, plain, read, run, write)

EXAMPLE = os.path.join(SOURCE_DIR, "examples")


def grow(folder):
    with open(os.path.join(folder, "walls", "mossy_stone.png"), "ab") as f:
        f.write(b"\0")


def change_one_byte(folder):
    p = os.path.join(folder, "tiles", "ruins_floor.png")
    data = bytearray(read(p))
    data[40] ^= 1
    write(p, bytes(data))


def shrink(folder):
    p = os.path.join(folder, "walls", "mossy_stone.png")
    write(p, read(p)[:-1])


def add_empty_last(folder):
    write(os.path.join(folder, "walls", "zz_empty.png"), b"")


def add_big(folder):
    write(os.path.join(folder, "tiles", "big.png"), bytes(i * 7 % 251 for i in range(300000)))


def change_byte_270000(folder):
    p = os.path.join(folder, "tiles", "big.png")
    data = bytearray(read(p))
    data[270000] ^= 1
    write(p, bytes(data))


def add_file(folder):
    os.makedirs(os.path.join(folder, "new"))
    shutil.copy(os.path.join(folder, "props", "lantern.png"), os.path.join(folder, "new"))


def remove_file(folder):
    os.remove(os.path.join(folder, "tags", "ruins.brimlow_tags"))


def add_left_out_kinds(folder):
    for name in ["notes.txt", "concept.psd", os.path.join("walls", "old.jpeg")]:
        write(os.path.join(folder, name), b"not packed")


def change_version(folder):
    p = os.path.join(folder, "pack.json")
    text = open(p, encoding="utf-8").read()
    open(p, "w", encoding="utf-8").write(text.replace('"1.0.0"', '"1.0.1"'))


@needs("INSPECT", "PACK")
class CompareTest(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.tmp, "Mossy Ruins")
        shutil.copytree(EXAMPLE, self.folder, ignore=shutil.ignore_patterns("README.txt"))
        r = run(PACK, [self.folder, os.path.join(self.tmp, "out")])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.pack = os.path.join(self.tmp, "out", "Mossy Ruins.brimlow_pack")

    def test_changes_to_the_folder(self):
        # (name, files added before packing, change after it, differences)
        cases = [
            ("equal", None, None, []),
            ("a file added", None, add_file, ["only in the folder: new/lantern.png"]),
            ("a file removed", None, remove_file, ["only in the pack: tags/ruins.brimlow_tags"]),
            ("a file grown", None, grow,
             ["size differs: walls/mossy_stone.png (folder 394 bytes, pack 393 bytes)"]),
            ("a file shrunk", None, shrink,
             ["size differs: walls/mossy_stone.png (folder 392 bytes, pack 393 bytes)"]),
            ("one byte changed", None, change_one_byte,
             ["content differs: tiles/ruins_floor.png (first at byte 40)"]),
            ("pack.json changed", None, change_version,
             ["content differs: pack.json (the metadata copy) (first at byte 65)",
              "content differs: pack.json (first at byte 65)"]),
            ("left-out kinds added", None, add_left_out_kinds, []),
            # The empty file's data lie at the very end of the pack.
            ("last file empty", add_empty_last, None, []),
            ("changed past the first buffer", add_big, change_byte_270000,
             ["content differs: tiles/big.png (first at byte 270000)"]),
        ]
        for name, before, change, want in cases:
            with self.subTest(name=name):
                folder = self.folder + " " + name
                shutil.copytree(self.folder, folder)
                pack, files = self.pack, 7
                if before:
                    before(folder)
                    out = os.path.join(self.tmp, "out " + name)
                    r = run(PACK, [folder, out])
                    self.assertEqual(r.returncode, 0, r.stdout)
                    pack, files = os.path.join(out, "Mossy Ruins.brimlow_pack"), 8
                if change:
                    change(folder)
                for flag in ["-compare", "-d"]:
                    r = run(INSPECT, [flag, folder, pack])
                    lines = r.stdout.decode("utf-8").splitlines()
                    self.assertEqual(r.stderr, b"")
                    self.assertEqual(r.returncode, 1 if want else 0, lines)
                    if want:
                        self.assertEqual(sorted(lines[:-1]), sorted(want))
                        self.assertEqual(lines[-1], "%d difference%s" % (len(want), "s" if len(want) > 1 else ""))
                    else:
                        self.assertEqual(lines, ["no differences (%d files)" % files])

    def test_another_id(self):
        p = os.path.join(self.folder, "pack.json")
        text = open(p, encoding="utf-8").read()
        open(p, "w", encoding="utf-8").write(text.replace('"mR7qLx2a"', '"zzzzzzzz"'))
        r = run(INSPECT, ["-compare", self.folder, self.pack])
        lines = r.stdout.decode("utf-8").splitlines()
        self.assertEqual(r.returncode, 1)
        # The id is named once; the other files are compared below it.
        self.assertEqual(lines[0], "id differs: folder zzzzzzzz, pack mR7qLx2a")
        self.assertEqual(lines[-1], "3 differences", lines)

    def test_path_twice_in_the_pack(self):
        # Of two entries with one path, the first in the table is the one
        # compared with the folder's file; the second is extra.
        meta = b'{"name":"Dup","id":"abcdefgh"}'
        folder = os.path.join(self.tmp, "Dup")
        write(os.path.join(folder, "pack.json"), meta)
        write(os.path.join(folder, "a.png"), b"right")
        head = [(b"res://packs/abcdefgh.json", meta), (b"res://packs/abcdefgh/pack.json", meta)]
        good = (b"res://packs/abcdefgh/a.png", b"right")
        bad = (b"res://packs/abcdefgh/a.png", b"wrong")
        cases = [("right first", [good, bad], ["only in the pack: a.png", "1 difference"]),
                 ("wrong first", [bad, good],
                  ["only in the pack: a.png", "content differs: a.png (first at byte 0)",
                   "2 differences"])]
        for name, entries, want in cases:
            with self.subTest(name=name):
                pack = os.path.join(self.tmp, name + ".brimlow_pack")
                write(pack, build_pack(head + entries))
                r = run(INSPECT, ["-compare", folder, pack])
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertEqual(r.stdout.decode("utf-8").splitlines(), want)

    def stone(self, name="Stone", id="abcdefgh"):
        """A small pack folder: pack.json and walls/a.png."""
        folder = os.path.join(self.tmp, "folders", name.replace("/", "_") + "-" + id)
        meta = ('{"name": "%s", "id": "%s", "version": "1.0"}' % (name, id)).encode()
        write(os.path.join(folder, "pack.json"), meta)
        write(os.path.join(folder, "walls", "a.png"), b"stone")
        return folder, meta

    def compare(self, folder, pack):
        """The status and the output lines but for Warn lines of the log."""
        r = run(INSPECT, ["-compare", folder, pack])
        lines = plain(r.stdout).decode("utf-8").splitlines()
        return r.returncode, [line for line in lines if not line.startswith("WARN")]

    def test_stored_paths_packing_does_not_write(self):
        # Entries found below another path than packing writes are
        # differences, though they hold the same bytes.
        folder, meta = self.stone()
        r = run(PACK, [folder, os.path.join(self.tmp, "out")])
        self.assertEqual(r.returncode, 0, r.stdout)
        entries = parse_pack(read(os.path.join(self.tmp, "out", "Stone.brimlow_pack")))[1]
        real = [(e.path, e.data) for e in entries]
        prefix = b"res://packs/abcdefgh/"

        def moved(old, new):
            return [(new if p == old else p, d) for p, d in real]

        cases = [
            ("files without the packs level",
             [(p[len(prefix):] if p.startswith(prefix) else p, d) for p, d in real],
             ["stored as pack.json, packing writes res://packs/abcdefgh/pack.json",
              "stored as walls/a.png, packing writes res://packs/abcdefgh/walls/a.png"]),
            ("metadata copy under an empty path", moved(b"res://packs/abcdefgh.json", b""),
             ["only in the folder: pack.json (the metadata copy)",
              "only in the pack: (an empty path)"]),
            ("metadata copy without the packs level",
             moved(b"res://packs/abcdefgh.json", b"abcdefgh.json"),
             ["stored as abcdefgh.json, packing writes res://packs/abcdefgh.json"]),
            ("a file below res:// only", moved(prefix + b"walls/a.png", b"res://walls/a.png"),
             ["only in the folder: walls/a.png", "only in the pack: res://walls/a.png"]),
            ("a file below another id",
             moved(prefix + b"walls/a.png", b"res://packs/zz/walls/a.png"),
             ["only in the folder: walls/a.png", "only in the pack: res://packs/zz/walls/a.png"]),
            ("a stray copy besides the file", real + [(b"walls/a.png", b"stone")],
             ["stored as walls/a.png, packing writes res://packs/abcdefgh/walls/a.png"]),
            ("NUL padding", [(p + b"\0\0", d) for p, d in real], []),
            # The id is the first metadata copy's name, and ".json" alone
            # names none.
            ("a metadata copy with an empty id first",
             [(b"res://packs/.json", meta)] + real, ["only in the pack: res://packs/.json"]),
            # Without a metadata copy, the id is the folder of the first
            # entry below res://packs/.
            ("no metadata copy, a second id after",
             [e for e in real if e[0] != b"res://packs/abcdefgh.json"]
             + [(b"res://packs/zz/walls/a.png", b"stone")],
             ["only in the folder: pack.json (the metadata copy)",
              "only in the pack: res://packs/zz/walls/a.png"]),
        ]
        for name, forged, want in cases:
            with self.subTest(name=name):
                pack = os.path.join(self.tmp, name + ".brimlow_pack")
                write(pack, build_pack(forged))
                status, lines = self.compare(folder, pack)
                self.assertEqual(status, 1 if want else 0, lines)
                if want:
                    self.assertEqual(sorted(lines[:-1]), sorted(want))
                else:
                    self.assertEqual(lines, ["no differences (2 files)"])

    def test_ids_unpack_does_not_recognise(self):
        # Packed and compared straight after: the id is read as the packer
        # wrote it, whatever brimlow-unpack makes of it.
        for id in ["\u00e9", "a+b", "(1)", "a,b", " x", "x y", "a.json", "%"]:
            with self.subTest(id=id):
                folder, meta = self.stone(id=id)
                out = os.path.join(self.tmp, "out", id)
                r = run(PACK, [folder, out])
                self.assertEqual(r.returncode, 0, r.stdout)
                pack = os.path.join(out, "Stone.brimlow_pack")
                self.assertEqual(self.compare(folder, pack), (0, ["no differences (2 files)"]))
                # Without its metadata copy the id is the folder below
                # res://packs/ of the first entry, one character long too.
                bare = os.path.join(out, "bare.brimlow_pack")
                write(bare, build_pack([(e.path, e.data) for e in parse_pack(read(pack))[1]
                                        if e.path != b"res://packs/%s.json" % id.encode()]))
                self.assertEqual(self.compare(folder, bare),
                                 (1, ["only in the folder: pack.json (the metadata copy)",
                                      "1 difference"]))
                # The id is named once when the folder has another.
                p = os.path.join(folder, "pack.json")
                write(p, read(p).replace(id.encode(), b"other"))
                status, lines = self.compare(folder, pack)
                self.assertEqual(status, 1)
                self.assertEqual(lines[0], "id differs: folder other, pack " + id)
                self.assertEqual(lines[-1], "3 differences", lines)

    def test_folder_packing_refuses(self):
        # A pack holding what the folder would give, for a folder packing
        # refuses: the pack is not one packing makes.
        folder, meta = self.stone(name="a/b")
        pack = os.path.join(self.tmp, "forged.brimlow_pack")
        write(pack, build_pack([(b"res://packs/abcdefgh.json", meta),
                                (b"res://packs/abcdefgh/pack.json", meta),
                                (b"res://packs/abcdefgh/walls/a.png", b"stone")]))
        r = run(PACK, [folder, os.path.join(self.tmp, "out")])
        self.assertEqual(r.returncode, 1, r.stdout)
        status, lines = self.compare(folder, pack)
        self.assertEqual(status, 1)
        self.assertEqual(lines, ['the folder cannot be packed: pack name can not be used as a file '
                                 'name: "a/b" holds a path separator; change "name" in pack.json',
                                 "1 difference"])

    def test_folder_without_pack_json(self):
        os.remove(os.path.join(self.folder, "pack.json"))
        r = run(INSPECT, ["-compare", self.folder, self.pack])
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"FATA", r.stdout)
        self.assertIn(b"failed to read pack folder", r.stdout)

    def test_pack_given_first_says_the_order(self):
        r = run(INSPECT, ["-compare", self.pack, self.folder])
        self.assertEqual(r.returncode, 2, r.stdout)
        self.assertTrue(r.stderr.startswith(b"-compare takes the folder: give the folder first, "
                                            b"then the pack\n"), r.stderr)

    @unittest.skipUnless(FAIL_SEEK_LIB and NATIVE_POSIX, "needs the preloaded seek fault (Linux)")
    def test_failing_pack_is_no_equal_file(self):
        # A pack whose data can not be reached or read ends the comparison
        # as failed, never as a file found equal.
        meta = b'{"name":"Bad","id":"abcdefgh"}'
        folder = os.path.join(self.tmp, "Bad")
        write(os.path.join(folder, "pack.json"), meta)
        write(os.path.join(folder, "a.png"), b"the same bytes")
        entries = [(b"res://packs/abcdefgh.json", meta), (b"res://packs/abcdefgh/pack.json", meta),
                   (b"res://packs/abcdefgh/a.png", b"the same bytes")]
        pack = write(os.path.join(self.tmp, "Bad.brimlow_pack"), build_pack(entries))
        at = str(entry_offsets(entries)[2])
        for fault in ["BRIMLOW_FAIL_SEEK_TO", "BRIMLOW_FAIL_READ_AT"]:
            with self.subTest(fault=fault):
                env = dict(os.environ, LD_PRELOAD=FAIL_SEEK_LIB, **{fault: at})
                env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
                r = subprocess.run([INSPECT, "-compare", folder, pack], capture_output=True,
                                   env=env, timeout=60)
                lines = r.stdout.decode("utf-8").splitlines()
                self.assertEqual(r.returncode, 1, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("FATA", lines[0])
                self.assertIn("failed to compare package", lines[0])
                self.assertIn("input/output error", lines[0])


if __name__ == "__main__":
    unittest.main()
