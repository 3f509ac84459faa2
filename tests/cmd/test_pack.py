"""End-to-end tests of the brimlow-pack program."""

import itertools
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import packlib  # noqa: E402
from proglib import (ANY, NATIVE_POSIX, NO_FILE_TYPES_LIB, PACK, RUNNER, SOURCE_DIR,  # noqa: E402
                     UNPACK, WINDOWS, ProgramTestCase, log_value, native, needs, read, run,
                     write)

ESC = "\x1b"
ID_RE = re.compile(r"^[a-zA-Z0-9]{8}$")

DESCRIPTION = (
    "Desc:\n"
    "\tPacks the contents of a directory to a .brimlow_pack file, there must be a valid"
    " pack.json in the direcotry\n"
    "Usage:\n"
    "\tbrimlow-pack [args] <input folder> <dest folder>\n"
    "\n"
    "\tBy default this program requires a pack.json to exist, it must either be created by"
    " brimlow or this program.\n"
    "\n"
    "\tTo create the pack.json use the -name (-N), -author (-A), and -version (-V) to set"
    " it's fields.\n"
    "\ta new pack ID will be generated every time these options are passed.\n"
    "\n"
    "\tif a pack.json already exists this will fail unless you pass -editpack (-E).\n"
    "\tall values of the existing pack.json will be overwrites, including the author if it"
    " is left blank.\n"
    "\n"
    "\tIf you only wish to generate the pack.json and not package the folder pass pass the"
    " -genpack (-G) flag.\n"
    "\t<dest folder> becomes optional and will be ignored in this case\n"
    "\n"
    "\t- if a package name, author, or version are specified; then package name and version"
    " can not be blank\n"
    "\t- passing in the name, author, and version will *ALWAYS* generate a new ID\n"
    "\t- by default the pack.json will not be over writted, pass -E | -editpack to do so\n"
    "\t- by default the pack in the dest folder will not be over written, pass -O |"
    " -overwrite to do so\n"
    "\n"
    "Arguments:\n"
)

OPTIONS = (
    "  -A string\n    \talias of -author\n"
    "  -E\talias of -editpack\n"
    "  -G\talias of -genpack\n"
    "  -N string\n    \talias of -name\n"
    "  -O\talias of -overwrite\n"
    "  -V string\n    \talias of -version\n"
    "  -author string\n    \tpack the package with the given author\n"
    "  -debug\n    \toutput Debug level log messages?\n"
    "  -editpack\n    \toverwrite the pack.json with the passed values\n"
    "  -genpack\n    \twrite the pack.json and exit\n"
    "  -info\n    \toutput Info level log messages?\n"
    "  -name string\n    \tpack the package with the given name\n"
    "  -overwrite\n    \toverwrite output files at dest\n"
    "  -v\talias of -info\n"
    "  -version string\n    \tpack the package with the given version\n"
    "  -vv\n    \talias of -debug\n"
)

BLANK_FATAL = ("if a package name, author, or version are specified, or genpack is set;"
               " then package name and version can not be blank ")

COLORS = {"FATA": 31, "ERRO": 31, "WARN": 33, "INFO": 36, "DEBU": 37}

# Every character the split of a single quoted argument trims as white
# space, and characters it keeps although some white-space lists hold them.
BLANKS = (" \t\n\v\f\r\u0085\u00a0\u1680" + "".join(chr(c) for c in range(0x2000, 0x200b))
          + "\u2028\u2029\u202f\u205f\u3000")
NOT_BLANKS = "\u180e\u200b\u2060\ufeff"
FORBIDDEN = "which Windows does not allow in names"
# Names Windows can not use, and the reason the programs give.
WINDOWS_NAMES = [("Forest?", 'holds "?", ' + FORBIDDEN),
                 ("a<b", 'holds "<", ' + FORBIDDEN),
                 ("a>b", 'holds ">", ' + FORBIDDEN),
                 ('say "hi"', 'holds """, ' + FORBIDDEN),
                 ("a|b", 'holds "|", ' + FORBIDDEN),
                 ("a*", 'holds "*", ' + FORBIDDEN),
                 ("tab\there", "holds the control character 0x09, " + FORBIDDEN),
                 ("Walls: Part 1", 'holds ":", which Windows takes for a drive or stream name'),
                 ("CON", "is a reserved device name on Windows"),
                 ("aux", "is a reserved device name on Windows"),
                 ("Lpt1", "is a reserved device name on Windows"),
                 ("Trees.", "ends in a dot or blank, which Windows drops"),
                 ("Trees ", "ends in a dot or blank, which Windows drops")]
# Entry names: the name (a file gets ".png" after it), the reason, and
# whether it is a folder's name.
ENTRY_NAMES = [("what?", 'holds "?", ' + FORBIDDEN, False),
               ("a<b", 'holds "<", ' + FORBIDDEN, False),
               ("a>b", 'holds ">", ' + FORBIDDEN, True),
               ('q"', 'holds """, ' + FORBIDDEN, False),
               ("p|", 'holds "|", ' + FORBIDDEN, False),
               ("star*", 'holds "*", ' + FORBIDDEN, False),
               ("c\tl", "holds the control character 0x09, " + FORBIDDEN, False),
               ("a:b", 'holds ":", which Windows takes for a drive or stream name', False),
               ("Walls: Part 1", 'holds ":", which Windows takes for a drive or stream name', True),
               ("aux", "is a reserved device name on Windows", False),
               ("CON", "is a reserved device name on Windows", True),
               ("trail.", "ends in a dot or blank, which Windows drops", True),
               ("blank ", "ends in a dot or blank, which Windows drops", True)]


def json_text(s):
    """The text of a pack.json string value (without its quotes)."""
    return json.dumps(s)[1:-1]


def pack_json(name, pack_id, version="1.0.0", author=""):
    """pack.json as the program writes it (values without characters that
    need escaping)."""
    return ('{\n  "name": "%s",\n  "id": "%s",\n  "version": "%s",\n  "author": "%s"\n}'
            % (name, pack_id, version, author)).encode()


def log_line_re(level, message, fields):
    """A regular expression for one whole log line; only the elapsed seconds,
    and field values given as patterns (such as ANY), are left open."""
    c = COLORS[level]
    text = "%s[%dm%s%s[0m[" % (ESC, c, level, ESC)
    tail = "] " + message.ljust(44) + " "
    pattern = "^" + re.escape(text) + r"\d{4}" + re.escape(tail)
    for key in sorted(fields):
        value = fields[key]
        pattern += re.escape(" %s[%dm%s%s[0m=" % (ESC, c, key, ESC))
        pattern += value.pattern if isinstance(value, re.Pattern) else re.escape(log_value(value))
    return pattern + "$"


def tree(root):
    """Every file and folder below root with its bytes (None for folders)."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for d in dirnames:
            out[os.path.relpath(os.path.join(dirpath, d), root)] = None
        for f in filenames:
            p = os.path.join(dirpath, f)
            out[os.path.relpath(p, root)] = None if os.path.islink(p) else read(p)
    return out


@needs("PACK")
class PackTestCase(ProgramTestCase):
    def run_pack(self, *args, cwd=None):
        return run(PACK, args, cwd=cwd or self.tmp)

    def make_folder(self, name="Stone", pack_id="abcdefgh", files=None):
        """A pack folder "in" with a pack.json and the given files."""
        folder = self.path("in")
        write(os.path.join(folder, "pack.json"), pack_json(name, pack_id))
        for rel, data in (files or {}).items():
            write(os.path.join(folder, rel), data)
        return folder

    def assertFails(self, proc, *messages):
        out = proc.stdout.decode(errors="replace")
        self.assertEqual(proc.returncode, 1, out)
        for m in messages:
            self.assertIn(m, out)
        last = out.rstrip("\n").split("\n")[-1]
        self.assertTrue(last.startswith(ESC + "[31mFATA" + ESC + "[0m["), last)


class UsageTest(PackTestCase):
    def test_usage_and_argument_errors(self):
        cases = [
            # args, stdout before the description, stderr before the option list
            ([], "Error: Must provide a pack folder\n", ""),
            (["-h"], "", ""),
            (["--help", "in", "out"], "", ""),
            (["-bogus", "in", "out"], "", "flag provided but not defined: -bogus\n"),
            (["-O", "-zz=1", "in", "out"], "", "flag provided but not defined: -zz\n"),
            (["in"], "Error: Must provide a output folder\n", ""),
            (["-N", "x", "-V", "1", "in"], "Error: Must provide a output folder\n", ""),
        ]
        for args, out_head, err_head in cases:
            with self.subTest(args=args):
                proc = self.run_pack(*args)
                self.assertEqual(proc.returncode, 2)
                self.assertEqual(proc.stdout.decode(), out_head + DESCRIPTION)
                self.assertEqual(proc.stderr.decode(), err_head + OPTIONS)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_malformed_boolean_prints_the_parser_message_first(self):
        proc = self.run_pack("-overwrite=maybe", "in", "out")
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(proc.stdout.decode(), DESCRIPTION)
        err = proc.stderr.decode()
        self.assertTrue(err.endswith(OPTIONS))
        self.assertIn("maybe", err[:-len(OPTIONS)])


class GenpackTest(PackTestCase):
    def test_writes_pack_json_and_stops(self):
        cases = [
            # args, expected author member, Info line shown
            (["-G", "-N", "Stone", "-V", "1"], "", False),
            (["-genpack", "-name=Stone", "-version=1", "-A", "A&B <x>", "-v"],
             "A\\u0026B \\u003cx\\u003e", True),
            (["--G", "--N", "Stone", "--V", "1", "--vv"], "", True),
        ]
        for args, author, info in cases:
            with self.subTest(args=args):
                folder = self.path("gen")
                shutil.rmtree(folder, True)
                os.makedirs(folder)
                old_umask = os.umask(0o022)
                try:
                    proc = self.run_pack(*args, folder)
                finally:
                    os.umask(old_umask)
                self.assertEqual(proc.returncode, 0, proc.stdout)
                text = read(os.path.join(folder, "pack.json"))
                pack_id = re.search(rb'"id": "([^"]*)"', text).group(1).decode()
                self.assertRegex(pack_id, ID_RE)
                self.assertEqual(text, pack_json("Stone", pack_id, "1", author))
                self.assertEqual(os.listdir(folder), ["pack.json"])
                if NATIVE_POSIX:
                    mode = stat.S_IMODE(os.stat(os.path.join(folder, "pack.json")).st_mode)
                    self.assertEqual(mode, 0o644)
                out = proc.stdout.decode()
                self.assertEqual("pack.json created" in out, info, out)
                if not info:
                    self.assertEqual(out, "")

    def test_blank_name_or_version_touches_nothing(self):
        folder = self.make_folder()
        before = tree(self.tmp)
        for args in (["-N", "x"], ["-V", "1"], ["-A", "me"], ["-G", "-N", "x"], ["-E", "-G"]):
            with self.subTest(args=args):
                proc = self.run_pack(*args, folder, self.path("out"))
                # The message ends in a blank: two blanks before the first field.
                self.assertFails(proc, BLANK_FATAL + "  " + ESC + "[31moutPackagePath")
                self.assertEqual(tree(self.tmp), before)

    def test_existing_pack_json_needs_editpack(self):
        folder = self.make_folder(files={"a.png": b"0123456789"})
        proc = self.run_pack("-G", "-N", "New", "-V", "2", folder)
        self.assertFails(proc, "a pack.json already exists", "could not build Packer")
        self.assertEqual(read(os.path.join(folder, "pack.json")), pack_json("Stone", "abcdefgh"))

        # -editpack replaces it with a new id and the pack uses that id.
        # The hidden copy of an earlier run that was killed stays as it is.
        write(os.path.join(folder, ".pack.json.0.old"), b"left by a killed run")
        proc = self.run_pack("-E", "-N", "New", "-V", "2", "-v", folder, self.path("out"))
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertIn("Overwriting pack.json", proc.stdout.decode())
        self.assertEqual(read(os.path.join(folder, ".pack.json.0.old")), b"left by a killed run")
        self.assertEqual(sorted(os.listdir(folder)), [".pack.json.0.old", "a.png", "pack.json"])
        text = read(os.path.join(folder, "pack.json"))
        new_id = re.search(rb'"id": "([^"]*)"', text).group(1).decode()
        self.assertEqual(text, pack_json("New", new_id, "2"))
        _, entries = packlib.parse_pack(read(self.path("out", "New.brimlow_pack")))
        self.assertEqual([e.path.decode() for e in entries], [
            "res://packs/%s.json" % new_id,
            "res://packs/%s/a.png" % new_id,
            "res://packs/%s/pack.json" % new_id,
        ])


    def test_failed_run_puts_the_replaced_pack_json_back(self):
        # -editpack replaces pack.json, then the run fails: the old file,
        # whose id the maps refer to, comes back byte for byte.
        old = b'{"name": "Stone", "id": "abcdefgh", "extra": [1, 2],\r\n "version": ""}\n'
        cases = [
            # name, setup() -> messages in order (level, message)
            ("pack file present", lambda: write(self.path("out", "New.brimlow_pack"), b"keep"),
             [("WARN", "Overwriting pack.json"),
              ("ERRO", "package file already exists at destination and Overwrite not enabled"),
              ("FATA", "packing failure")]),
            ("destination is a file", lambda: write(self.path("out"), b"keep"),
             [("WARN", "Overwriting pack.json"), ("ERRO", "can't use destination folder"),
              ("FATA", "packing failure")]),
        ]
        if not WINDOWS:
            cases.append((
                "two files under one resource path",
                lambda: (write(self.path("in", "a\\b.png"), b"1"),
                         write(self.path("in", "a", "b.png"), b"2")),
                [("WARN", "Overwriting pack.json"), ("WARN", "name can not be used on Windows"),
                 ("ERRO", "two files have the same resource path"),
                 ("FATA", "could not build file list")]))
        def plain(path):
            write(path, old)

        def large(path):  # more than pack.json may hold, kept all the same
            write(path, old + b" " * (17 << 20))

        def link(path):  # stays a link
            write(self.path("elsewhere.json"), old)
            os.symlink(os.path.join("..", "elsewhere.json"), path)

        kinds = [plain, large] + ([link] if NATIVE_POSIX else [])
        for (name, setup, messages), kind in itertools.product(cases, kinds):
            with self.subTest(name, pack_json=kind.__name__):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                folder = self.make_folder(files={"a.png": b"0123456789"})
                os.remove(os.path.join(folder, "pack.json"))
                kind(os.path.join(folder, "pack.json"))
                setup()
                before = tree(self.tmp)
                proc = self.run_pack("-E", "-N", "New", "-V", "2", folder, self.path("out"))
                self.assertFails(proc)
                lines = proc.stdout.decode().splitlines()
                self.assertEqual([line[5:9] for line in lines], [m[0] for m in messages], lines)
                for line, (_, message) in zip(lines, messages):
                    self.assertIn("] " + message + " ", line)
                self.assertEqual(tree(self.tmp), before)

        # Without a failure the new pack.json stays, and the old one kept
        # aside goes.
        for args in (["-G"], []):
            for kind in kinds:
                with self.subTest(args=args, pack_json=kind.__name__):
                    shutil.rmtree(self.tmp)
                    os.makedirs(self.tmp)
                    folder = self.make_folder(files={"a.png": b"0123456789"})
                    os.remove(os.path.join(folder, "pack.json"))
                    kind(os.path.join(folder, "pack.json"))
                    proc = self.run_pack(*args, "-E", "-N", "New", "-V", "2", folder,
                                         self.path("out"))
                    self.assertEqual(proc.returncode, 0, proc.stdout)
                    self.assertIn(b'"name": "New"', read(os.path.join(folder, "pack.json")))
                    self.assertEqual(sorted(os.listdir(folder)), ["a.png", "pack.json"])

    def test_pack_names_packing_refuses_write_nothing(self):
        # The pack name check of packing, made before pack.json is written.
        cases = [("Ruins/Part 2", "holds a path separator"), ("..", "is not a file name"),
                 ("a\\b", "holds a path separator")]
        if not WINDOWS:  # there it would be handed over as a drive path
            cases.append(("/abs", "holds a path separator"))
        if WINDOWS:
            cases += [(n, r) for n, r in WINDOWS_NAMES if "\t" not in n]
        for name, reason in cases:
            for args in (["-G"], ["-E"]):
                with self.subTest(name=name, args=args):
                    shutil.rmtree(self.tmp)
                    os.makedirs(self.tmp)
                    if args == ["-G"]:
                        folder = self.path("in")
                        os.makedirs(folder)
                        rest = [folder]
                        out = self.tmp
                    else:
                        folder = self.make_folder(files={"a.png": b"x"})
                        out = self.path("out")
                        rest = [folder, out]
                    before = tree(self.tmp)
                    proc = self.run_pack(*args, "-N", name, "-V", "1", *rest)
                    # No pack.json holds the name yet: the option is what to change.
                    error = ('pack name can not be used as a file name: "%s" %s; choose another'
                             ' -name' % (name, reason))
                    scope = {"path": native(folder), "outPackagePath": native(out)}
                    lines = proc.stdout.decode().splitlines()
                    self.assertEqual(proc.returncode, 1, lines)
                    self.assertEqual(len(lines), 2, lines)
                    self.assertRegex(lines[0], log_line_re(
                        "ERRO", "invalid pack name", dict(scope, name=name, error=error)))
                    self.assertRegex(lines[1], log_line_re("FATA", "packing failure", scope))
                    self.assertEqual(tree(self.tmp), before)


class PackOutputTest(PackTestCase):
    def test_pack_bytes(self):
        meta = pack_json("Stone", "abcdefgh")
        folder = self.make_folder(files={
            "Walls/Stone.PNG": b"\x89PNG fake stone",
            "notes.txt": b"left out",
            "b.brimlow_tags": b"{\"tags\": []}",
            "empty.webp": b"",
            "noext": b"left out",
            "deep/er/x.BRIMLOW_WALL": b"wall",
        })
        proc = self.run_pack(folder, self.path("a", "b", "out"))
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertEqual(proc.stdout, b"")
        expected = packlib.build_pack([
            (b"res://packs/abcdefgh.json", meta),
            (b"res://packs/abcdefgh/Walls/Stone.PNG", b"\x89PNG fake stone"),
            (b"res://packs/abcdefgh/b.brimlow_tags", b"{\"tags\": []}"),
            (b"res://packs/abcdefgh/deep/er/x.BRIMLOW_WALL", b"wall"),
            (b"res://packs/abcdefgh/empty.webp", b""),
            (b"res://packs/abcdefgh/pack.json", meta),
        ])
        self.assertEqual(read(self.path("a", "b", "out", "Stone.brimlow_pack")), expected)
        self.assertEqual(os.listdir(self.path("a", "b", "out")), ["Stone.brimlow_pack"])

    def test_single_argument_with_a_double_quote_is_split(self):
        folder = self.make_folder(files={"a.png": b"x"})
        out = self.path("out dir")
        # Split at the first double quote; each part loses its surrounding
        # quotes, then its surrounding white space.
        folder, out_arg = native(folder), native(out)
        cases = [
            ('%s" %s' % (folder, out_arg), out),
            ('%s""\t%s\u00a0"' % (folder, out_arg), out),
            # Every blank on both sides of both parts.
            ('%s%s%s"%s%s%s' % (BLANKS, folder, BLANKS, BLANKS, out_arg, BLANKS), out),
            # Characters that are not blanks stay part of the name.
            ('%s" %s%s ' % (folder, out_arg, NOT_BLANKS), out + NOT_BLANKS),
        ]
        for arg, made in cases:
            with self.subTest(arg=arg):
                proc = self.run_pack(arg)
                self.assertEqual(proc.returncode, 0, proc.stdout)
                self.assertEqual(sorted(os.listdir(self.tmp)), sorted(["in", os.path.basename(made)]))
                self.assertEqual(os.listdir(made), ["Stone.brimlow_pack"])
                shutil.rmtree(made)

    def test_relative_folders_and_extra_arguments(self):
        self.make_folder(files={"a.png": b"x"})
        # The trailing -O is a positional argument and is ignored.
        proc = self.run_pack("in", "out", "-O")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        first = read(self.path("out", "Stone.brimlow_pack"))
        write(self.path("in", "a.png"), b"changed")
        proc = self.run_pack("in", "out", "-O")
        self.assertFails(proc, "package file already exists at destination and Overwrite not"
                         " enabled", 'error\x1b[0m="file exists"', "packing failure")
        self.assertEqual(read(self.path("out", "Stone.brimlow_pack")), first)

        proc = self.run_pack("-O", "-v", "in", "out")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertIn("overwriting file", proc.stdout.decode())
        _, entries = packlib.parse_pack(read(self.path("out", "Stone.brimlow_pack")))
        self.assertEqual(entries[1].data, b"changed")
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["Stone.brimlow_pack"])

    def test_failures(self):
        folder = self.path("in")
        cases = [
            # name, setup(folder) -> args, messages
            ("missing folder", lambda: [self.path("nope"), self.path("out")],
             ["can't package a non existent folder", "could not build Packer"]),
            ("no pack.json", lambda: (os.makedirs(folder), [folder, self.path("out")])[1],
             ["can't package without a pack.json", "could not build Packer"]),
            ("bad json", lambda: (write(os.path.join(folder, "pack.json"), "{\"name\": "),
                                  [folder, self.path("out")])[1],
             ["can't parse pack.json", "JSON error at line 1, column 10: unexpected end of the file",
              "could not build Packer"]),
            ("no id", lambda: (write(os.path.join(folder, "pack.json"), '{"Name": "x"}'),
                               [folder, self.path("out")])[1],
             ["pack.json's id field can not be empty", "could not build Packer"]),
            ("destination is a file",
             lambda: (self.make_folder(), write(self.path("out"), b"keep"),
                      [folder, self.path("out")])[2],
             ["packing failure"]),
        ]
        for name, setup, messages in cases:
            with self.subTest(name):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                args = setup()
                before = tree(self.tmp)
                proc = self.run_pack(*args)
                self.assertFails(proc, *messages)
                self.assertEqual(tree(self.tmp), before)

    def test_pack_names_that_are_not_file_names(self):
        # pack.json text of the name, the name, and the reason, refused
        # everywhere
        cases = [(".", ".", "is not a file name"), ("..", "..", "is not a file name"),
                 ("../escape", "../escape", "holds a path separator"),
                 ("a/b", "a/b", "holds a path separator"),
                 ("a\\\\b", "a\\b", "holds a path separator"),
                 ("a\\u0000b", "a\x00b", "holds a NUL byte"),
                 ("/abs", "/abs", "holds a path separator")]
        for text, name, reason in cases:
            with self.subTest(name=name):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                folder = self.make_folder(name=text, files={"a.png": b"x"})
                before = tree(self.tmp)
                proc = self.run_pack(folder, self.path("out", "dest"))
                error = ('pack name can not be used as a file name: "%s" %s; change "name" in'
                         ' pack.json' % (name, reason))
                self.assertFails(proc, "invalid pack name", "error\x1b[0m=" + log_value(error),
                                 "packing failure")
                self.assertEqual(tree(self.tmp), before)

    @unittest.skipUnless(NATIVE_POSIX, "folders that cannot be walked")
    def test_folder_that_cannot_be_walked(self):
        def too_deep(folder):
            # Deeper than the longest path the system takes (as root too):
            # built one level at a time, relative to the level above.
            name = "d" * 250
            fd = os.open(folder, os.O_RDONLY)
            try:
                for _ in range(20):
                    os.mkdir(name, dir_fd=fd)
                    inner = os.open(name, os.O_RDONLY, dir_fd=fd)
                    os.close(fd)
                    fd = inner
                os.close(os.open("x.png", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
            finally:
                os.close(fd)
            return re.compile(re.escape(os.path.join(folder, name)) + "(?:/%s)+" % name)

        def locked(folder):
            write(os.path.join(folder, "locked", "a.png"), b"x")
            os.chmod(os.path.join(folder, "locked"), 0)
            self.addCleanup(os.chmod, os.path.join(folder, "locked"), 0o755)
            return os.path.join(folder, "locked")

        cases = [("too deep", too_deep)]
        if os.geteuid() != 0:  # root reads every folder
            cases.append(("no read permission", locked))
        for name, make in cases:
            with self.subTest(name):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                folder = self.make_folder(files={"a.png": b"a", "z.png": b"z"})
                file_path = make(folder)
                out = self.path("out")
                proc = self.run_pack(folder, out)
                self.assertFails(proc)
                scope = {"path": folder, "outPackagePath": out}
                packer = dict(scope, id="abcdefgh", name="Stone", error=ANY)
                lines = proc.stdout.decode().splitlines()
                self.assertEqual(len(lines), 3, lines)
                self.assertRegex(lines[0], log_line_re("ERRO", "can't access file",
                                                       dict(packer, filePath=file_path)))
                self.assertRegex(lines[1], log_line_re("ERRO", "failed to walk directory", packer))
                self.assertRegex(lines[2], log_line_re("FATA", "could not build file list", scope))
                error = re.search(r"error\x1b\[0m=(\S*|\"[^\x1b]*\")", lines[0]).group(1)
                self.assertIn("error\x1b[0m=" + error + " ", lines[1])
                self.assertFalse(os.path.exists(out))
    def test_pack_names_windows_can_not_use(self):
        # Refused on Windows before anything is created, with the name and
        # the character or rule; elsewhere packed with one Warn line.
        for name, reason in WINDOWS_NAMES:
            with self.subTest(name=name):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                folder = self.make_folder(name=json_text(name), files={"a.png": b"x"})
                before = tree(self.tmp)
                proc = self.run_pack(folder, self.path("out", "dest"))
                why = '"%s" %s' % (name, reason)
                if WINDOWS:
                    error = ('pack name can not be used as a file name: %s; change "name" in'
                             ' pack.json' % why)
                    self.assertFails(proc, "invalid pack name", "error\x1b[0m=" + log_value(error))
                    self.assertEqual(tree(self.tmp), before)
                    continue
                self.assertEqual(proc.returncode, 0, proc.stdout)
                scope = {"id": "abcdefgh", "name": name, "path": folder,
                         "outPackagePath": self.path("out", "dest"),
                         "packJSONPath": os.path.join(folder, "pack.json"), "reason": why}
                self.assertRegex(proc.stdout.decode(), "\\A" + log_line_re(
                    "WARN", "name can not be used on Windows", scope)[1:-1] + "\n\\Z")
                self.assertEqual(os.listdir(self.path("out", "dest")), [name + ".brimlow_pack"])

    @unittest.skipIf(WINDOWS, "refused there, as packing refuses it")
    def test_genpack_warns_about_a_pack_name_windows_can_not_use(self):
        folder = self.path("in")
        os.makedirs(folder)
        name, reason = "Walls: Part 1", 'holds ":", which Windows takes for a drive or stream name'
        proc = self.run_pack("-G", "-N", name, "-V", "1", folder)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        lines = proc.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        fields = {"path": native(folder), "outPackagePath": native(self.tmp),
                  "packJSONPath": native(os.path.join(folder, "pack.json")),
                  "reason": '"%s" %s' % (name, reason), "name": name}
        fields["id"] = json.loads(read(os.path.join(folder, "pack.json")))["id"]
        self.assertRegex(lines[0], log_line_re("WARN", "name can not be used on Windows", fields))

    def test_entry_names_windows_can_not_use(self):
        # A file or folder name in the pack that Windows can not create. On
        # Windows (as far as Wine lists such names) the packer refuses it;
        # elsewhere it warns once per name and packs.
        def element(name, is_folder):
            return name if is_folder else name + ".png"

        def rel(name, is_folder):
            return "walls/" + element(name, is_folder) + ("/x.png" if is_folder else "")

        if WINDOWS:
            for name, reason, is_folder in ENTRY_NAMES:
                if name.endswith((".", " ")):
                    continue  # Wine lists such names by a short form
                with self.subTest(name=name):
                    shutil.rmtree(self.tmp)
                    os.makedirs(self.tmp)
                    folder = self.make_folder(files={rel(name, is_folder): b"x"})
                    proc = self.run_pack(folder, self.path("out"))
                    path = os.path.join(folder, "walls", element(name, is_folder))
                    why = '"%s" %s' % (element(name, is_folder), reason)
                    self.assertFails(proc, "name can not be used on Windows",
                                     "error\x1b[0m=" + log_value(why),
                                     "filePath\x1b[0m=" + log_value(native(path)),
                                     "could not build file list")
                    self.assertFalse(os.path.exists(self.path("out")))
            return
        files = {rel(name, is_folder): b"x" for name, _, is_folder in ENTRY_NAMES}
        # Names that go into no pack are not checked.
        folder = self.make_folder(files=dict(files, **{"ok/fine.png": b"y", "skip?.txt": b"z"}))
        proc = self.run_pack(folder, self.path("out"))
        self.assertEqual(proc.returncode, 0, proc.stdout)
        lines = proc.stdout.decode().splitlines()
        scope = {"id": "abcdefgh", "name": "Stone", "path": folder,
                 "outPackagePath": self.path("out")}
        want = []
        for name, reason, is_folder in sorted(ENTRY_NAMES, key=lambda c: element(c[0], c[2])):
            want.append(log_line_re("WARN", "name can not be used on Windows", dict(
                scope, filePath=os.path.join(folder, "walls", element(name, is_folder)),
                reason='"%s" %s' % (element(name, is_folder), reason))))
        self.assertEqual(len(lines), len(want), lines)
        for line, pattern in zip(lines, want):
            self.assertRegex(line, pattern)
        _, entries = packlib.parse_pack(read(self.path("out", "Stone.brimlow_pack")))
        self.assertEqual(len(entries), len(files) + 3)

    def test_round_trip_below_a_long_path(self):
        # A pack folder and a destination more than 300 characters deep.
        deep = self.path(*(["d" * 40] * 8))
        self.assertGreater(len(native(deep)), 300)
        src = {"pack.json": pack_json("Stone", "abcdefgh"),
               "walls/%s/a.png" % ("w" * 60): bytes(range(256)) * 10, "b.brimlow_wall": b"wall"}
        for rel, data in src.items():
            write(os.path.join(deep, "in", rel), data)
        proc = self.run_pack(os.path.join(deep, "in"), os.path.join(deep, "out"))
        self.assertEqual(proc.returncode, 0, proc.stdout)
        pack = read(os.path.join(deep, "out", "Stone.brimlow_pack"))
        _, entries = packlib.parse_pack(pack)
        self.assertEqual({e.path.decode(): e.data for e in entries},
                         dict({"res://packs/abcdefgh.json": src["pack.json"]},
                              **{"res://packs/abcdefgh/" + k: v for k, v in src.items()}))
        if UNPACK:
            proc = run(UNPACK, [os.path.join(deep, "out", "Stone.brimlow_pack"),
                                os.path.join(deep, "x")], cwd=self.tmp)
            self.assertEqual(proc.returncode, 0, proc.stdout)
            self.assertEqual({k: v for k, v in tree(os.path.join(deep, "x", "Stone")).items()
                              if v is not None}, src)

    @unittest.skipUnless(SOURCE_DIR, "BRIMLOW_SOURCE_DIR is not set")
    def test_example_folder(self):
        examples = os.path.join(SOURCE_DIR, "examples")
        meta = read(os.path.join(examples, "pack.json"))
        self.assertEqual(meta, pack_json("Mossy Ruins", "mR7qLx2a", "1.0.0", "Brimlow Map Makers"))
        proc = self.run_pack(examples, self.path("out"))
        self.assertEqual(proc.returncode, 0, proc.stdout)
        _, entries = packlib.parse_pack(read(self.path("out", "Mossy Ruins.brimlow_pack")))
        paths = [e.path.decode() for e in entries]
        self.assertEqual(paths[0], "res://packs/mR7qLx2a.json")
        self.assertNotIn("res://packs/mR7qLx2a/README.txt", paths)
        for e in entries[1:]:
            rel = e.path.decode()[len("res://packs/mR7qLx2a/"):]
            self.assertEqual(e.data, read(os.path.join(examples, rel)), rel)
            if rel.endswith(".png"):
                self.assertTrue(e.data.startswith(b"\x89PNG\r\n\x1a\n"), rel)
        kinds = {os.path.splitext(p)[1] for p in paths}
        self.assertTrue({".png", ".brimlow_wall", ".brimlow_tileset", ".brimlow_tags",
                         ".json"} <= kinds, kinds)


class OptionSpellingTest(PackTestCase):
    # The short spellings are used by the other tests; here every long one
    # and the level aliases alone show that they set their own option.
    def test_long_spellings(self):
        folder = self.make_folder(files={"a.png": b"x"})
        write(self.path("out", "New.brimlow_pack"), b"old pack")
        proc = self.run_pack("-editpack", "-overwrite", "-author", "me", "-debug", "-name", "New",
                             "-version", "2", folder, self.path("out"))
        self.assertEqual(proc.returncode, 0, proc.stdout)
        text = read(os.path.join(folder, "pack.json"))
        new_id = re.search(rb'"id": "([^"]*)"', text).group(1).decode()
        self.assertEqual(text, pack_json("New", new_id, "2", "me"))
        _, entries = packlib.parse_pack(read(self.path("out", "New.brimlow_pack")))
        self.assertEqual(len(entries), 3)
        self.assertIn(ESC + "[37mDEBU", proc.stdout.decode())

    def test_log_levels(self):
        folder = self.make_folder(files={"a.png": b"x"})
        # -debug is shown above, -v by LogFormatTest.
        for args, debug in [(["-vv"], True), (["-info"], False)]:
            with self.subTest(args=args):
                proc = self.run_pack("-O", *args, folder, self.path("out"))
                self.assertEqual(proc.returncode, 0, proc.stdout)
                out = proc.stdout.decode()
                self.assertIn(ESC + "[36mINFO" + ESC + "[0m", out)
                self.assertEqual(ESC + "[37mDEBU" + ESC + "[0m" in out, debug, out)


@unittest.skipUnless(RUNNER and UNPACK, "Windows' command line, under Wine")
class WindowsQuotingTest(PackTestCase):
    def test_a_trailing_quote_is_the_backslash_that_was_meant(self):
        # Typed as "C:\Packs\in\", a folder arrives as C:\Packs\in" (the
        # backslash escapes the closing quote); no Windows name holds a quote.
        folder = self.make_folder(files={"a.png": b"x"})
        proc = self.run_pack(folder + '"', self.path("out") + '"')
        self.assertEqual(proc.returncode, 0, proc.stdout)
        pack = self.path("out", "Stone.brimlow_pack")
        self.assertTrue(os.path.isfile(pack), os.listdir(self.tmp))
        proc = run(UNPACK, [pack, self.path("x") + '"'])
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertEqual(read(self.path("x", "Stone", "a.png")), b"x")


class LogFormatTest(PackTestCase):
    # Logged paths are in the program's spelling (Z:\... for a Windows program).
    def test_info_lines(self):
        folder = self.make_folder(name="My Pack", files={"a.png": b"x"})
        out = self.path("out")
        proc = self.run_pack("-v", folder, out)
        self.assertEqual(proc.returncode, 0, proc.stdout)
        lines = proc.stdout.decode().splitlines()
        scope = {"id": "abcdefgh", "name": "My Pack", "path": native(folder)}
        self.assertRegex(lines[0], log_line_re(
            "INFO", "including", dict(scope, outPackagePath=native(out),
                                      filePath=native(os.path.join(folder, "a.png")))))
        self.assertRegex(lines[-1], log_line_re(
            "INFO", "packing complete",
            dict(scope, outPackagePath=native(os.path.join(out, "My Pack.brimlow_pack")))))
        self.assertTrue(os.path.isfile(os.path.join(out, "My Pack.brimlow_pack")))

    def test_error_and_fatal_lines(self):
        folder = native(self.path("missing"))
        out = native(self.path("out"))
        proc = self.run_pack(folder, out)
        lines = proc.stdout.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], log_line_re("ERRO", "can't package a non existent folder", {
            "error": "directory does not exists", "path": folder, "outPackagePath": out}))
        self.assertRegex(lines[1], log_line_re("FATA", "could not build Packer", {
            "path": folder, "outPackagePath": out}))

    def test_debug_wins_over_info(self):
        self.make_folder()
        proc = self.run_pack("-v", "-vv", "in", "out")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        out = proc.stdout.decode()
        self.assertIn(ESC + "[37mDEBU" + ESC + "[0m", out)
        self.assertIn("beginning directory traversal to collect file list", out)


def sanitized(program):
    """Whether the program was built with AddressSanitizer, which reserves
    more address space than any limit a test would set."""
    data = read(program)
    # Linked statically the runtime names itself; linked dynamically the
    # program still names the runtime's entry.
    return b"AddressSanitizer" in data or b"__asan_init" in data


def error_above_fatal(test, proc, fatal):
    """The run failed, its last line is the Fatal line `fatal`, and the line
    above it is an Error line with an "error" field."""
    out = proc.stdout.decode(errors="replace")
    test.assertEqual(proc.returncode, 1, out)
    lines = out.rstrip("\n").split("\n")
    test.assertGreaterEqual(len(lines), 2, out)
    test.assertIn("FATA" + ESC + "[0m[", lines[-1])
    test.assertIn("] " + fatal, lines[-1])
    test.assertTrue(lines[-2].startswith(ESC + "[31mERRO"), out)
    test.assertIn(" " + ESC + "[31merror" + ESC + "[0m=", lines[-2])
    return lines


class UntrustedFolderTest(PackTestCase):
    @unittest.skipUnless(NATIVE_POSIX, "FIFOs and symbolic links")
    def test_pack_json_that_is_not_a_regular_file_ends_quickly(self):
        cases = [
            # name, make(pack.json path)
            ("fifo", lambda p: os.mkfifo(p)),
            ("link to /dev/zero", lambda p: os.symlink("/dev/zero", p)),
            ("link to /dev/urandom", lambda p: os.symlink("/dev/urandom", p)),
        ]
        limit = 0 if sanitized(PACK) else 256 << 20

        for name, make in cases:
            with self.subTest(name):
                shutil.rmtree(self.tmp)
                os.makedirs(self.path("in"))
                make(self.path("in", "pack.json"))
                proc = run(PACK, ["in", "out"], cwd=self.tmp, timeout=20, memory=limit)
                lines = error_above_fatal(self, proc, "could not build Packer")
                self.assertIn("can't read pack.json", lines[-2])
                self.assertIn("not a regular file", lines[-2])
                self.assertFalse(os.path.exists(self.path("out")))

    @unittest.skipUnless(NATIVE_POSIX, "symbolic links, FIFOs and sockets")
    def test_the_walk_leaves_out_links_and_special_files(self):
        import socket

        def links_inside_a_linked_pack_folder(folder):
            # The pack folder is followed when it is a link; links inside are not.
            os.symlink(os.path.join(folder, "a.png"), os.path.join(folder, "link.png"))
            os.symlink(os.path.join(folder, "sub"), os.path.join(folder, "linked"))
            link = self.path("link-to-in")
            os.symlink(folder, link)
            return self.run_pack(link, self.path("out"))

        def special_files_with_a_packed_extension(folder):
            # Reading a FIFO would wait for a writer forever: the walk must
            # not take it, whatever its name says.
            os.mkfifo(os.path.join(folder, "x.png"))
            os.mkfifo(os.path.join(folder, "sub", "pipe.json"))
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(sock.close)
            sock.bind(os.path.join(folder, "s.webp"))
            return subprocess.run([PACK, "in", "out"], cwd=self.tmp, capture_output=True,
                                  timeout=60)

        for case in (links_inside_a_linked_pack_folder, special_files_with_a_packed_extension):
            with self.subTest(case.__name__):
                for name in ("in", "out", "link-to-in"):
                    if os.path.islink(self.path(name)):
                        os.remove(self.path(name))
                    elif os.path.exists(self.path(name)):
                        shutil.rmtree(self.path(name))
                proc = case(self.make_folder(files={"a.png": b"a", "sub/b.png": b"b"}))
                self.assertEqual(proc.returncode, 0, proc.stdout)
                _, entries = packlib.parse_pack(read(self.path("out", "Stone.brimlow_pack")))
                self.assertEqual([e.path.decode() for e in entries], [
                    "res://packs/abcdefgh.json",
                    "res://packs/abcdefgh/a.png",
                    "res://packs/abcdefgh/pack.json",
                    "res://packs/abcdefgh/sub/b.png",
                ])

    @unittest.skipUnless(NO_FILE_TYPES_LIB and NATIVE_POSIX, "needs the preloaded listing fault (Linux)")
    def test_listings_without_file_types_make_the_same_pack(self):
        # Some file systems list names without their types: each entry is
        # then looked up, and the pack is the one the types would give.
        folder = self.make_folder(files={"a.png": b"a", "notes.txt": b"n", "sub/b.png": b"b",
                                         "sub/deep/c.brimlow_wall": b"c", "sub/deep/d.json": b"{}"})
        os.symlink(os.path.join(folder, "a.png"), os.path.join(folder, "link.png"))
        os.symlink(os.path.join(folder, "sub"), os.path.join(folder, "linked"))
        os.mkfifo(os.path.join(folder, "sub", "pipe.png"))
        typed = self.run_pack("in", "typed")
        self.assertEqual(typed.returncode, 0, typed.stdout)
        env = dict(os.environ, LD_PRELOAD=NO_FILE_TYPES_LIB)
        # A sanitized build wants its runtime first; the fault does without.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        untyped = subprocess.run([PACK, "in", "untyped"], cwd=self.tmp, capture_output=True,
                                 env=env, timeout=60)
        self.assertEqual(untyped.returncode, 0, untyped.stdout)
        self.assertEqual(read(self.path("untyped", "Stone.brimlow_pack")),
                         read(self.path("typed", "Stone.brimlow_pack")))
        self.assertEqual(len(packlib.parse_pack(read(self.path("typed", "Stone.brimlow_pack")))[1]), 6)

    @unittest.skipUnless(NATIVE_POSIX, "symbolic links")
    def test_linked_pack_json_is_packed_from_its_target(self):
        meta = pack_json("Stone", "abcdefgh")
        write(self.path("meta", "real.json"), meta)
        write(self.path("in", "a.png"), b"a")
        os.symlink(self.path("meta", "real.json"), self.path("in", "pack.json"))
        proc = self.run_pack("in", "out")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertEqual(read(self.path("out", "Stone.brimlow_pack")), packlib.build_pack([
            (b"res://packs/abcdefgh.json", meta),
            (b"res://packs/abcdefgh/a.png", b"a"),
        ]))

    def test_pack_ids(self):
        # id as written in pack.json (JSON text), refused or not
        cases = [(i, True) for i in ["..", ".", "../../x", "a/b", "a\\\\b", "/abs",
                                     "a\\u0000b", "a\\tb", "x/.."]]
        cases += [(i, False) for i in ["a.b-c_d", "...", "Zz09", "x" * 300]]
        for pack_id, refused in cases:
            with self.subTest(id=pack_id):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                write(self.path("in", "pack.json"), '{"name": "Stone", "id": "%s"}' % pack_id)
                write(self.path("in", "a.png"), b"a")
                before = tree(self.tmp)
                proc = self.run_pack("in", "out")
                if not refused:
                    self.assertEqual(proc.returncode, 0, proc.stdout)
                    _, entries = packlib.parse_pack(read(self.path("out", "Stone.brimlow_pack")))
                    self.assertEqual(entries[1].path.decode(), "res://packs/%s/a.png" % pack_id)
                    continue
                lines = error_above_fatal(self, proc, "could not build Packer")
                self.assertIn("invalid pack.json", lines[-2])
                self.assertIn('error' + ESC + '[0m="pack.json\'s id field can not be used in'
                              ' resource paths"', lines[-2])
                self.assertIn(" " + ESC + "[31mid" + ESC + "[0m=", lines[-2])
                self.assertEqual(tree(self.tmp), before)

    def test_every_destination_failure_says_why(self):
        cases = [
            # name, output argument, what the Error line holds
            ("an existing file", "file", "can't use destination folder"),
            ("below a file", os.path.join("file", "sub"), "can't create destination folder"),
            ("a name too long", "x" * 300, "can't create destination folder"),
        ]
        for name, out, logged in cases:
            with self.subTest(name):
                shutil.rmtree(self.tmp)
                os.makedirs(self.tmp)
                self.make_folder(files={"a.png": b"a"})
                write(self.path("file"), b"keep")
                before = tree(self.tmp)
                proc = self.run_pack("in", out)
                lines = error_above_fatal(self, proc, "packing failure")
                self.assertIn(logged, lines[-2])
                self.assertEqual(tree(self.tmp), before)

    @unittest.skipUnless(NATIVE_POSIX, "a working folder that can be removed")
    def test_removed_working_folder_says_why(self):
        folder = self.make_folder(files={"a.png": b"a"})
        cases = [
            # input argument, Fatal line, what the Error line holds
            (folder, "packing failure", "can't get absolute path of destination folder"),
            ("in", "could not build Packer", "can't get absolute path of pack folder"),
        ]
        for arg, fatal, logged in cases:
            with self.subTest(arg):
                gone = self.path("gone")
                os.makedirs(gone)
                proc = subprocess.run(
                    ["sh", "-c", 'cd "$1" && rmdir "$1" && shift && exec "$@"', "sh", gone,
                     PACK, arg, "out"], capture_output=True, timeout=60)
                lines = error_above_fatal(self, proc, fatal)
                self.assertIn(logged, lines[-2])
                self.assertIn("getwd", lines[-2])

    @unittest.skipUnless(NATIVE_POSIX, "file names with a backslash or differing in case")
    def test_resource_path_clashes(self):
        # Two files under one resource path: refused, nothing written.
        self.make_folder(files={"a\\b.png": b"1", "a/b.png": b"2"})
        proc = self.run_pack("in", "out")
        lines = error_above_fatal(self, proc, "could not build file list")
        self.assertIn("two files have the same resource path", lines[-2])
        self.assertIn(log_value(self.path("in", "a\\b.png")), lines[-2])
        self.assertIn(log_value(self.path("in", "a", "b.png")), lines[-2])
        self.assertFalse(os.path.exists(self.path("out")))

        # Paths that differ only in letter case: packed, one warning per pair.
        shutil.rmtree(self.path("in"))
        self.make_folder(files={"A.png": b"1", "a.png": b"2", "b.png": b"3"})
        proc = self.run_pack("in", "out")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        out = proc.stdout.decode()
        self.assertEqual(len(out.splitlines()), 1, out)
        self.assertIn("WARN", out)
        self.assertIn("differ only in letter case", out)
        self.assertIn("filePath" + ESC + "[0m=" + self.path("in", "a.png"), out)
        self.assertIn("otherFilePath" + ESC + "[0m=" + self.path("in", "A.png"), out)
        _, entries = packlib.parse_pack(read(self.path("out", "Stone.brimlow_pack")))
        self.assertEqual([e.data for e in entries[1:3]], [b"1", b"2"])

        # Letter case as Windows compares names, beyond ASCII too; "ı" and
        # "I", "ſ" and "S" stay apart there.
        for later, earlier, warned in [("\u00e9.png", "\u00c9.png", True),
                                       ("\u023f/a.png", "\u2c7e/a.png", True),
                                       ("\u0446\u00ff.png", "\u0426\u0178.png", True),
                                       ("\u0131\u017f.png", "IS.png", False),
                                       ("\U00010428.png", "\U00010400.png", False)]:
            with self.subTest(later=later):
                shutil.rmtree(self.path("in"))
                shutil.rmtree(self.path("out"))
                self.make_folder(files={earlier: b"1", later: b"2"})
                proc = self.run_pack("in", "out")
                self.assertEqual(proc.returncode, 0, proc.stdout)
                out = proc.stdout.decode()
                if not warned:
                    self.assertEqual(out, "")
                    continue
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn("differ only in letter case", out)
                self.assertIn(log_value(self.path("in", *later.split("/"))), out)
                self.assertIn(log_value(self.path("in", *earlier.split("/"))), out)

    def test_ids_brimlow_unpack_does_not_recognise(self):
        # Packed, with one warning naming the id and what unpacking does.
        kept = "it keeps packs/<id>/ around the files"
        copy = " and writes the metadata copy as a file"
        for pack_id, warning in [("abcdefgh", None), ("a b.c-d_e", None), ("a+b", kept + copy),
                                 ("\u00e9", kept + copy), (" ab", kept), ("ab ", kept)]:
            with self.subTest(pack_id=pack_id):
                shutil.rmtree(self.path("in"), ignore_errors=True)
                shutil.rmtree(self.path("out"), ignore_errors=True)
                self.make_folder(pack_id=pack_id, files={"a.png": b"1"})
                proc = self.run_pack("in", "out")
                self.assertEqual(proc.returncode, 0, proc.stdout)
                out = proc.stdout.decode()
                if warning is None:
                    self.assertEqual(out, "")
                    continue
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn("WARN", out)
                self.assertIn("brimlow-unpack does not recognise the pack id: " + warning + " ", out)
                self.assertIn("id" + ESC + "[0m=" + log_value(pack_id) + " ", out)

if __name__ == "__main__":
    unittest.main()
