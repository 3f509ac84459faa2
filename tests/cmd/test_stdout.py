"""End-to-end tests of standard output that can not be written: a full
device fails the run with one line on standard error, a pipe whose reader
went away ends it quietly."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import build_pack  # noqa: E402
from proglib import INSPECT, NATIVE_POSIX, PACK, UNPACK, ProgramTestCase, command, needs  # noqa: E402

FULL = "could not write standard output: No space left on device\n"
META = b'{"name":"Stone","id":"abcdefgh","version":"1","author":"me"}'


def run_to(program, args, stdout, cwd, ignore_sigpipe=False):
    """Runs the program with standard output going to `stdout` (a file
    descriptor) and standard error captured."""
    def child():
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    return subprocess.run(command(program, args), cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=120,
                          preexec_fn=child if ignore_sigpipe else None)


@needs("PACK", "UNPACK", "INSPECT")
class StdoutTest(ProgramTestCase):
    def setUp(self):
        super().setUp()
        # A pack folder, and a pack of it with enough entries that every
        # program has a lot to say.
        self.write(os.path.join("in", "pack.json"), META)
        entries = [(b"res://packs/abcdefgh.json", META)]
        for i in range(300):
            data = b"%d" % i
            entries.append((b"res://packs/abcdefgh/f%03d.png" % i, data))
            self.write(os.path.join("in", "f%03d.png" % i), data)
        self.pack = self.write("Stone.brimlow_pack", build_pack(entries))

    def cases(self):
        """name, program, args, status when all is written, what it makes."""
        out = os.path.join(self.tmp, "out")
        return [
            ("inspect", INSPECT, [self.pack], 0, None),
            ("inspect -json", INSPECT, ["-json", self.pack], 0, None),
            ("pack -v", PACK, ["-v", "in", "out"], 0, None),
            ("unpack -v", UNPACK, ["-v", self.pack, "out"], 0,
             os.path.join(out, "Stone", "f299.png")),
            ("usage", INSPECT, ["-h"], 2, None),
            ("fatal", INSPECT, [os.path.join(self.tmp, "missing")], 1, None),
        ]

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_full_device_fails_the_run(self):
        for name, program, args, status, made in self.cases():
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.tmp, "out"), True)
                with open("/dev/full", "wb") as full:
                    proc = run_to(program, args, full.fileno(), self.tmp)
                err = proc.stderr.decode(errors="replace")
                self.assertEqual(proc.returncode, status or 1, err)
                # The usage's option list goes to standard error first.
                self.assertTrue(err.endswith(FULL), err)
                self.assertEqual(err.count("could not write"), 1, err)
                if made:
                    # The run itself went on to its end.
                    self.assertTrue(os.path.isfile(made), made)
                if program == PACK:
                    # A run that ends with a failure leaves no pack.
                    self.assertFalse(os.path.exists(self.path("out", "Stone.brimlow_pack")))

        # A run that has nothing to say has nothing to lose.
        shutil.rmtree(os.path.join(self.tmp, "out"), True)
        with open("/dev/full", "wb") as full:
            proc = run_to(PACK, ["in", "out"], full.fileno(), self.tmp)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_full_device_replaces_nothing(self):
        # Each run warns before it replaces, so its log fails first: it ends
        # with status 1 and leaves the pack, pack.json or file as it was.
        pack = os.path.join("out", "Stone.brimlow_pack")
        unpacked = os.path.join("x", "Stone", "f000.png")
        cases = [
            ("pack -overwrite", PACK, ["-overwrite", "in", "out"], pack),
            ("pack -editpack", PACK, ["-E", "-O", "-N", "Stone", "-V", "2", "in", "out"], pack),
            ("pack -genpack -editpack", PACK, ["-G", "-E", "-N", "Stone", "-V", "2", "in"], pack),
            ("unpack -overwrite", UNPACK, ["-overwrite", self.pack, "x"], unpacked),
        ]
        for name, program, args, old in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.tmp, "out"), True)
                shutil.rmtree(os.path.join(self.tmp, "x"), True)
                self.write(old, b"old")
                with open("/dev/full", "wb") as full:
                    proc = run_to(program, args, full.fileno(), self.tmp)
                err = proc.stderr.decode(errors="replace")
                self.assertEqual(proc.returncode, 1, err)
                self.assertTrue(err.endswith(FULL), err)
                with open(os.path.join(self.tmp, old), "rb") as f:
                    self.assertEqual(f.read(), b"old")
                with open(os.path.join(self.tmp, "in", "pack.json"), "rb") as f:
                    self.assertEqual(f.read(), META)
                hidden = [n for n in os.listdir(os.path.join(self.tmp, "in")) if n[0] == "."]
                self.assertEqual(hidden, [])
                self.assertEqual(sorted(os.listdir(os.path.dirname(os.path.join(self.tmp, old)))),
                                 [os.path.basename(old)])

    def test_closed_pipe_ends_quietly(self):
        modes = [False]
        if NATIVE_POSIX:
            modes.append(True)  # as when the parent ignores SIGPIPE
        for ignore in modes:
            for name, program, args, status, _ in self.cases():
                with self.subTest(name, sigpipe_ignored=ignore):
                    shutil.rmtree(os.path.join(self.tmp, "out"), True)
                    r, w = os.pipe()
                    os.close(r)  # the reader is gone before the first line
                    try:
                        proc = run_to(program, args, w, self.tmp, ignore_sigpipe=ignore)
                    finally:
                        os.close(w)
                    if NATIVE_POSIX and not ignore:
                        # Ended by the signal, as other programs are.
                        self.assertEqual(proc.returncode, -signal.SIGPIPE)
                    else:
                        self.assertEqual(proc.returncode, status or 1)
                    err = proc.stderr.decode(errors="replace")
                    self.assertNotIn("could not write", err)
                    if name != "usage":
                        self.assertEqual(err, "")


if __name__ == "__main__":
    unittest.main()
