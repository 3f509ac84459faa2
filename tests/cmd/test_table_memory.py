"""Memory of brimlow-inspect and brimlow-unpack bounded by the pack: each
forged table is read under an address-space limit of twice its bytes and a
constant, in every mode. Forged tables of many empty entries are sparse
files: they cost next to nothing on disk."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import HEADER_SIZE, build_header, build_pack  # noqa: E402
from proglib import NATIVE_POSIX, native  # noqa: E402

INSPECT = os.environ.get("BRIMLOW_INSPECT", "")
UNPACK = os.environ.get("BRIMLOW_UNPACK", "")
MIB = 1 << 20
# Room for the program itself, its buffers and one entry's mapping.
CONSTANT = 24 * MIB
ID = b"res://packs/abcdefgh/"


def run_limited(program, args, memory):
    def apply():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    return subprocess.run([program] + [native(a) for a in args], capture_output=True,
                          timeout=120, preexec_fn=apply)


def limit_usable():
    """Sanitizer builds reserve terabytes of address space at start."""
    if not (INSPECT and UNPACK and NATIVE_POSIX):
        return False
    try:
        return run_limited(INSPECT, ["-h"], CONSTANT).returncode == 2
    except (OSError, subprocess.SubprocessError):
        return False


@unittest.skipUnless(limit_usable(), "needs Linux programs that run under an address-space limit")
class TableMemoryTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, data, size=None):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
            if size is not None:
                f.truncate(size)
        return path

    def test_forged_tables_under_twice_their_size(self):
        count = 1_000_000
        cases = [
            # Paths of half a million folders each: every folder of every
            # path is a place where two entries could clash.
            ("deep paths", self.write("deep.pck", build_pack(
                [(ID + b"%d/" % i + b"a/" * 524260 + b"x.png", b"") for i in range(16)]))),
            # As many empty entries as the file holds.
            ("empty entries", self.write("zeros.pck", build_header(count),
                                         HEADER_SIZE + count * 36)),
        ]
        for name, pack in cases:
            limit = 2 * os.path.getsize(pack) + CONSTANT
            for program, args, status in [
                (INSPECT, [pack], 0),
                (INSPECT, ["-json", pack], 0),
                (INSPECT, ["-check", pack], 1),  # paths too long, names empty
                (UNPACK, [pack, os.path.join(self.tmp, "out")], None),
            ]:
                with self.subTest(name=name, args=args):
                    r = run_limited(program, args, limit)
                    out = r.stdout.decode("utf-8", "replace")
                    shown = out[-300:]
                    self.assertNotIn("memory", out, shown)
                    self.assertNotIn("bad_alloc", out, shown)
                    self.assertEqual(r.stderr, b"")
                    if status is not None:
                        self.assertEqual(r.returncode, status, shown)
                    else:
                        # Read whole, then refused at an entry.
                        self.assertEqual(r.returncode, 1, shown)
                        self.assertIn("failed to extract package", out, shown)
                        self.assertTrue("can not make target directory" in out or
                                        "refusing to extract file" in out, shown)


if __name__ == "__main__":
    unittest.main()
