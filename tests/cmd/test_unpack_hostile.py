"""brimlow-unpack against hostile and careless inputs, under an address-space
limit and a time limit: whatever it is given and whatever is already on disk,
it ends by itself with status 0, or with status 1 and exactly one Fatal line
as its last line, and writes nothing outside <destination>/<pack name>/.

Large inputs are sparse files: they cost next to nothing on disk.
"""

import os
import socket
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import HEADER_SIZE, build_head, build_header, build_pack  # noqa: E402
from proglib import (NATIVE_POSIX, UNPACK, WINDOWS, ProgramTestCase, limit_usable,  # noqa: E402
                     needs, plain, read, run, write)

GIB = 1 << 30
MEMORY_LIMIT = 2 * GIB
TIME_LIMIT = 60
PNG = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR-pixels" + b"IEND\xae\x42\x60\x82"
ID = b"res://packs/abcdefgh/"


def run_limited(args, memory, file_size=0):
    """brimlow-unpack under the limits (see proglib.run), its output as text."""
    return run(UNPACK, args, text=True, errors="replace", timeout=TIME_LIMIT, memory=memory,
               file_size=file_size)


def files_outside(root, dest):
    """Every file or link below root but outside dest, walking without
    recursion (trees made by the tests are deep)."""
    found = []
    stack = [root]
    while stack:
        folder = stack.pop()
        with os.scandir(folder) as it:
            for e in it:
                if e.is_dir(follow_symlinks=False):
                    if e.path != dest:
                        stack.append(e.path)
                elif not e.path.startswith(dest + os.sep):
                    found.append(os.path.relpath(e.path, root))
    return sorted(found)


def remove_tree(path):
    if os.path.lexists(path):
        subprocess.run(["rm", "-rf", "--", path], check=True)


@needs("UNPACK")
class HostileInputTest(ProgramTestCase):
    memory = None

    @classmethod
    def setUpClass(cls):
        cls.memory = MEMORY_LIMIT if limit_usable(UNPACK, MEMORY_LIMIT) else 0

    def setUp(self):
        super().setUp()
        # Deep trees are removed without Python's recursion.
        self.addCleanup(remove_tree, self.path("dest"))

    def unpack(self, pack, *flags, file_size=0, dest=None, memory=None):
        dest = dest or self.path("dest")
        before = files_outside(self.tmp, dest)
        r = run_limited(list(flags) + [pack, dest], memory or self.memory, file_size)
        self.assertGreaterEqual(r.returncode, 0, "ended by signal %d" % -r.returncode)
        self.assertEqual(files_outside(self.tmp, dest), before, "written outside the destination")
        return r, plain(r.stdout)

    def assert_failed(self, result, fatal, error=None, logged=()):
        r, out = result
        lines = out.rstrip("\n").split("\n")
        self.assertEqual(r.returncode, 1, out)
        self.assertEqual(sum(line.startswith("FATA[") for line in lines), 1, out)
        self.assertTrue(lines[-1].startswith("FATA[0000] " + fatal), out)
        if error is not None:
            self.assertIn(error, lines[-1])
        for piece in logged:
            self.assertIn(piece, out)
        return out

    def assert_extracted(self, result, files):
        r, out = result
        self.assertEqual(r.returncode, 0, out)
        for rel, data in files.items():
            self.assertEqual(read(self.path("dest", *rel.split("/"))), data, rel)

    # --- hostile packs ---------------------------------------------------

    def test_hostile_packs(self):
        deep = ID + b"a/" * 50000 + b"x.png"  # about 100 KB of folders
        takeable_depth = 1500 if NATIVE_POSIX else 50
        takeable = ID + b"d/" * takeable_depth + b"x.png"
        big_path_len = GIB + 5
        rows = [
            # name, pack bytes, sparse size, flags, expected
            ("deep path", build_pack([(deep, b"x")]), None, [],
             ("fail", "failed to extract package", None, ["ERRO[0000] can not make target directory"])),
            ("deep path the system takes", build_pack([(takeable, b"deep")]), None, [],
             ("ok", {"Stone/" + "d/" * takeable_depth + "x.png": b"deep"})),
            ("table of zeros claiming 2^32-1 entries", build_header(0xFFFFFFFF), GIB, [],
             ("fail", "failed to extract package", "file table does not fit in the package",
              ["ERRO[0000] could not read file table"])),
            ("path length of a GiB inside the file",
             build_header(1) + struct.pack("<i", big_path_len), big_path_len + 200, [],
             ("fail", "failed to extract package", "file path length exceeds",
              ["ERRO[0000] could not read file path"])),
            ("empty entries", build_header(3) + bytes(3 * 36), None, [],
             ("fail", "failed to extract package", "leads outside the destination",
              ["ERRO[0000] refusing to extract file"])),
        ]
        if self.memory:
            # As many empty entries as the file holds: more than half a GiB
            # of memory (given here) can keep.
            count = GIB // 36
            rows.append(("table of zeros that fits", build_header(count), HEADER_SIZE + count * 36, [],
                         ("fail", "failed to extract package", "too large to hold in memory",
                          ["ERRO[0000] could not read file table"])))
        for name, data, size, flags, expected in rows:
            with self.subTest(name=name):
                remove_tree(self.path("dest"))
                pack = self.write("Stone.brimlow_pack", data, size)
                memory = GIB // 2 if name == "table of zeros that fits" else self.memory
                result = self.unpack(pack, *flags, memory=memory)
                if expected[0] == "ok":
                    self.assert_extracted(result, expected[1])
                else:
                    self.assert_failed(result, *expected[1:])

    @unittest.skipUnless(NATIVE_POSIX, "needs a file size limit")
    def test_riptex_on_a_huge_entry(self):
        # A 3 GiB ".tex" entry is streamed, not loaded: the write then runs
        # into the file size limit the test sets, and fails as a write.
        entry = ID + b"huge.tex"
        size = 3 * GIB
        table = build_head([(entry, size)])
        pack = self.write("Stone.brimlow_pack", table, len(table) + size)
        out = self.assert_failed(self.unpack(pack, "-riptex", file_size=64 << 20),
                                 "failed to extract package", None,
                                 ["WARN[0000] texture too large to convert, writing it unchanged",
                                  "maxSize=268435456", "ERRO[0000] failed to write file"])
        self.assertIn("size=3221225472", out)
        self.assertFalse(os.path.exists(self.path("dest", "Stone", "huge.tex")))

    def test_entry_name_that_is_not_utf8(self):
        pack = self.write("Stone.brimlow_pack", build_pack([(ID + b"caf\xe9.png", b"bytes")]))
        result = self.unpack(pack)
        if WINDOWS:
            # Windows names are Unicode: such a name cannot be made, and
            # the conversion says so as an error, not an exception.
            out = self.assert_failed(result, "failed to extract package")
            self.assertIn("ERRO[0000] can not open file for writing", out)
            self.assertNotIn("unexpected failure", out)
        else:
            self.assertEqual(result[0].returncode, 0, result[1])
            self.assertEqual(read(os.path.join(self.path("dest", "Stone").encode(), b"caf\xe9.png")),
                             b"bytes")

    # --- inputs that are no file ------------------------------------------

    @unittest.skipUnless(NATIVE_POSIX, "FIFOs, sockets and devices")
    def test_pack_path_that_is_not_a_regular_file(self):
        fifo = self.path("p.fifo")
        os.mkfifo(fifo)
        sock_path = self.path("p.sock")
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(sock_path)
        self.addCleanup(sock.close)
        os.mkdir(self.path("folder.brimlow_pack"))
        for pack in [fifo, sock_path, "/dev/zero", "/dev/null", self.path("folder.brimlow_pack")]:
            with self.subTest(pack=pack):
                out = self.assert_failed(self.unpack(pack), "could not open file for reading.")
                self.assertFalse(os.path.exists(self.path("dest")))
                if pack != sock_path:
                    self.assertIn("not a regular file", out)

    # --- links already on disk --------------------------------------------

    # Wine shows the links of the file system as reparse points.
    @unittest.skipUnless(os.name == "posix", "symbolic links")
    def test_links_below_the_pack_folder_are_never_followed(self):
        outside = self.path("elsewhere")
        os.mkdir(outside)
        write(os.path.join(outside, "a.png"), b"precious")
        pack = self.write("Stone.brimlow_pack", build_pack([
            (ID + b"first.png", b"1"), (ID + b"sub/x.png", b"evil"), (ID + b"sub/deeper/y.png", b"evil")]))
        file_link = self.write("Stone2.brimlow_pack", build_pack([(ID + b"a.png", b"evil")]))
        rows = [
            # name, link below dest/<pack>, its target, pack, flags, Error line
            ("folder", "Stone/sub", outside, pack, [], "can not make target directory"),
            ("folder, overwrite", "Stone/sub", outside, pack, ["-overwrite"], "can not make target directory"),
            ("dangling folder", "Stone/sub", self.path("nowhere"), pack, [], "can not make target directory"),
        ]
        if not WINDOWS:
            # Wine shows a link to a file as the file itself.
            rows += [
                ("file", "Stone2/a.png", os.path.join(outside, "a.png"), file_link, [],
                 "can not open file for writing"),
                ("file, overwrite", "Stone2/a.png", os.path.join(outside, "a.png"), file_link, ["-O"],
                 "can not open file for writing"),
            ]
        for name, link, target, data, flags, logged in rows:
            with self.subTest(name=name):
                remove_tree(self.path("dest"))
                os.makedirs(os.path.dirname(self.path("dest", link)))
                os.symlink(target, self.path("dest", link))
                out = self.assert_failed(self.unpack(data, *flags), "failed to extract package", None,
                                         ["ERRO[0000] " + logged])
                if not (WINDOWS and name == "dangling folder"):
                    # Wine does not show a dangling link as a reparse point;
                    # the folder then cannot be made.
                    self.assertIn("symbolic link", out)
                self.assertEqual(sorted(os.listdir(outside)), ["a.png"])
                self.assertEqual(read(os.path.join(outside, "a.png")), b"precious")
                self.assertFalse(os.path.exists(self.path("nowhere")))

    @unittest.skipUnless(os.name == "posix", "symbolic links")
    def test_links_the_user_made_are_followed(self):
        pack = self.write("Stone.brimlow_pack", build_pack([(ID + b"sub/x.png", b"x")]))
        real = self.path("real")
        os.makedirs(os.path.join(real, "StoneHere"))
        # The destination itself is a link; so is <destination>/<pack name>.
        os.symlink(real, self.path("dest"))
        os.symlink(os.path.join(real, "StoneHere"), os.path.join(real, "Stone"))
        r = run_limited([pack, self.path("dest")], self.memory)
        r.stdout = plain(r.stdout)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(read(os.path.join(real, "StoneHere", "sub", "x.png")), b"x")


if __name__ == "__main__":
    unittest.main()
