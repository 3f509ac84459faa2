"""End-to-end tests of brimlow-inspect: usage, listing (text and JSON),
checking (a table of forged packs), and that nothing is ever written."""

import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import HEADER_SIZE, build_pack, embed, entry_offsets  # noqa: E402
from proglib import (FAKE_SIZE_LIB, INSPECT, NATIVE_POSIX, PACK, SOURCE_DIR, WINDOWS,  # noqa: E402
                     ProgramTestCase, log_value, native, needs, plain, read, run)

DESCRIPTION = (
    "Desc:\n"
    "\tLists the contents of a .brimlow_pack file, checks it, or compares it with a pack\n"
    "\tfolder, without unpacking it\n"
    "Usage:\n"
    "\tbrimlow-inspect [args] <.brimlow_pack file>\n"
    "Arguments:\n"
)
OPTIONS = (
    "  -c\talias of -check\n"
    "  -check\n"
    "    \tcheck the pack (or a pack folder, before packing it) for problems instead of listing it\n"
    "  -compare string\n"
    "    \tcompare the pack with the pack folder given as the value, as brimlow-pack would pack it, "
    "or with the older pack given as the value\n"
    "  -d string\n"
    "    \talias of -compare\n"
    "  -debug\n"
    "    \toutput Debug level log messages?\n"
    "  -html\n"
    "    \twrite a page (HTML) that shows the pack or pack folder and its problems to standard output instead of listing it\n"
    "  -info\n"
    "    \toutput Info level log messages?\n"
    "  -j\talias of -json\n"
    "  -json\n"
    "    \tlist the pack, or the changes from an older pack, as one JSON document\n"
    "  -p\talias of -html\n"
    "  -v\talias of -info\n"
    "  -vv\n"
    "    \talias of -debug\n"
)

META = b'{"name":"Stone","id":"abcdefgh","version":"1.0","author":"me"}'


def md5(data):
    return hashlib.md5(data).digest()


def example(*parts):
    """A file of the example pack folder (real images)."""
    return read(os.path.join(SOURCE_DIR, "examples", *parts))


# The framing of a WebP image (a RIFF size that matches, a VP8L chunk).
WEBP = b"RIFF\x14\x00\x00\x00WEBPVP8L\x08\x00\x00\x00\x2f\x00\x00\x00\x00\x00\x00\x00"

# What -check says of an entry whose content the host could not load. The
# forged tables below are about the table, and their entries hold
# placeholder bytes: problems() leaves these lines out unless asked.
CONTENT = ("WARN", "file will not load")


def problems(stdout, content=False):
    """(level, message) of every log line, in order."""
    found = []
    for line in plain(stdout).splitlines():
        # The message is padded to 44 characters; the fields follow after
        # two blanks at least.
        m = re.match(r"(ERRO|WARN|FATA|INFO|DEBU)\[\d{4}\] (.*?)  ", line + "  ")
        if m and (content or (m.group(1), m.group(2)) != CONTENT):
            found.append((m.group(1), m.group(2)))
    return found


STONE = [
    (b"res://packs/abcdefgh.json", META),
    (b"res://packs/abcdefgh/pack.json", META),
    (b"res://packs/abcdefgh/walls/a.png", b"0123456789"),
]


@needs("INSPECT")
class InspectTest(ProgramTestCase):
    def inspect(self, *args):
        return run(INSPECT, args, cwd=self.tmp)

    def text(self, *args):
        r = self.inspect(*args)
        return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")

    def test_usage(self):
        cases = [
            ([], "Error: Must provide a pack file\n" + DESCRIPTION, OPTIONS),
            (["-h"], DESCRIPTION, OPTIONS),
            (["-help", "a"], DESCRIPTION, OPTIONS),
            (["-nope", "a"], DESCRIPTION, "flag provided but not defined: -nope\n" + OPTIONS),
            (["-check=maybe", "a"], DESCRIPTION,
             'invalid boolean value "maybe" for -check: parse error\n' + OPTIONS),
            # Nothing after the pack is left unread: a late -check would
            # turn a gate into a listing that passes.
            (["a", "-check"], DESCRIPTION, "-check must come before the pack\n" + OPTIONS),
            (["a", "--d=f", "-v"], DESCRIPTION, "--d=f must come before the pack\n" + OPTIONS),
            (["a", "-h"], DESCRIPTION, "-h must come before the pack\n" + OPTIONS),
            (["-c", "a", "b"], DESCRIPTION, 'an argument too many: "b"\n' + OPTIONS),
            (["a", "-nope"], DESCRIPTION, 'an argument too many: "-nope"\n' + OPTIONS),
            # An option's name without its dash is an argument.
            (["a", "check"], DESCRIPTION, 'an argument too many: "check"\n' + OPTIONS),
            (["a", "-", "-v"], DESCRIPTION, 'an argument too many: "-"\n' + OPTIONS),
        ]
        for args, stdout, stderr in cases:
            with self.subTest(args=args):
                status, out, err = self.text(*args)
                self.assertEqual(status, 2)
                self.assertEqual(out, stdout)
                self.assertEqual(err, stderr)

    def test_listing(self):
        packed = build_pack(STONE)
        prefix = b"MZ\x90\x00" + bytes(range(256)) * 2
        listing = (
            "pack: Stone\n"
            "name: Stone\nid: abcdefgh\nversion: 1.0\nauthor: me\n"
            "format: 1\nengine: 3.1.0\n"
            "          62  res://packs/abcdefgh.json (metadata copy, not unpacked)\n"
            "          62  pack.json\n"
            "          10  walls/a.png\n"
            "3 entries, 134 bytes\n"
        )
        for name, data in [("Stone.brimlow_pack", packed),
                           ("Stone.exe", embed(prefix, build_pack(STONE, base=len(prefix))))]:
            with self.subTest(name=name):
                status, out, err = self.text(self.write(name, data))
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, listing)

        # Padded and odd names, a refused entry, no metadata copy, the
        # engine version of the header.
        odd = build_pack([
            (b"res://packs/abcdefgh/a.png\x00\x00", b"aa"),
            (b"res://packs/abcdefgh/caf\xc3\xa9\\x\xff.png", b"b"),
            (b"res://packs/abcdefgh/line\nbreak.png", b""),
            (b"res://../evil.png", b"e"),
            (b"res://icon.png", b"i"),
        ], version=(3, 2, 4))
        # "\\" separates folders on Windows only.
        backslash = "café/x\\xff.png" if WINDOWS else "café\\\\x\\xff.png"
        status, out, _ = self.text(self.write("Odd Pack.pck", odd))
        self.assertEqual(status, 0)
        self.assertEqual(out, (
            "pack: Odd Pack\nmetadata: none\nformat: 1\nengine: 3.2.4\n"
            "           2  a.png\\0\\0\n"
            "           1  " + backslash + "\n"
            + ("           0  res://packs/abcdefgh/line\\nbreak.png (refused: file path contains an "
               "unusable name: \"line\\nbreak.png\" holds the control character 0x0A, "
               "which Windows does not allow in names)\n" if WINDOWS else
               "           0  line\\nbreak.png\n") +
            "           1  res://../evil.png (refused: file path leads outside the destination folder)\n"
            "           1  icon.png\n"
            "5 entries, 5 bytes\n"))

    def test_total_of_huge_sizes(self):
        # Sizes a forged table gives: their sum is shown whole, past 2**64.
        top = (1 << 64) - 1
        data = build_pack([(b"res://packs/abcdefgh/a.png", b"a", {"size": top}),
                           (b"res://packs/abcdefgh/b.png", b"b", {"size": top}),
                           (b"res://packs/abcdefgh/c.png", b"c", {"size": 3})])
        pack = self.write("Huge.brimlow_pack", data)
        status, out, _ = self.text(pack)
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith("\n3 entries, %d bytes\n" % (2 * top + 3)), out)
        r = self.inspect("-json", pack)
        self.assertEqual(r.returncode, 0)
        doc = json.loads(r.stdout.decode("utf-8"))
        self.assertEqual((doc["count"], doc["size"]), (3, 2 * top + 3))

    def test_json(self):
        entries = [
            (b"res://packs/abcdefgh.json", META),
            (b"res://packs/abcdefgh/a.png\x00", b"aa", {"md5": md5(b"aa")}),
            (b"res://packs/abcdefgh/\xff\"q\".png", b"b"),
            (b"res://../evil.png", b"e"),
        ]
        offsets = entry_offsets(entries)
        pack = self.write("Stone.brimlow_pack", build_pack(entries))
        for flag in ["-json", "-j", "--json=true"]:
            with self.subTest(flag=flag):
                r = self.inspect(flag, pack)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                doc = json.loads(r.stdout.decode("utf-8"))
                if WINDOWS:
                    # '"' is not allowed in names on Windows: the unpacker refuses the entry.
                    refused = doc["entries"][2].pop("refused")
                    self.assertTrue(refused.startswith("file path contains an unusable name"), refused)
                    doc["entries"][2]["path"] = "\udcff\"q\".png"
                self.assertEqual(doc, {
                    "pack": "Stone", "format": 1, "engine": "3.1.0",
                    "metadata": {"storedPath": "res://packs/abcdefgh.json", "name": "Stone",
                                 "id": "abcdefgh", "version": "1.0", "author": "me"},
                    "entries": [
                        {"size": len(META), "offset": offsets[0], "md5": "0" * 32,
                         "storedPath": "res://packs/abcdefgh.json", "skipped": True},
                        {"size": 2, "offset": offsets[1], "md5": md5(b"aa").hex(),
                         "storedPath": "res://packs/abcdefgh/a.png\x00", "path": "a.png"},
                        {"size": 1, "offset": offsets[2], "md5": "0" * 32,
                         "storedPath": "res://packs/abcdefgh/\udcff\"q\".png",
                         "path": "\udcff\"q\".png"},
                        {"size": 1, "offset": offsets[3], "md5": "0" * 32,
                         "storedPath": "res://../evil.png",
                         "refused": "file path leads outside the destination folder"},
                    ],
                    "count": 4, "size": len(META) + 4, "cutShort": None,
                })
                # The escapes give back the stored bytes.
                self.assertEqual(doc["entries"][2]["storedPath"].encode("utf-8", "surrogateescape"),
                                 b"res://packs/abcdefgh/\xff\"q\".png")

    def test_listing_of_a_pack_cut_short(self):
        # A download that stopped: the listing says so and exits 1; one
        # byte short is cut, the whole pack is not.
        whole = build_pack(STONE)
        for name, data, cut in [("whole", whole, False), ("one byte short", whole[:-1], True),
                                ("inside the last entry", whole[:-5], True)]:
            with self.subTest(name):
                pack = self.write("Stone.brimlow_pack", data)
                status, out, err = self.text(pack)
                sentence = ("the pack ends at %d B but its table points to %d B: it is cut short "
                            "(an interrupted download?)\n" % (len(data), len(whole)))
                self.assertEqual((status, err), (1 if cut else 0, ""))
                self.assertTrue(out.endswith("3 entries, 134 bytes\n" + (sentence if cut else "")),
                                out)
                r = self.inspect("-json", pack)
                self.assertEqual(r.returncode, 1 if cut else 0)
                doc = json.loads(r.stdout.decode("utf-8"))
                self.assertEqual(doc["count"], 3)
                self.assertEqual(doc["cutShort"], {"packSize": len(data), "dataEnd": len(whole),
                                                   "entriesCutOff": 1} if cut else None)

    def test_check_forged_packs(self):
        meta = (b"res://packs/abcdefgh.json", META)
        a = (b"res://packs/abcdefgh/a.png", b"aaaa")
        b = (b"res://packs/abcdefgh/b.png", b"bb")
        c = (b"res://packs/abcdefgh/c.png", b"c")
        end = len(build_pack([meta, a, b]))

        def placed(a_at, b_at):
            """meta, a and b laid out as usual, the table placing a and b elsewhere."""
            return build_pack([meta, (a[0], a[1], {"offset": a_at}), (b[0], b[1], {"offset": b_at})])

        outside = [("ERRO", "file data lies outside the package")] * 2
        # Each entry cut off may be followed by up to 4,096 bytes of padding,
        # and the first may start up to 4,096 bytes past the end: one byte
        # more is no cut but a table that points elsewhere. (The entries,
        # the end of the data.)
        cuts = {"data past the end": (1, len(build_pack([meta, a])) + (1 << 40) - len(a[1])),
                "cut short": (3, len(build_pack([meta, a, b, c]))),
                "cut short, aligned": (2, len(build_pack([meta, a, b], align=2048))),
                "cut short in the padding, aligned": (2, len(build_pack([meta, a, b], align=2048))),
                "the first cut off 4,096 bytes past the end": (2, end + 4096 + 4 + 2),
                "the padding at its largest": (2, end - 2 + 4 + 4096 + 4096 + 2)}
        # name, entries (or whole pack bytes), problems found, on Windows if different
        cases = [
            ("the first cut off 4,096 bytes past the end", placed(end + 4096, end + 4096 + 4),
             [("ERRO", "pack is cut short")], None),
            ("the first cut off 4,097 bytes past the end", placed(end + 4097, end + 4097 + 4),
             outside, None),
            ("the padding at its largest", placed(end - 2, end - 2 + 4 + 4096 + 4096),
             [("ERRO", "pack is cut short")], None),
            ("the padding a byte larger", placed(end - 2, end - 2 + 4 + 4096 + 4097), outside, None),
            ("clean", [meta, a], [], None),
            ("clean with digests, padding and alignment",
             build_pack([(meta[0] + b"\x00\x00", META, {"md5": md5(META)}),
                         (a[0] + b"\x00\x00\x00", a[1], {"md5": md5(a[1])}),
                         (b"res://packs/abcdefgh/b.png", b"", {"md5": md5(b"")})], align=16),
             [("WARN", "metadata copy is unpacked as a file")], None),
            # The size of the last entry reaches past the end: as if cut.
            ("data past the end", [meta, (a[0], a[1], {"size": 1 << 40})],
             [("ERRO", "pack is cut short")], None),
            # A download that stopped in the data of the first of three
            # entries: said once, with the sizes and the entries cut off.
            ("cut short", build_pack([meta, a, b, c])[:entry_offsets([meta, a, b, c])[1] + 2],
             [("ERRO", "pack is cut short")], None),
            # Aligned to 2,048 bytes, the data of two entries cut off lie
            # apart by the padding: still one cut, inside the first of them
            # or inside the padding before it.
            ("cut short, aligned",
             build_pack([meta, a, b], align=2048)[:entry_offsets([meta, a, b], align=2048)[1] + 2],
             [("ERRO", "pack is cut short")], None),
            ("cut short in the padding, aligned",
             build_pack([meta, a, b], align=2048)[:entry_offsets([meta, a, b], align=2048)[1] - 1000],
             [("ERRO", "pack is cut short")], None),
            ("offset past the end", [meta, (a[0], a[1], {"offset": 1 << 62})],
             [("ERRO", "file data lies outside the package")], None),
            ("climbs out", [meta, a, (b"res://packs/abcdefgh/../../../evil.png", b"x")],
             [("ERRO", "entry can not be unpacked")], None),
            ("absolute", [meta, (b"/etc/evil.png", b"x")],
             [("ERRO", "entry can not be unpacked")], None),
            ("nul inside", [meta, (b"res://packs/abcdefgh/e\x00vil.png", b"x")],
             [("ERRO", "entry can not be unpacked")], None),
            # Linux writes the name as it is; Windows can not store it.
            ("not UTF-8", [meta, (b"res://packs/abcdefgh/\xe9t\xe9.png", b"x")],
             [("WARN", "file name is not UTF-8")], [("ERRO", "file name is not UTF-8")]),
            ("name over 255 bytes", [meta, (b"res://packs/abcdefgh/" + b"n" * 252 + b".png", b"x")],
             [("ERRO", "entry can not be unpacked")], None),
            ("path longer than any destination holds",
             [meta, (b"res://packs/abcdefgh/" + b"d" * 200 + b"/" + b"e" * 200 + b"/" + (b"f" * 250 + b"/") * 130 + b"x.png", b"x")],
             [("ERRO", "entry can not be unpacked")], None),
            # Two names whose 64-bit FNV-1a hashes are equal.
            ("same file, hashes collide", [meta, (b"res://packs/abcdefgh/BcWugYjVchJ", b"a"),
                                           (b"res://packs/abcdefgh/uAmGjGvd_lN", b"b"),
                                           (b"res://packs/abcdefgh/uAmGjGvd_lN", b"c")],
             [("ERRO", "two entries unpack to the same file")], None),
            ("file where a folder goes, hashes collide",
             [meta, (b"res://packs/abcdefgh/BcWugYjVchJ/y.png", b"a"),
              (b"res://packs/abcdefgh/uAmGjGvd_lN/x.png", b"b"),
              (b"res://packs/abcdefgh/uAmGjGvd_lN", b"c")],
             [("ERRO", "entry unpacks to a file where another needs a folder")], None),
            ("folder where a file goes, hashes collide",
             [meta, (b"res://packs/abcdefgh/BcWugYjVchJ", b"a"),
              (b"res://packs/abcdefgh/uAmGjGvd_lN", b"b"),
              (b"res://packs/abcdefgh/uAmGjGvd_lN/x.png", b"c")],
             [("ERRO", "entry unpacks to a file where another needs a folder")], None),
            ("same file twice", [meta, a, (b"res://packs/abcdefgh/x/../a.png", b"b")],
             [("ERRO", "two entries unpack to the same file")], None),
            ("file where a folder goes", [meta, (b"res://packs/abcdefgh/walls", b"f"),
                                          (b"res://packs/abcdefgh/walls/b.png", b"b")],
             [("ERRO", "entry unpacks to a file where another needs a folder")], None),
            ("folder where a file goes", [meta, (b"res://packs/abcdefgh/walls/b.png", b"b"),
                                          (b"res://packs/abcdefgh/walls", b"f")],
             [("ERRO", "entry unpacks to a file where another needs a folder")], None),
            ("letter case", [meta, a, (b"res://packs/abcdefgh/A.png", b"b")],
             [("WARN", "names differ only in letter case")],
             [("ERRO", "two entries unpack to the same file")]),
            ("letter case, two pairs", [meta, a, b, (b"res://packs/abcdefgh/A.png", b"c"),
                                        (b"res://packs/abcdefgh/B.png", b"d")],
             [("WARN", "names differ only in letter case")] * 2,
             [("ERRO", "two entries unpack to the same file")] * 2),
            ("letter case at the end of the letters", [meta, (b"res://packs/abcdefgh/zone.png", b"a"),
                                                       (b"res://packs/abcdefgh/Zone.png", b"b")],
             [("WARN", "names differ only in letter case")],
             [("ERRO", "two entries unpack to the same file")]),
            ("letter case of a folder", [meta, (b"res://packs/abcdefgh/Walls/a.png", b"a"),
                                         (b"res://packs/abcdefgh/walls/b.png", b"b")],
             [("WARN", "names differ only in letter case")], []),
            ("letter case beyond ASCII", [meta, ("res://packs/abcdefgh/\u00c9.png".encode(), b"a"),
                                          ("res://packs/abcdefgh/\u00e9.png".encode(), b"b")],
             [("WARN", "names differ only in letter case")],
             [("ERRO", "two entries unpack to the same file")]),
            ("letter case that changes the length", [meta, ("res://packs/abcdefgh/\u023f".encode(), b"a"),
                                                     ("res://packs/abcdefgh/\u2c7e/b.png".encode(), b"b")],
             [("WARN", "names differ only in letter case")],
             [("ERRO", "entry unpacks to a file where another needs a folder")]),
            ("letter case that changes the length, folders", [
                meta, ("res://packs/abcdefgh/\u2c7e/\u0250/a.png".encode(), b"a"),
                ("res://packs/abcdefgh/\u023f/\u2c6f/a.png".encode(), b"b")],
             [("WARN", "names differ only in letter case")],
             [("ERRO", "two entries unpack to the same file")]),
            ("dotless i and long s are other letters", [
                meta, ("res://packs/abcdefgh/\u0131\u017f.png".encode(), b"a"),
                (b"res://packs/abcdefgh/IS.png", b"b"), (b"res://packs/abcdefgh/is.png", b"c")],
             [("WARN", "names differ only in letter case")],
             [("ERRO", "two entries unpack to the same file")]),
            ("device name", [meta, (b"res://packs/abcdefgh/aux.png", b"x")],
             [("WARN", "name can not be unpacked on Windows")],
             [("ERRO", "entry can not be unpacked")]),
            ("trailing dot", [meta, (b"res://packs/abcdefgh/a.png.", b"x")],
             [("WARN", "name can not be unpacked on Windows")],
             [("ERRO", "entry can not be unpacked")]),
            ("backslash", [meta, (b"res://packs/abcdefgh/walls\\a.png", b"x")],
             [("WARN", "name holds a backslash, a folder separator on Windows")], []),
            ("overlapping data", [meta, a, b + ({"offset": HEADER_SIZE},)],
             [("WARN", "file data overlaps the file table")], None),
            ("three overlapping entries",
             [meta, (a[0], b"a" * 20), b + ({"offset": entry_offsets([meta, a, b])[1] + 2},),
              (b"res://packs/abcdefgh/c.png", b"cc", {"offset": entry_offsets([meta, a, b])[1] + 6})],
             [("WARN", "file data overlaps another entry")] * 2, None),
            ("offset 2^64-1 of an empty entry", [meta, (a[0], b"", {"offset": (1 << 64) - 1})],
             [("ERRO", "file data lies outside the package")], None),
            # brimlow-unpack skips the metadata copy without reading it.
            ("metadata copy outside the file", [(meta[0], META, {"offset": 1 << 40}), a],
             [("WARN", "file data lies outside the package")], None),
            ("overlapping entries",
             [meta, a, b + ({"offset": entry_offsets([meta, a, b])[1] + 2},)],
             [("WARN", "file data overlaps another entry")], None),
            ("outside the pack's folder", [meta, a, (b"res://icon.png", b"i"),
                                           (b"res://packs/other/x.png", b"x")],
             [("WARN", "file lies outside the pack's folder")] * 2, None),
            ("climbs out of the pack's folder", [meta, a, (b"res://packs/abcdefgh/../other/x.png", b"x")],
             [("WARN", "file lies outside the pack's folder")], None),
            ("no metadata copy", [a], [("WARN", "pack has no metadata copy")], None),
            ("metadata copy does not parse", [(meta[0], b"{nope"), a],
             [("WARN", "metadata copy does not parse")], None),
            ("metadata copy of another id", [(meta[0], META.replace(b"abcdefgh", b"zzzzzzzz")), a],
             [("WARN", "metadata copy id differs from the paths")], None),
            ("wrong digest", [meta, (a[0], a[1], {"md5": md5(b"other")})],
             [("ERRO", "md5 does not match the file data")], None),
        ]
        for name, entries, found, on_windows in cases:
            with self.subTest(name=name):
                data = entries if isinstance(entries, bytes) else build_pack(entries)
                want = on_windows if WINDOWS and on_windows is not None else found
                r = self.inspect("-check", self.write("Stone.brimlow_pack", data))
                out = r.stdout.decode("utf-8", "replace")
                self.assertEqual(problems(out), want, plain(out))
                self.assertEqual(r.returncode, 1 if any(lvl == "ERRO" for lvl, _ in want) else 0, out)
                self.assertEqual(r.stderr, b"")
                # Every line names the entry it is about.
                for line in plain(out).splitlines():
                    if "file will not load" in line:
                        continue
                    if "pack is cut short" in line:
                        size = len(data)
                        cut_off, data_end = cuts[name]
                        self.assertIn(" entriesCutOff=%d " % cut_off, line)
                        # Where the data of the last entry cut off ends.
                        self.assertIn(" dataEnd=%d " % data_end, line)
                        shown = "%d B" % size if size < 1024 else "%.1f KiB" % (size / 1024)
                        self.assertIn(" packageSize=%d " % size, line)
                        self.assertIn(' reason="the pack ends at %s but its table points to ' % shown,
                                      line)
                        self.assertIn(': it is cut short (an interrupted download?)"', line)
                    elif "pack has no metadata copy" not in line:
                        self.assertIn(" packedPath=", line)
                        self.assertIn(" FileNum=", line)

    def test_check_looks_inside_what_the_host_loads(self):
        png = example("props", "lantern.png")
        bad_crc = bytearray(png)
        bad_crc[20] ^= 1  # a byte of IHDR's width
        jpeg = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                b"\xff\xc0\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x11\x00"
                b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\x34\xff\xd9")
        meta = (b"res://packs/abcdefgh.json", META)
        # A WebP larger than one read of -check, of which only the head is read.
        big_webp = (b"RIFF" + struct.pack("<I", 200012) + b"WEBPVP8L" + struct.pack("<I", 200000)
                    + bytes(200000))
        # name, stored path below res://packs/abcdefgh/, data, the reason given ("" when it loads),
        # and optionally the entries stored before it (path, data)
        cases = [
            ("a real PNG", "a.png", png, ""),
            ("a JPEG", "a.jpg", jpeg, ""),
            ("a WebP", "a.webp", WEBP, ""),
            ("a definition file", "a.brimlow_wall", b'{"tiles": [1, 2]}', ""),
            ("a pack.json copy", "pack.json", META, ""),
            ("a renamed Photoshop file", "a.png", b"8BPS\x00\x01" + bytes(40),
             "not a PNG: starts with 8BPS (a Photoshop file)"),
            ("a PNG cut short", "a.png", png[:len(png) // 2],
             "PNG ends before the end of its image data"),
            ("a PNG with a bad CRC", "a.PNG", bytes(bad_crc), "PNG chunk IHDR has a bad CRC"),
            ("a JPEG without its end marker", "a.jpg", jpeg[:-2], "JPEG ends before its end marker"),
            ("a WebP with a RIFF size past its end", "a.webp", WEBP[:4] + b"\x20" + WEBP[5:],
             "WebP RIFF size 40 is more than the file's 28 bytes"),
            # A loader stops at the RIFF size.
            ("a WebP with bytes after its RIFF size", "a.webp", WEBP + b"\x00\x00", ""),
            ("an arithmetic-coded JPEG", "a.jpg", jpeg.replace(b"\xff\xc0", b"\xff\xc9"),
             "JPEG uses arithmetic coding (brimlow loads Huffman-coded JPEGs only)"),
            ("a JSON syntax error", "a.json", b'{\n  "a": 1\n  "b": 2\n}',
             "JSON error at line 3, column 3: expected ',' or '}'"),
            ("a tileset that is not JSON", "t.brimlow_tileset", b"tiles: 1, 2\n",
             "JSON error at line 1, column 1: invalid literal (true, false or null?)"),
            ("a pack.json copy without a version", "pack.json", b'{"name": "Stone", "id": "abcdefgh", "author": ""}',
             'pack.json has no "version" string'),
            ("a definition file right after a large WebP", "a.json", b'{"a": [1]}', "",
             [("big.webp", big_webp)]),
        ]
        for name, path, data, reason, *before in cases:
            with self.subTest(name=name):
                entries = [(b"res://packs/abcdefgh/" + p.encode(), d)
                           for p, d in (before[0] if before else [])]
                pack = build_pack([meta] + entries + [(b"res://packs/abcdefgh/" + path.encode(), data)])
                r = self.inspect("-check", self.write("Stone.brimlow_pack", pack))
                out = plain(r.stdout.decode("utf-8"))
                # A warning: brimlow-unpack writes these files all the same.
                self.assertEqual(r.returncode, 0, out)
                if not reason:
                    self.assertEqual(out, "")
                    continue
                self.assertEqual(problems(out, content=True), [CONTENT], out)
                self.assertIn(' packedPath="res://packs/abcdefgh/%s"' % path, out)
                self.assertIn(" reason=" + log_value(reason), out)
        # A file that loads as other than was written is a warning of its own.
        pack = build_pack([meta, (b"res://packs/abcdefgh/a.json", b'{"p": "C:\\maps\\a.png"}')])
        r = self.inspect("-check", self.write("Stone.brimlow_pack", pack))
        out = plain(r.stdout.decode("utf-8"))
        self.assertEqual(r.returncode, 0, out)
        self.assertEqual(problems(out, content=True), [("WARN", "file loads, but not as written")], out)
        self.assertIn(" reason=" + log_value(
            "JSON string at line 1, column 10 has \\m, which brimlow reads as m: write \\\\ for a "
            "backslash, or / between folders"), out)

    def test_check_of_a_pack_folder(self):
        # A new user's pack folder, a few bytes per mistake: what packing
        # would leave out, what would not load, names Windows cannot tell
        # apart or hold. Each: path, bytes, and the line it gives (level,
        # message, reason) or None.
        png = example("props", "lantern.png")
        pack_json = b'{"name": "Swamp Village", "id": "abcdefgh", "version": "1.0.0", "author": ""}'
        files = [
            ("pack.json", pack_json, None),
            ("props/lantern.png", png, None),
            ("notes.txt", b"todo", None),  # an Info line with -v
            ("props/a.jpeg", b"\xff\xd8\xff\xe0", ("WARN", "file is left out of the pack",
                                                   "brimlow-pack does not pack .jpeg files: rename it to .jpg")),
            ("b.gif", b"GIF89a", ("WARN", "file is left out of the pack",
                                  "brimlow-pack does not pack .gif files: save it as a PNG image (.png)")),
            ("props/sign.png", b"8BPS\x00\x01" + bytes(30),
             ("WARN", "file will not load", "not a PNG: starts with 8BPS (a Photoshop file)")),
            ("well.png", png[:len(png) // 2],
             ("WARN", "file will not load", "PNG ends before the end of its image data")),
            ("tiles/t.brimlow_tileset", b'{"tiles": [1, 2}',
             ("WARN", "file will not load", "JSON error at line 1, column 16: expected ',' or ']'")),
            ("walls/w.brimlow_wall", b'{"texture": "C:\\maps\\w.png"}',
             ("WARN", "file loads, but not as written",
              "JSON string at line 1, column 16 has \\m, which brimlow reads as m: write \\\\ for a "
              "backslash, or / between folders")),
            ("chest.png", png, None),
            ("CHEST.PNG", png, ("WARN", "resource paths differ only in letter case, Windows keeps one file", None)),
            ("\u0414\u043e\u043c\u0430/\u0434\u043e\u043c.png", png, None),
        ]
        if not WINDOWS:
            files.append(("aux.png", png, ("WARN", "name can not be used on Windows", None)))
        for rel, data, _ in files:
            self.write(os.path.join("Swamp Village", *rel.split("/")), data)
        r = self.inspect("-check", "Swamp Village")
        out = plain(r.stdout.decode("utf-8"))
        want = sorted((lvl, msg) for _, _, line in files if line for lvl, msg, _ in [line])
        self.assertEqual(sorted(problems(out, content=True)), want, out)
        self.assertEqual((r.returncode, r.stderr), (0, b""), out)
        for rel, _, line in files:
            if line is None:
                continue
            mine = [l for l in out.splitlines() if rel.split("/")[-1] in l and line[1] in l]
            self.assertEqual(len(mine), 1, (rel, out))
            if line[2]:
                self.assertIn(" reason=" + log_value(line[2]), mine[0])
        # -v names every file left out.
        out = plain(self.inspect("-v", "-check", "Swamp Village").stdout.decode("utf-8"))
        self.assertTrue(any("file is left out of the pack" in l and "notes.txt" in l
                            for l in out.splitlines()), out)
        last = out.splitlines()[-1]
        self.assertTrue(last.startswith("INFO[0000] check complete"), out)
        self.assertRegex(last, r" errors=0 .* warnings=[1-9]")

        # What packing refuses is an Error line, and the status is 1: a
        # pack.json without the members the packer writes, a file that is no
        # folder.
        self.write(os.path.join("Swamp Village", "pack.json"), b'{"name": "Swamp Village"}')
        r = self.inspect("-check", "Swamp Village")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(("ERRO", "invalid pack.json"), problems(r.stdout.decode("utf-8")))
        self.assertNotIn("FATA", [p[0] for p in problems(r.stdout.decode("utf-8"))])
        # One the packer takes but brimlow does not load: a warning.
        self.write(os.path.join("Swamp Village", "pack.json"),
                   b'{"name": "Swamp Village", "id": "abcdefgh", "version": "1.0.0"}')
        r = self.inspect("-check", "Swamp Village")
        self.assertIn(b'reason="pack.json has no \\"author\\" string"', plain(r.stdout))
        # A folder packs alright: nothing to say.
        folder = os.path.join(SOURCE_DIR, "examples")
        r = self.inspect("-check", folder)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))

    @needs("PACK")
    def test_check_of_a_pack_folder_whose_name_windows_cannot_use(self):
        # -check FOLDER says what packing says of the pack name: a Warn line
        # on Linux, where packing warns too, an Error line on Windows, where
        # packing refuses it.
        for name in ["con", "x.", "Nul.txt", "P ", "lpt9.png", "a?b"]:
            with self.subTest(name=name):
                folder = self.path("in-%d" % len(os.listdir(self.tmp)))
                self.write(os.path.join(folder, "pack.json"),
                           json.dumps({"name": name, "id": "abcdefgh", "version": "1",
                                       "author": ""}).encode())
                checked = self.inspect("-check", folder)
                packed = run(PACK, [folder, self.path("out")], cwd=self.tmp)
                want = ("ERRO", "invalid pack name") if WINDOWS else (
                    "WARN", "name can not be used on Windows")
                self.assertEqual(problems(checked.stdout.decode("utf-8")), [want], checked.stdout)
                self.assertEqual(checked.returncode, packed.returncode, packed.stdout)
                self.assertEqual(checked.returncode, 1 if WINDOWS else 0)
                if not WINDOWS:
                    self.assertIn(want[1], plain(packed.stdout.decode("utf-8")))
                    self.assertIn(" packJSONPath=" + log_value(native(os.path.join(folder, "pack.json"))),
                                  plain(checked.stdout.decode("utf-8")))

    @needs("PACK")
    @unittest.skipUnless(FAKE_SIZE_LIB and NATIVE_POSIX, "needs the preloaded size fault (Linux)")
    def test_check_of_a_pack_folder_reads_as_the_packer_reads(self):
        # A file whose size the system gives otherwise than it reads (0
        # bytes in /proc, 4096 in /sys) fails packing: -check FOLDER says
        # so in the packer's words, with status 1. The WebP's look stops at
        # its header: the bytes around its listed end are read apart.
        webp = bytearray(WEBP + bytes(100000 - len(WEBP)))
        webp[4:8] = (len(webp) - 8).to_bytes(4, "little")
        cases = [  # file, its bytes, the size the system gives, the length seen (None: any)
            ("a.json", b'{"a": 1}', 8, None),
            ("a.json", b'{"a": 1}', 0, 8),
            ("a.json", b'{"a": 1}', 7, 8),
            ("a.json", b'{"a": 1}', 9, 8),
            ("a.json", b'{"a": 1}', 4096, 8),
            ("b.webp", bytes(webp), len(webp), None),
            ("b.webp", bytes(webp), len(webp) - 1, len(webp)),
            ("b.webp", bytes(webp), len(webp) + 1, None),
            ("b.webp", bytes(webp), 0, None),
        ]
        for n, (name, data, size, seen) in enumerate(cases):
            with self.subTest(name=name, size=size):
                folder = self.path("in-%d" % n)
                self.write(os.path.join(folder, "pack.json"),
                           b'{"name": "Stone", "id": "abcdefgh", "version": "1", "author": ""}')
                self.write(os.path.join(folder, name), data)
                env = dict(os.environ, LD_PRELOAD=FAKE_SIZE_LIB, BRIMLOW_FAKE_SIZE_NAME=name,
                           BRIMLOW_FAKE_SIZE=str(size))
                env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
                checked = subprocess.run([INSPECT, "-check", folder], capture_output=True, env=env,
                                         timeout=60)
                packed = subprocess.run([PACK, folder, self.path("out-%d" % n)], capture_output=True,
                                        env=env, timeout=60)
                out = plain(checked.stdout.decode("utf-8"))
                self.assertEqual(checked.returncode, packed.returncode, (out, packed.stdout))
                if size == len(data):
                    self.assertEqual(problems(out), [], out)
                    continue
                self.assertEqual(checked.returncode, 1, out)
                self.assertIn((b'error="write of wrong size" expectedWriteSize=%d ' % size),
                              plain(packed.stdout))
                lines = [line for line in out.splitlines() if line.startswith("ERRO")]
                self.assertEqual(len(lines), 1, out)
                self.assertTrue(lines[0].startswith("ERRO[0000] failed to write file "), out)
                self.assertIn(' error="write of wrong size" expectedWriteSize=%d ' % size, lines[0])
                if seen is not None:
                    self.assertIn(" writeSize=%d" % seen, lines[0])
                self.assertIn(" filePath=" + log_value(native(os.path.join(folder, name))), lines[0])

    def test_check_names_the_entries(self):
        data = build_pack([(b"res://packs/abcdefgh.json", META),
                           (b"res://packs/abcdefgh/a b.dat", b"a"),
                           (b"res://packs/abcdefgh/a b.dat", b"b", {"md5": md5(b"c")})])
        for flag in ["-check", "-c"]:
            r = self.inspect(flag, "-v", self.write("Stone.brimlow_pack", data))
            lines = plain(r.stdout.decode("utf-8")).splitlines()
            self.assertEqual(r.returncode, 1)
            dup = [line for line in lines if "two entries unpack to the same file" in line]
            self.assertEqual(len(dup), 1, lines)
            self.assertIn(' packedPath="res://packs/abcdefgh/a b.dat"', dup[0])
            self.assertIn(" FileNum=3 ", dup[0])
            self.assertIn(" otherFileNum=2 ", dup[0])
            digest = [line for line in lines if "md5 does not match" in line]
            self.assertEqual(len(digest), 1, lines)
            self.assertIn(" actualMd5=" + md5(b"b").hex(), digest[0])
            self.assertIn(" md5=" + md5(b"c").hex(), digest[0])
            self.assertTrue(lines[-1].startswith("INFO[0000] check complete"), lines)
            self.assertIn(" errors=2 ", lines[-1])
            self.assertIn(" warnings=0", lines[-1])

    def test_pack_file_name_that_cannot_be_a_folder(self):
        pack = self.write(os.path.join("in", "..brimlow_pack"), build_pack(STONE))
        r = self.inspect("-c", pack)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(problems(r.stdout.decode()), [("ERRO", "pack file name can not be unpacked")])
        # A name only Windows refuses (it would lose its dot there).
        r = self.inspect("-c", self.write(os.path.join("in", "x..brimlow_pack"), build_pack(STONE)))
        self.assertEqual(problems(r.stdout.decode()),
                         [("ERRO", "pack file name can not be unpacked")] if WINDOWS else
                         [("WARN", "pack file name can not be unpacked on Windows")])
        self.assertEqual(r.returncode, 1 if WINDOWS else 0)
        status, out, _ = self.text(pack)
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith("pack: . (refused: invalid pack name)\n"), out)
        self.assertIn("\n          62  pack.json\n", out)

    def test_unreadable_inputs(self):
        missing = self.path("missing.brimlow_pack")
        r = self.inspect(missing)
        out = plain(r.stdout.decode())
        self.assertEqual(r.returncode, 1)
        self.assertTrue(out.startswith("FATA[0000] could not open file for reading."), out)
        self.assertIn(" path=" + log_value(native(missing)), out)

        folder = self.path("folder.brimlow_pack")
        os.mkdir(folder)
        cut = build_pack(STONE)[:HEADER_SIZE + 40]
        for name, data, error in [
            ("folder", None, None),
            ("junk.brimlow_pack", b"not a pack", "\"not a valid package\""),
            ("cut.brimlow_pack", cut, None),
            ("version 2", build_pack(STONE, fmt=2),
             "\"unsupported pack format version\""),
        ]:
            for flag in ["-c", "-j"]:
                with self.subTest(name=name, flag=flag):
                    path = folder if data is None else self.write(name, data)
                    r = self.inspect(flag, path)
                    out = plain(r.stdout.decode())
                    self.assertEqual(r.returncode, 1, out)
                    last = out.rstrip("\n").split("\n")[-1]
                    # With -check a folder is read as a pack folder.
                    message = ("failed to read pack folder" if flag == "-c" else "could not open file"
                               ) if data is None else "failed to read package"
                    self.assertTrue(last.startswith("FATA[0000] " + message), out)
                    if error:
                        self.assertIn(" error=" + error, last)
                    if data is not None:
                        self.assertIn("ERRO[0000] ", out)

    @needs("PACK")
    def test_packs_of_brimlow_pack_list_and_check_clean(self):
        src = {
            "pack.json": b'{"name":"Mossy Ruins","id":"mR7qLx2a","version":"2.1","author":"A & B"}',
            "walls/a.png": example("walls", "mossy_stone.png"),
            "walls/deep/b.brimlow_wall": b'{"wall": [1, 2]}',
            "tiles/t.brimlow_tileset": b"{}",
            "\u00dcber/\u00e9t\u00e9.webp": WEBP,
        }
        for name, data in src.items():
            self.write(os.path.join("Mossy Ruins", name), data)
        packed = run(PACK, [self.path("Mossy Ruins"), self.path("out")])
        self.assertEqual(packed.returncode, 0, packed.stdout)
        pack = self.path("out", "Mossy Ruins.brimlow_pack")

        r = self.inspect("-j", pack)
        self.assertEqual(r.returncode, 0, r.stdout)
        doc = json.loads(r.stdout.decode("utf-8"))
        self.assertEqual(doc["metadata"]["name"], "Mossy Ruins")
        self.assertEqual(doc["metadata"]["author"], "A & B")
        listed = {e["path"]: e["size"] for e in doc["entries"] if "path" in e}
        self.assertEqual(listed, {k: len(v) for k, v in src.items()})
        self.assertEqual(sum(1 for e in doc["entries"] if e.get("skipped")), 1)
        self.assertEqual(doc["size"], sum(len(v) for v in src.values()) + len(src["pack.json"]))

        r = self.inspect("-c", pack)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))

    def test_writes_nothing(self):
        pack = self.write(os.path.join("in", "Stone.brimlow_pack"), build_pack(STONE))
        os.chmod(pack, 0o444)
        before = sorted(os.walk(self.tmp))
        stat = os.stat(pack)
        for args in [[pack], ["-j", pack], ["-c", "-vv", pack]]:
            r = self.inspect(*args)
            self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(sorted(os.walk(self.tmp)), before)
        self.assertEqual(os.stat(pack).st_mtime_ns, stat.st_mtime_ns)
        self.assertEqual(read(pack), build_pack(STONE))


if __name__ == "__main__":
    unittest.main()
