"""Memory of brimlow-inspect and brimlow-unpack bounded by the pack: each
forged table is read under an address-space limit of twice its bytes and a
constant, in every mode; an entry's data, however large, is looked at and
converted under the constant alone. Forged tables of many empty entries are
sparse files: they cost next to nothing on disk."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import HEADER_SIZE, build_head, build_header, build_pack  # noqa: E402
from proglib import INSPECT, UNPACK, ProgramTestCase, command, limit_usable, run  # noqa: E402

MIB = 1 << 20
# Room for the program itself, its buffers and one entry's mapping.
CONSTANT = 24 * MIB
ID = b"res://packs/abcdefgh/"
# Runs a program and prints its peak resident memory in bytes and its exit
# status on standard error. A small process of its own starts it: the
# peak of a program counts that of the process it was started from.
PEAK = ("import os, subprocess, sys\n"
        "p = subprocess.Popen(sys.argv[1:])\n"
        "_, status, usage = os.wait4(p.pid, 0)\n"
        "print(usage.ru_maxrss * 1024, os.waitstatus_to_exitcode(status), file=sys.stderr)\n")


@unittest.skipUnless(UNPACK and limit_usable(INSPECT, CONSTANT),
                     "needs Linux programs that run under an address-space limit")
class TableMemoryTest(ProgramTestCase):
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
                    r = run(program, args, memory=limit)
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

    def test_large_entries_under_a_constant(self):
        size = 32 * MIB  # more than the limit
        png = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR" + bytes(17) +
               b"\x00\x00\x00\x00IEND\xaeB`\x82")
        head = build_head([(ID + b"a.tex", size)])
        cases = [
            # Every open bracket is one level deeper.
            ("json nested without end", self.write("json.pck", build_pack([(ID + b"a.json", b"[" * size)])),
             INSPECT, ["-check"], "brackets nest deeper than"),
            # The image is found by reading the texture through, in pieces;
            # the zeros after it are sparse.
            ("texture", self.write("tex.pck", head + b"GDST" + bytes(8) + png, len(head) + size),
             UNPACK, ["-riptex"], None),
        ]
        for name, pack, program, args, shown_reason in cases:
            with self.subTest(name=name):
                out_dir = os.path.join(self.tmp, "out")
                r = run(program, args + [pack] + ([out_dir] if program == UNPACK else []),
                        memory=CONSTANT)
                out = r.stdout.decode("utf-8", "replace")
                self.assertNotIn("bad_alloc", out, out[-300:])
                self.assertEqual(r.returncode, 0, out[-300:])
                if shown_reason:
                    self.assertIn(shown_reason, out)
                else:
                    with open(os.path.join(out_dir, "tex", "a.png"), "rb") as f:
                        self.assertEqual(f.read(), png)

    def test_two_tables_compared_within_their_budget(self):
        # -compare OLD NEW holds the two tables and a few words per entry:
        # peak memory stays within 16 MiB and 200 bytes per entry of the
        # two tables, whether every entry is paired and compared or every
        # one is a change.
        count = 200_000
        one = [(ID + b"%07d.png" % i, b"x") for i in range(count)]
        other = [(ID + b"o%06d.png" % i, b"x") for i in range(count)]
        old = self.write("old.pck", build_pack(one))
        cases = [("the same entries", self.write("same.pck", build_pack(one[::-1])), 0,
                  b"no differences (200,000 files)\n"),
                 ("every entry another", self.write("other.pck", build_pack(other)), 1,
                  b"400000 changes: 200000 added, 200000 removed, 0 changed\n")]
        budget = 16 * MIB + 200 * 2 * count
        for name, new, status, last in cases:
            with self.subTest(name=name):
                with open(self.path("out"), "wb") as out:
                    r = subprocess.run([sys.executable, "-c", PEAK] +
                                       command(INSPECT, ["-compare", old, new]),
                                       stdout=out, stderr=subprocess.PIPE, timeout=120)
                peak, returncode = map(int, r.stderr.split())
                self.assertEqual(returncode, status)
                self.assertTrue(self.read("out").endswith(last), self.read("out")[-200:])
                self.assertLessEqual(peak, budget)


if __name__ == "__main__":
    unittest.main()
