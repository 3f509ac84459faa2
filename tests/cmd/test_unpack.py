"""End-to-end tests of brimlow-unpack: usage, extraction, guards, hostile packs."""

import os
import random
import re
import shutil
import stat
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import HEADER_SIZE, build_pack, embed, entry_offsets  # noqa: E402
from proglib import (ANY, FAIL_SEEK_LIB, INSPECT, NATIVE_POSIX, PACK, UNPACK, WINDOWS,  # noqa: E402
                     ProgramTestCase, command, log_value, native, needs, plain, read, run)

DESCRIPTION = (
    "Desc:\n"
    "\tExtracts the contesnts of a .brimlow_pack file\n"
    "Usage:\n"
    "\tbrimlow-unpack [args] <.brimlow_pack file> <dest folder>\n"
    "Arguments:\n"
)
OPTIONS = (
    "  -O\talias of -overwrite\n"
    "  -R\talias of -riptex\n"
    "  -debug\n"
    "    \toutput Debug level log messages?\n"
    "  -info\n"
    "    \toutput Info level log messages?\n"
    "  -overwrite\n"
    "    \toverwrite output files at dest\n"
    "  -riptex\n"
    "    \tconvert .tex files int he package to normal image formats (probably never needed)\n"
    "  -v\talias of -info\n"
    "  -vv\n"
    "    \talias of -debug\n"
)

PNG = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR-pixels" + b"IEND\xae\x42\x60\x82"
# Smaller images that follow the first one in a texture with mipmaps.
PNG_MIP = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR-mip" + b"IEND\xae\x42\x60\x82"
JPG = b"\xff\xd8\xff\xe0\x00\x10JFIF-pixels"  # up to its end marker FF D9
JPG_MIP = b"\xff\xd8\xff\xe0\x00\x10JFIF-mip\xff\xd9"


def log_line_re(level, message, fields):
    """One whole log line without its colours; the elapsed seconds and field
    values given as patterns are left open."""
    pattern = "^" + re.escape(level + "[") + r"\d{4}" + re.escape("] " + message.ljust(44) + " ")
    for key in sorted(fields):
        value = fields[key]
        pattern += re.escape(" %s=" % key)
        pattern += value.pattern if isinstance(value, re.Pattern) else re.escape(log_value(value))
    return pattern + "$"


def files_below(root):
    """Relative path -> bytes of every file below root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            found[os.path.relpath(full, root).replace(os.sep, "/")] = read(full)
    return found


STONE = [
    (b"res://packs/abcdefgh.json", b'{"name":"Stone","id":"abcdefgh"}'),
    (b"res://packs/abcdefgh/pack.json", b'{"name":"Stone","id":"abcdefgh"}'),
    (b"res://packs/abcdefgh/walls/a.png", b"0123456789"),
]


@needs("UNPACK")
class UnpackTest(ProgramTestCase):
    def run_unpack(self, *args, cwd=None):
        return run(UNPACK, args, cwd=cwd, text=True)

    def assert_fatal(self, result, message, error=None):
        out = plain(result.stdout)
        self.assertEqual(result.returncode, 1, out)
        last = out.rstrip("\n").split("\n")[-1]
        self.assertTrue(last.startswith("FATA[0000] " + message), out)
        if error is not None:
            self.assertIn(" error=" + error, last)
        return out

    def test_usage(self):
        cases = [
            ([], "Error: Must provide a pack file\n" + DESCRIPTION, OPTIONS),
            (["x.brimlow_pack"], "Error: Must provide a output folder\n" + DESCRIPTION, OPTIONS),
            (["-h"], DESCRIPTION, OPTIONS),
            (["-help", "a", "b"], DESCRIPTION, OPTIONS),
            (["-nope", "a", "b"], DESCRIPTION, "flag provided but not defined: -nope\n" + OPTIONS),
        ]
        for args, stdout, stderr in cases:
            with self.subTest(args=args):
                r = self.run_unpack(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, stdout)
                self.assertEqual(r.stderr, stderr)

    @needs("PACK")
    def test_round_trip_with_packer(self):
        rng = random.Random(7)
        src = {
            "pack.json": b'{"name":"Stone","id":"abcdefgh","version":"1","author":"me"}',
            "walls/a.png": bytes(rng.randrange(256) for _ in range(5000)),
            "walls/b.brimlow_wall": b"wall\x00data",
            "tiles/deep/t.brimlow_tileset": b"",
            "tiles/big.webp": rng.randbytes(3 * 1024 * 1024 + 11),
            "tags.brimlow_tags": b"[]",
            "Sub Dir/x.jpg": b"\xff\xd8\xff\xe0jpeg\xff\xd9",
        }
        for name, data in src.items():
            self.write(os.path.join("Stone", name), data)
        packed = run(PACK, [self.path("Stone"), self.path("packs")], text=True)
        self.assertEqual(packed.returncode, 0, packed.stdout)

        r = self.run_unpack("-v", self.path("packs", "Stone.brimlow_pack"), self.path("out"))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(files_below(self.path("out")), {"Stone/" + k: v for k, v in src.items()})
        self.assertIn("INFO[0000] unpacking complete", plain(r.stdout).rstrip("\n").split("\n")[-1])

    @needs("PACK", "INSPECT")
    def test_pack_name_ending_in_the_start_of_its_folder(self):
        # "Backpacks" + "/packs/pack/" holds "packs/pack" twice; the level
        # dropped is the one after the pack name.
        for pack_id in ["p", "pa", "pac", "pack", "packs"]:
            with self.subTest(pack_id=pack_id):
                src = {"pack.json": b'{"name":"Backpacks","id":"%s"}' % pack_id.encode(),
                       "walls/a.png": b"png", "packs/b.png": b"b"}
                for name, data in src.items():
                    self.write(os.path.join(pack_id, "Backpacks", name), data)
                packed = run(PACK, [self.path(pack_id, "Backpacks"), self.path(pack_id, "packs")], text=True)
                self.assertEqual(packed.returncode, 0, packed.stdout)
                pack = self.path(pack_id, "packs", "Backpacks.brimlow_pack")
                checked = run(INSPECT, ["-check", pack], text=True)
                self.assertEqual(checked.returncode, 0, checked.stdout)
                r = self.run_unpack(pack, self.path(pack_id, "out"))
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(files_below(self.path(pack_id, "out")),
                                 {"Backpacks/" + k: v for k, v in src.items()})

    def test_pack_and_self_contained_exe(self):
        pack = build_pack(STONE)
        prefix = b"MZ\x90\x00" + bytes(range(256)) * 4
        exe = build_pack(STONE, base=len(prefix))
        cases = [
            ("Stone.brimlow_pack", pack, "Stone"),
            ("a.b.brimlow_pack", pack, "a.b"),
            ("game.exe", embed(prefix, exe), "game"),
            ("noext", pack, "noext"),
        ]
        for name, data, folder in cases:
            with self.subTest(name=name):
                r = self.run_unpack(self.write(name, data), self.path("out", name))
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(r.stdout, "")  # nothing at the default level
                self.assertEqual(
                    files_below(self.path("out", name)),
                    {folder + "/pack.json": STONE[1][1], folder + "/walls/a.png": STONE[2][1]},
                )

    def test_riptex_and_alias(self):
        tex = b"GDST" + bytes(8) + PNG + b"trailer"
        # Textures with mipmaps: the first image is cut out.
        png_mips = b"GDST" + bytes(8) + PNG + PNG_MIP + PNG_MIP
        jpg_mips = b"GDST" + bytes(8) + JPG + b"\xff\xd9" + JPG_MIP + JPG_MIP
        # Larger than what is read ahead or looked at in one piece.
        big_png = PNG[:-8] + bytes(range(7, 250)) * 2000 + PNG[-8:]
        big = b"GDST" + bytes(8) + big_png + b"trailer"
        data = build_pack([(b"res://packs/abcdefgh/t.tex", tex), (b"res://packs/abcdefgh/u.tex\x00\x00", tex),
                           (b"res://packs/abcdefgh/v.tex", png_mips), (b"res://packs/abcdefgh/w.tex", jpg_mips),
                           (b"res://packs/abcdefgh/x.tex", big), (b"res://packs/abcdefgh/y.tex", tex)])
        pack = self.write("Stone.brimlow_pack", data)
        for flag in ["-riptex", "-R", "--riptex=true"]:
            with self.subTest(flag=flag):
                r = self.run_unpack(flag, pack, self.path("out", flag))
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(files_below(self.path("out", flag)),
                                 {"Stone/t.png": PNG, "Stone/u.tex": tex, "Stone/v.png": PNG, "Stone/w.jpg": JPG,
                                  "Stone/x.png": big_png, "Stone/y.png": PNG})
        r = self.run_unpack(pack, self.path("plain"))
        self.assertEqual(files_below(self.path("plain")),
                         {"Stone/t.tex": tex, "Stone/u.tex": tex, "Stone/v.tex": png_mips, "Stone/w.tex": jpg_mips,
                          "Stone/x.tex": big, "Stone/y.tex": tex})

    def test_log_levels(self):
        pack = self.write("Stone.brimlow_pack", build_pack(STONE))
        # -v is shown by test_log_lines.
        for args, debug in [(["-debug"], True), (["-vv"], True), (["-info"], False)]:
            with self.subTest(args=args):
                r = self.run_unpack("-O", *args, pack, self.path("out"))
                self.assertEqual(r.returncode, 0, r.stdout)
                out = plain(r.stdout)
                self.assertIn("INFO[0000] unpacking complete", out)
                self.assertEqual("DEBU[0000] " in out, debug, out)

    def test_existing_files_and_destinations(self):
        pack = self.write("Stone.brimlow_pack", build_pack(STONE))
        out = self.path("out")
        self.assertEqual(self.run_unpack(pack, out).returncode, 0)

        again = self.run_unpack(pack, out)
        text = self.assert_fatal(again, "failed to extract package", "\"file exists\"")
        self.assertIn("ERRO[0000] file already exists at destination and Overwrite not enabled", text)

        for flag in ["-O", "-overwrite"]:
            with self.subTest(flag=flag):
                r = self.run_unpack(flag, pack, out)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertIn("WARN[0000] overwriting file", plain(r.stdout))
                self.assertEqual(len(files_below(out)), 2)

        # An option after the positional arguments is not an option.
        late = self.run_unpack(pack, out, "-O")
        self.assert_fatal(late, "failed to extract package", "\"file exists\"")

        blocker = self.write("blocker", b"x")
        r = self.run_unpack(pack, blocker)
        self.assert_fatal(r, "failed to extract package", "\"out folder already exists as a file\"")

    @unittest.skipUnless(NATIVE_POSIX, "permission bits")
    def test_permission_bits_follow_the_creation_mask(self):
        pack = self.write("Stone.brimlow_pack", build_pack(STONE + [(b"res://packs/abcdefgh/walls/deep/b.png", b"b")]))
        out = self.path("out")
        folders = [out, os.path.join(out, "Stone"), os.path.join(out, "Stone", "walls"),
                   os.path.join(out, "Stone", "walls", "deep")]
        files = [os.path.join(out, "Stone", "pack.json"), os.path.join(out, "Stone", "walls", "a.png"),
                 os.path.join(out, "Stone", "walls", "deep", "b.png")]
        old_umask = os.umask(0o022)
        try:
            # New files and folders, then files replaced with -overwrite.
            for args in [(pack, out), ("-O", pack, out)]:
                with self.subTest(args=args):
                    r = self.run_unpack(*args)
                    self.assertEqual(r.returncode, 0, r.stdout)
                    modes = {p: oct(stat.S_IMODE(os.stat(p).st_mode)) for p in folders + files}
                    self.assertEqual(modes, dict([(p, "0o755") for p in folders] + [(p, "0o644") for p in files]))
        finally:
            os.umask(old_umask)

    def test_log_lines(self):
        pack = self.write("Stone.brimlow_pack", build_pack(STONE))
        offsets = entry_offsets(STONE)
        out = self.path("out")
        scope = {"filename": "Stone.brimlow_pack", "outPath": native(out)}

        def entry(i):
            return dict(scope, packedPath=STONE[i][0].decode(), offset=str(offsets[i]))

        def writing(i, name):
            return log_line_re("INFO", "writing file", dict(entry(i), unpackedFile=native(os.path.join(out, "Stone", name))))

        table = [log_line_re("INFO", "File [%d/3]" % (i + 1), dict(scope, info="{%s %d %d %s  0}" % (
            STONE[i][0].decode(), offsets[i], len(STONE[i][1]), "0" * 32))) for i in range(3)]
        complete = log_line_re("INFO", "unpacking complete", scope)
        runs = [
            (["-v", pack, out], 0,
             table + [writing(1, "pack.json"), writing(2, os.path.join("walls", "a.png")), complete]),
            (["-v", "-O", pack, out], 0,
             table + [writing(1, "pack.json"), log_line_re("WARN", "overwriting file", entry(1)),
                      writing(2, os.path.join("walls", "a.png")), log_line_re("WARN", "overwriting file", entry(2)),
                      complete]),
            ([pack, out], 1,
             [log_line_re("ERRO", "file already exists at destination and Overwrite not enabled",
                          dict(entry(1), error="file exists")),
              log_line_re("FATA", "failed to extract package", dict(scope, error="file exists"))]),
        ]
        for args, status, want in runs:
            with self.subTest(args=args):
                r = self.run_unpack(*args)
                self.assertEqual(r.returncode, status, r.stdout)
                lines = plain(r.stdout).splitlines()
                self.assertEqual(len(lines), len(want), lines)
                for line, pattern in zip(lines, want):
                    self.assertRegex(line, pattern)

        # A file where an entry's folder should be.
        out = self.path("blocked")
        scope["outPath"] = native(out)
        self.write(os.path.join("blocked", "Stone", "walls"), b"in the way")
        r = self.run_unpack(pack, out)
        self.assertEqual(r.returncode, 1, r.stdout)
        lines = plain(r.stdout).splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], log_line_re("ERRO", "can not make target directory", dict(
            entry(2), error=ANY, unpackedFile=native(os.path.join(out, "Stone", "walls")))))
        self.assertRegex(lines[1], log_line_re("FATA", "failed to extract package", dict(scope, error=ANY)))

    @unittest.skipUnless(FAIL_SEEK_LIB and NATIVE_POSIX, "needs the preloaded seek fault (Linux)")
    def test_failed_seek_writes_nothing_from_the_wrong_place(self):
        entries = [STONE[0], (b"res://packs/abcdefgh/a.png", b"aaaa"),
                   (b"res://packs/abcdefgh/b.png", b"bb"), (b"res://packs/abcdefgh/c.png", b"c")]
        # Data 256 KiB apart leaves gaps wider than what is read ahead, so
        # every entry is sought.
        pack = self.write("Stone.brimlow_pack", build_pack(entries, align=256 << 10))
        offsets = entry_offsets(entries, align=256 << 10)
        out = self.path("out")
        env = dict(os.environ, LD_PRELOAD=FAIL_SEEK_LIB, BRIMLOW_FAIL_SEEK_TO=str(offsets[2]))
        # A sanitized build wants its runtime first; the fault does without.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        r = subprocess.run([UNPACK, pack, out], capture_output=True, text=True, env=env,
                           timeout=60)
        scope = {"filename": "Stone.brimlow_pack", "outPath": out}
        lines = plain(r.stdout).splitlines()
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], log_line_re("ERRO", "can not seek to offset for file data", dict(
            scope, packedPath=entries[2][0].decode(), offset=str(offsets[2]), error=ANY)))
        self.assertIn("input/output error", lines[0])
        self.assertRegex(lines[1], log_line_re("FATA", "failed to extract package",
                                               dict(scope, error=ANY)))
        self.assertEqual(files_below(out), {"Stone/a.png": b"aaaa"})

    def test_unreadable_inputs(self):
        missing = self.path("missing.brimlow_pack")
        r = self.run_unpack(missing, self.path("out"))
        text = self.assert_fatal(r, "could not open file for reading.")
        self.assertIn(" path=" + log_value(native(missing)), text)
        self.assertNotIn("filename=", text)
        self.assertNotIn("outPath=", text)

        # Every line of each refusal: a file too short for the magic is
        # refused right there, without looking for a trailer.
        cases = [("empty.brimlow_pack", b"", "read error", {"error": "EOF"}),
                 ("short.brimlow_pack", b"GD", "wrong number of bytes read",
                  {"expectedBytes": "4", "readBytes": "2"}),
                 ("junk.brimlow_pack", b"not a pack at all", "Failed to read GDPC self-contained exe Magic",
                  {"expectedMagic": "[71 68 80 67]", "magic": "[32 97 108 108]"})]
        for name, data, message, fields in cases:
            with self.subTest(name=name):
                out = self.path("out")
                scope = {"filename": name, "outPath": native(out)}
                r = self.run_unpack(self.write(name, data), out)
                self.assertEqual(r.returncode, 1, r.stdout)
                lines = plain(r.stdout).splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertRegex(lines[0], log_line_re("ERRO", message, dict(scope, **fields)))
                self.assertRegex(lines[1], log_line_re("FATA", "failed to extract package",
                                                       dict(scope, error="not a valid package")))
        self.assertFalse(os.path.exists(self.path("out")))

    @unittest.skipUnless(NATIVE_POSIX, "needs a removable working folder")
    def test_unresolvable_destination(self):
        gone = self.path("gone")
        os.mkdir(gone)
        script = 'cd "$1" && rmdir "$1" && shift && exec "$@"'
        cmd = ["sh", "-c", script, "sh", gone] + command(UNPACK, ["p.brimlow_pack", "out"])
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
        out = plain(r.stdout)
        self.assertEqual(r.returncode, 1, out)
        lines = out.rstrip("\n").split("\n")
        self.assertTrue(lines[0].startswith("could not get absolute path for packfile "), out)
        self.assertTrue(lines[-1].startswith("FATA[0000] could not get absolute path for dest folder"), out)
        self.assertIn(" error=", lines[-1])

    def test_hostile_packs(self):
        good = (b"res://packs/abcdefgh/a.png", b"aaaa")
        prefix = b"MZ" + bytes(100)
        trailer_too_big = embed(prefix, build_pack([good], base=len(prefix)))
        trailer_too_big = trailer_too_big[:-12] + struct.pack("<q", 1 << 40) + b"GDPC"
        base = build_pack([good])

        def patched(data, at, fmt, value):
            return data[:at] + struct.pack(fmt, value) + data[at + struct.calcsize(fmt):]

        cases = [
            ("climbs out", build_pack([good, (b"res://../../evil.png", b"x")]),
             "file path leads outside the destination folder"),
            ("absolute", build_pack([good, (self.path("evil.png").encode(), b"x")]),
             "file path leads outside the destination folder"),
            ("nul inside", build_pack([good, (b"res://packs/abcdefgh/e\x00vil.png", b"x")]),
             "file path contains a NUL byte"),
            ("offset past end", build_pack([good + ({"offset": len(base) + 10},)]),
             "file data lies outside the package"),
            ("size past end", build_pack([good + ({"size": 1 << 62},)]), "file data lies outside the package"),
            ("negative length", patched(base, HEADER_SIZE, "<i", -5), "negative file path length"),
            ("huge length", patched(base, HEADER_SIZE, "<i", 0x7FFFFFFF),
             "file path length exceeds the package size"),
            ("huge file count", build_pack([good], count=0xFFFFFFFF), None),
            ("trailer too big", trailer_too_big, "not a valid package"),
            ("version 2", build_pack([good], fmt=2), "unsupported pack format version"),
        ]
        if WINDOWS:
            # Names that reach a device, a drive or a file stream, or lose
            # their end, instead of naming a file below the destination.
            cases += [(name, build_pack([good, (path, b"x")]), error) for name, path, error in [
                ("device file", b"res://packs/abcdefgh/walls/CON.png", "reserved device name"),
                ("device folder", b"res://packs/abcdefgh/aux/x.png", "reserved device name"),
                ("device file lower case", b"res://packs/abcdefgh/lpt1", "reserved device name"),
                ("stream", b"res://packs/abcdefgh/a.png:evil", "drive or stream"),
                ("drive", b"res://C:evil.png", "drive or stream"),
                ("drive letter of Z", b"Z:\\evil.png", "drive or stream"),
                ("trailing dot", b"res://packs/abcdefgh/a.png.", "ends in a dot or blank"),
                ("backslashes climb out", b"res://..\\..\\evil.png", "outside the destination"),
            ]]
        for name, data, error in cases:
            with self.subTest(name=name):
                dest = self.path("dest", name)
                r = self.run_unpack(self.write("Stone.brimlow_pack", data), dest)
                text = self.assert_fatal(r, "failed to extract package")
                if error is not None:
                    self.assertIn(error, text.rstrip("\n").split("\n")[-1])
                self.assertIn("ERRO[0000] ", text)
                outside = [p for p in files_below(self.tmp) if not re.match(r"dest/[^/]+/Stone/", p)]
                self.assertEqual(outside, ["Stone.brimlow_pack"])

    @unittest.skipUnless(WINDOWS, "Windows names")
    def test_entry_names_windows_can_not_use(self):
        # Every entry name Windows can not create is refused before anything
        # is written, so that no pack is unpacked in part; the Error line
        # names it and the character or rule. Names are refused as files
        # and as folders.
        good = (b"res://packs/abcdefgh/a.png", b"aaaa")
        forbidden = "which Windows does not allow in names"
        cases = [(c, 'holds "%s", %s' % (c, forbidden)) for c in '<>"|?*']
        cases += [("\x01", "holds the control character 0x01, " + forbidden),
                  ("\t", "holds the control character 0x09, " + forbidden),
                  ("\x1f", "holds the control character 0x1F, " + forbidden)]
        names = [("x%sy.png" % c, why) for c, why in cases]
        names += [("CON", "is a reserved device name on Windows"),
                  ("nul.png", "is a reserved device name on Windows"),
                  ("Com1.brimlow_wall", "is a reserved device name on Windows"),
                  ("LPT9", "is a reserved device name on Windows"),
                  ("a.png.", "ends in a dot or blank, which Windows drops"),
                  ("a.png ", "ends in a dot or blank, which Windows drops")]
        for name, why in names:
            for as_folder in (False, True):
                with self.subTest(name=name, folder=as_folder):
                    stored = "res://packs/abcdefgh/walls/" + name + ("/b.png" if as_folder else "")
                    dest = self.path("dest")
                    shutil.rmtree(dest, ignore_errors=True)
                    data = build_pack([good, (stored.encode(), b"x")])
                    r = self.run_unpack(self.write("Stone.brimlow_pack", data), dest)
                    out = self.assert_fatal(r, "failed to extract package")
                    error = "file path contains an unusable name: \"%s\" %s" % (name, why)
                    self.assertIn(" error=" + log_value(error), out)
                    self.assertFalse(os.path.exists(dest))

    @unittest.skipUnless(WINDOWS, "names that are not UTF-8 exist elsewhere")
    def test_entry_name_that_is_not_utf8(self):
        good = (b"res://packs/abcdefgh/a.png", b"aaaa")
        for stored in (b"res://packs/abcdefgh/\xff\xfe.png", b"res://packs/abcdefgh/\xc3/b.png"):
            with self.subTest(stored=stored):
                dest = self.path("dest")
                shutil.rmtree(dest, ignore_errors=True)
                data = build_pack([good, (stored, b"x")])
                r = self.run_unpack(self.write("Stone.brimlow_pack", data), dest)
                out = self.assert_fatal(r, "failed to extract package")
                self.assertIn("ERRO[0000] ", out)
                self.assertEqual(files_below(dest), {"Stone/a.png": b"aaaa"})

    def test_entries_that_differ_only_in_letter_case(self):
        # Windows holds one file for names equal in its letter case: such a
        # pack is refused before anything is written, also with -overwrite,
        # which would keep only one of the two. Elsewhere both are written,
        # and names that fold alike only in a folder go into one folder.
        scope = {"filename": "Stone.brimlow_pack"}
        first = "res://packs/abcdefgh/d\u00e9cor/\u00c9.png"
        second = "res://packs/abcdefgh/d\u00e9cor/\u00e9.png"
        clash = [STONE[1], (first.encode(), b"upper"), (b"res://packs/abcdefgh/b.png", b"b"),
                 (second.encode(), b"lower")]
        folders = [STONE[1], (b"res://packs/abcdefgh/Walls/a.png", b"a"),
                   (b"res://packs/abcdefgh/walls/b.png", b"b")]
        reason = "two entries differ only in letter case; Windows can hold only one of them"
        for entries, options in ((clash, []), (clash, ["-overwrite"]), (folders, [])):
            with self.subTest(entries=entries[1][0], options=options):
                dest = self.path("dest")
                shutil.rmtree(dest, ignore_errors=True)
                pack = self.write("Stone.brimlow_pack", build_pack(entries))
                r = self.run_unpack(*options, pack, dest)
                if WINDOWS and entries is clash:
                    lines = plain(r.stdout).splitlines()
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertEqual(len(lines), 2, lines)
                    self.assertRegex(lines[0], log_line_re("ERRO", "can not extract package", dict(
                        scope, outPath=native(dest), packedPath=second, otherPackedPath=first,
                        error=reason)))
                    self.assertRegex(lines[1], log_line_re("FATA", "failed to extract package", dict(
                        scope, outPath=native(dest), error=reason)))
                    self.assertFalse(os.path.exists(dest))
                    continue
                self.assertEqual(r.returncode, 0, r.stdout)
                # The folder of both is spelled as the first had it on Windows.
                want = sorted(("Stone/" + e[0].decode()[len("res://packs/abcdefgh/"):]).casefold()
                              for e in entries)
                self.assertEqual(sorted(p.casefold() for p in files_below(dest)), want)
                self.assertEqual(sorted(files_below(dest).values()), sorted(e[1] for e in entries))

    @unittest.skipUnless(WINDOWS, "places Windows holds once")
    def test_entries_windows_can_not_all_write(self):
        # Entries that land on one file, or on a file where another needs a
        # folder, once Windows reads the names, and names Windows refuses:
        # the pack is refused before anything is written, also with
        # -overwrite, rather than unpacked up to the entry that fails.
        scope = {"filename": "Stone.brimlow_pack"}
        p = "res://packs/abcdefgh/"
        cases = [  # the later entry, the earlier one, the reason
            (p + "A.PNG/b.png", p + "a.png", "one entry unpacks to a file where another needs a folder"),
            (p + "a.png", p + "A.PNG/b.png", "one entry unpacks to a file where another needs a folder"),
            (p + "walls/x/deep.png", p + "Walls/X", "one entry unpacks to a file where another needs a folder"),
            (p + "a/b.png", p + "a\\b.png",
             "two entries unpack to the same file; Windows can hold only one of them"),
            (p + "x.png.", None, "file path contains an unusable name: \"x.png.\" ends in a dot or blank, "
                                 "which Windows drops"),
            (p + "DIR./y.png", None, "file path contains an unusable name: \"DIR.\" ends in a dot or blank, "
                                     "which Windows drops"),
        ]
        for later, earlier, reason in cases:
            for options in ([], ["-overwrite"]):
                with self.subTest(later=later, earlier=earlier, options=options):
                    entries = [STONE[1], (p.encode() + b"first.png", b"first")]
                    if earlier is not None:
                        entries.append((earlier.encode(), b"earlier"))
                    entries.append((later.encode(), b"later"))
                    dest = self.path("dest")
                    shutil.rmtree(dest, ignore_errors=True)
                    pack = self.write("Stone.brimlow_pack", build_pack(entries))
                    r = self.run_unpack(*options, pack, dest)
                    lines = plain(r.stdout).splitlines()
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertEqual(len(lines), 2, lines)
                    if earlier is None:
                        self.assertRegex(lines[0], log_line_re("ERRO", "refusing to extract file", dict(
                            scope, outPath=native(dest), packedPath=later, offset=ANY, error=reason)))
                    else:
                        self.assertRegex(lines[0], log_line_re("ERRO", "can not extract package", dict(
                            scope, outPath=native(dest), packedPath=later, otherPackedPath=earlier,
                            error=reason)))
                    self.assertRegex(lines[1], log_line_re("FATA", "failed to extract package", dict(
                        scope, outPath=native(dest), error=reason)))
                    self.assertFalse(os.path.exists(dest))

    def test_odd_pack_file_names(self):
        data = build_pack(STONE)
        # file name, refused (the pack name "x." would lose its dot on Windows)
        cases = [(".brimlow_pack", True), ("..brimlow_pack", True), ("...brimlow_pack", True),
                 ("x..brimlow_pack", WINDOWS)]
        for name, refused in cases:
            with self.subTest(name=name):
                dest = self.path("dest", name)
                r = self.run_unpack(self.write(os.path.join("in", name), data), dest)
                if not refused:
                    self.assertEqual(r.returncode, 0, r.stdout)
                    self.assertEqual(os.listdir(dest), [name[:-len(".brimlow_pack")]])
                    continue
                self.assert_fatal(r, "failed to extract package", "\"invalid pack name\"")
                self.assertFalse(os.path.exists(dest))

    @needs("PACK")
    def test_names_outside_ascii_round_trip(self):
        # Folder, file and pack names outside ASCII (and outside any ANSI
        # code page) reach the file system intact, and the pack name does not
        # change the layout: unpacking under any name gives a folder that
        # packs again.
        meta = '{"name":"Café Walls ☃","id":"abcdefgh"}'.encode()
        src = {"pack.json": meta, "walls/été.png": b"summer", "Ünï/ß 雪.brimlow_wall": b"snow"}
        for name, data in src.items():
            self.write(os.path.join("Café Walls", name), data)
        packed = run(PACK, ["-v", self.path("Café Walls"), self.path("sortie é")], text=True)
        self.assertEqual(packed.returncode, 0, packed.stdout)
        self.assertIn(log_value(native(self.path("Café Walls", "walls", "été.png"))), packed.stdout)
        pack = self.path("sortie é", "Café Walls ☃.brimlow_pack")
        self.assertIn("res://packs/abcdefgh/Ünï/ß 雪.brimlow_wall".encode(), read(pack))

        r = self.run_unpack("-v", pack, self.path("x"))
        self.assertEqual(r.returncode, 0, r.stdout)
        base = "Café Walls ☃"
        self.assertEqual(files_below(self.path("x")), {base + "/" + k: v for k, v in src.items()})
        self.assertIn(log_value(native(self.path("x", base, "Ünï", "ß 雪.brimlow_wall"))), r.stdout)

        data = read(pack)
        # Also a name whose first character is no ASCII letter.
        for saved_as in ["Dungeon Kit (1)", "Grüne Wände", "Tür & Tor", "Stone", "Été Ruins",
                         "(old) Stone"]:
            with self.subTest(saved_as=saved_as):
                renamed = self.write(os.path.join("saved", saved_as + ".brimlow_pack"), data)
                dest = self.path("y", saved_as)
                r = self.run_unpack(renamed, dest)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(files_below(dest), {saved_as + "/" + k: v for k, v in src.items()})
                again = run(PACK, [os.path.join(dest, saved_as), self.path("again", saved_as)], text=True)
                self.assertEqual(again.returncode, 0, again.stdout)

    @unittest.skipUnless(WINDOWS and PACK, "Windows path spellings")
    def test_windows_path_spellings(self):
        # Backslashes and slashes both separate, in relative and absolute
        # arguments; resource paths inside the pack always use "/".
        self.write(os.path.join("in", "pack.json"), STONE[1][1])
        self.write(os.path.join("in", "walls", "deep", "a.png"), b"a")
        packed = run(PACK, [".\\in\\", "out/sub\\"], cwd=self.tmp, text=True)
        self.assertEqual(packed.returncode, 0, packed.stdout)
        self.assertIn(b"res://packs/abcdefgh/walls/deep/a.png",
                      read(self.path("out", "sub", "Stone.brimlow_pack")))
        dest = native(self.path("x")).replace("\\", "/", 2)
        r = self.run_unpack("out\\sub/Stone.brimlow_pack", dest, cwd=self.tmp)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(files_below(self.path("x")),
                         {"Stone/pack.json": STONE[1][1], "Stone/walls/deep/a.png": b"a"})

    @unittest.skipUnless(WINDOWS and PACK, "Windows path spellings")
    def test_windows_destinations_read_as_windows_reads_them(self):
        # A typed destination means what it means to every Windows program:
        # trailing dots and blanks of its last element go. A device name
        # ("CON", also inside the path) or an element ending in a dot or
        # blank that would remain is refused before anything is made.
        self.write(os.path.join("in", "pack.json"), STONE[1][1])
        self.write(os.path.join("in", "a.png"), b"a")
        for typed in ("dest.", "dest ", "dest. ."):
            with self.subTest(typed=typed):
                shutil.rmtree(self.path("dest"), ignore_errors=True)
                shutil.rmtree(self.path("out"), ignore_errors=True)
                packed = run(PACK, ["in", "out" + typed[4:]], cwd=self.tmp, text=True)
                self.assertEqual(packed.returncode, 0, packed.stdout)
                r = self.run_unpack("out\\Stone.brimlow_pack", typed, cwd=self.tmp)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["dest", "in", "out"])
                self.assertEqual(files_below(self.path("dest")),
                                 {"Stone/pack.json": STONE[1][1], "Stone/a.png": b"a"})
        device = '"%s" is a reserved device name on Windows'
        refused = [("CON", "\\\\.\\CON", device % "CON"),
                   ("nul", "\\\\.\\nul", device % "nul"),
                   ("x\\nul\\y", None, device % "nul"),
                   ("x \\y", None, '"x " ends in a dot or blank, which Windows drops')]
        # The long form takes every element literally: the same names are
        # refused there too, not made as folders no other program can open.
        long = "\\\\?\\" + native(self.path("x"))
        refused += [(long + "\\nul", long + "\\nul", device % "nul"),
                    (long + "\\g.\\y", long + "\\g.\\y",
                     '"g." ends in a dot or blank, which Windows drops')]
        for typed, full, why in refused:
            with self.subTest(typed=typed):
                full = full or native(self.path(typed.replace("\\", "/")))
                error = log_value("mkdir %s: %s" % (full, why))
                r = self.run_unpack("out\\Stone.brimlow_pack", typed, cwd=self.tmp)
                out = self.assert_fatal(r, "failed to extract package", error)
                self.assertTrue([line for line in out.split("\n") if line.startswith(
                    "ERRO[0000] can not make target directory") and " error=" + error in line], out)
                r = run(PACK, ["in", typed], cwd=self.tmp, text=True)
                out = self.assert_fatal(r, "packing failure")
                self.assertIn("ERRO[0000] can't get absolute path of destination folder", out)
                self.assertIn(" error=" + error, out)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["dest", "in", "out"])


if __name__ == "__main__":
    unittest.main()
