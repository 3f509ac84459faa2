"""End-to-end tests of interrupted runs: a signal in the middle of copying
leaves no temporary and no partial file, an existing pack or file stays as
it was, and the process ends the way the signal ends it.

The runs are made long with sparse files (cheap to make, slow to copy) and
the signal is sent once the copying has visibly begun; nothing depends on
timing beyond generous time limits.

Under Wine only SIGINT reaches a program as a console event (Ctrl+C); Wine
ends it on SIGTERM and SIGHUP without one, as Windows knows no such signals.
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import big_pack  # noqa: E402
from proglib import (LINUX, PACK, RUNNER, UNPACK, ProgramTestCase, command,  # noqa: E402
                     holds_open, needs, plain, read, sparse, write)

WAIT = 120  # seconds: the limit for anything to happen

CATCHABLE = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
# The signals that the programs handle where they run.
HANDLED = [signal.SIGINT] if RUNNER else CATCHABLE
# STATUS_CONTROL_C_EXIT as Wine passes it on: its low byte.
WINDOWS_CTRL_C_STATUS = 0xC000013A & 0xFF


def interrupted_status(sig):
    return WINDOWS_CTRL_C_STATUS if RUNNER else -sig


def tmpfile_supported(folder):
    """Whether the file system of `folder` makes files without a name."""
    try:
        fd = os.open(folder, os.O_TMPFILE | os.O_RDWR, 0o600)
    except (AttributeError, OSError):
        return False
    os.close(fd)
    return True


def start(program, args, cwd):
    # A signal ignored by whoever runs the tests would stay ignored in the
    # program; the tests want the default.
    def restore():
        for sig in CATCHABLE:
            signal.signal(sig, signal.SIG_DFL)

    return subprocess.Popen(command(program, args), cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=restore)


class InterruptTestCase(ProgramTestCase):
    def interrupt(self, proc, sig, copying):
        """Sends `sig` once `copying()` is true; returns the exit status."""
        deadline = time.monotonic() + WAIT
        while not copying():
            if proc.poll() is not None:
                self.fail("the run ended (status %d) before it could be interrupted"
                          % proc.returncode)
            if time.monotonic() > deadline:
                proc.kill()
                proc.wait()
                self.fail("the copying did not begin within %d s" % WAIT)
            time.sleep(0.005)
        proc.send_signal(sig)
        try:
            return proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.fail("the run did not end after signal %d" % sig)


@unittest.skipUnless(PACK and (LINUX or RUNNER), "needs brimlow-pack on Linux or under Wine")
class PackInterruptTest(InterruptTestCase):
    def make_folder(self):
        """A pack folder whose files take seconds to copy: many sparse files,
        each read and written (files of 8 MiB and more may be copied inside
        the system, which can be instant)."""
        folder = self.path("in")
        os.makedirs(folder)
        write(os.path.join(folder, "pack.json"),
                   '{"name": "Stone", "id": "abcdefgh", "version": "1", "author": ""}')
        for i in range(300):
            sparse(os.path.join(folder, "walls", "w%03d.png" % i), 7 << 20)
        return folder

    def test_signals_leave_no_temporary_pack_and_keep_the_old_one(self):
        folder = self.make_folder()
        # A killed run can only leave nothing when its pack has no name yet.
        unnamed = LINUX and tmpfile_supported(self.tmp)
        signals = HANDLED + ([signal.SIGKILL] if unnamed else [])
        for sig in signals:
            for old in (None, b"the old pack"):
                with self.subTest(signal=sig.name, overwrite=old is not None):
                    out = self.path("out-%s-%s" % (sig.name, bool(old)))
                    os.makedirs(out)
                    pack = os.path.join(out, "Stone.brimlow_pack")
                    args = ["in", out]
                    if old is not None:
                        write(pack, old)
                        args = ["-overwrite"] + args
                    proc = start(PACK, args, self.tmp)
                    if LINUX:
                        # A file below walls/, not walls/ itself: the walk holds
                        # that folder open before any copy starts.
                        walls = os.path.join(folder, "walls")
                        copying = lambda: holds_open(proc.pid, walls)  # noqa: E731
                    else:
                        copying = lambda: glob.glob(os.path.join(out, ".*.tmp"))  # noqa: E731
                    status = self.interrupt(proc, sig, copying)
                    self.assertEqual(status, interrupted_status(sig))
                    self.assertEqual(os.listdir(out), [] if old is None else ["Stone.brimlow_pack"])
                    if old is not None:
                        self.assertEqual(read(pack), old)

    @unittest.skipUnless(LINUX, "SIGTERM reaches the program as a signal only on Linux")
    def test_log_lines_written_before_a_signal_stay_in_a_redirected_output(self):
        folder = self.make_folder()
        write(os.path.join(folder, "walls", "W000.png"), b"W")
        log = self.path("log.txt")
        with open(log, "wb") as out:
            proc = subprocess.Popen([PACK, "in", "out"], cwd=self.tmp, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.DEVNULL,
                                    preexec_fn=lambda: signal.signal(signal.SIGTERM, signal.SIG_DFL))
            # A file of walls open is the copying; the walk opens only the folder.
            walls = os.path.join(folder, "walls")
            status = self.interrupt(proc, signal.SIGTERM, lambda: holds_open(proc.pid, walls))
        self.assertEqual(status, -signal.SIGTERM)
        # The walk's warning came before the copying: its line is there, whole.
        lines = [line for line in plain(read(log).decode(errors="replace")).splitlines(True)
                 if "resource paths differ only in letter case" in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("WARN") and lines[0].endswith("\n"), lines)


    def test_signals_keep_the_pack_json_that_editpack_replaced(self):
        # The old pack.json, whose id the maps refer to, is back after an
        # interrupt; a killed run leaves the new one in place and the old
        # one beside it, never no pack.json.
        folder = self.make_folder()
        packjson = os.path.join(folder, "pack.json")
        old = read(packjson)
        unnamed = LINUX and tmpfile_supported(self.tmp)
        for sig in HANDLED + ([signal.SIGKILL] if unnamed else []):
            with self.subTest(signal=sig.name):
                out = self.path("out-%s" % sig.name)
                os.makedirs(out)
                proc = start(PACK, ["-editpack", "-name", "Stone", "-version", "2", "in", out],
                             self.tmp)
                if LINUX:  # a file below walls/, not the new pack.json
                    walls = os.path.join(folder, "walls")
                    copying = lambda: holds_open(proc.pid, walls)  # noqa: E731
                else:
                    copying = lambda: glob.glob(os.path.join(out, ".*.tmp"))  # noqa: E731
                status = self.interrupt(proc, sig, copying)
                self.assertEqual(status, interrupted_status(sig))
                self.assertEqual(os.listdir(out), [])
                kept = glob.glob(os.path.join(folder, ".pack.json.*"))
                if sig == signal.SIGKILL:
                    self.assertIn(b'"version": "2"', read(packjson))
                    self.assertEqual(len(kept), 1, kept)
                    self.assertEqual(read(kept[0]), old)
                    os.replace(kept[0], packjson)
                else:
                    self.assertEqual(read(packjson), old)
                    self.assertEqual(kept, [])


@needs("UNPACK")
class UnpackInterruptTest(InterruptTestCase):
    def test_signals_leave_no_partial_file_and_keep_the_replaced_one(self):
        big_pack(self.path("Stone.brimlow_pack"), 3 << 30)
        for sig in HANDLED + [signal.SIGKILL]:
            for overwrite in (False, True):
                # A killed run cannot clean up: it is only checked for the
                # file being replaced, which stays whole.
                if sig == signal.SIGKILL and not overwrite:
                    continue
                with self.subTest(signal=sig.name, overwrite=overwrite):
                    out = self.path("x-%s-%s" % (sig.name, overwrite))
                    walls = os.path.join(out, "Stone", "walls")
                    big = os.path.join(walls, "big.png")
                    args = ["Stone.brimlow_pack", out]
                    if overwrite:
                        os.makedirs(walls)
                        write(big, b"the old file")
                        args = ["-overwrite"] + args
                    proc = start(UNPACK, args, self.tmp)
                    status = self.interrupt(
                        proc, sig, lambda: bool(glob.glob(os.path.join(walls, ".brimlow-*.tmp"))) if overwrite
                        else os.path.exists(big))
                    self.assertEqual(status, -sig if sig == signal.SIGKILL else interrupted_status(sig))
                    names = sorted(os.listdir(walls))
                    if sig == signal.SIGKILL:
                        names = [n for n in names if not n.startswith(".brimlow-")]
                    self.assertEqual(names, ["a.png", "big.png"] if overwrite else ["a.png"])
                    if overwrite:
                        self.assertEqual(read(big), b"the old file")


def strace_works():
    """Whether strace is there and may trace here (ptrace can be barred)."""
    if not LINUX or not shutil.which("strace"):
        return False
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


# The calls that give a finished file its name (or move it over another).
NAMING = "linkat,rename,renameat,renameat2"
RENAMING = "rename,renameat,renameat2"


def run_signalled_at(program, args, cwd, calls, sig=signal.SIGTERM):
    """Runs the program under strace, which sends it `sig` as it enters
    any of the system calls `calls`: the signal arrives at that exact
    point. Returns the exit status."""
    command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls,
               "-e", "inject=%s:signal=%s" % (calls, sig.name[3:]), program] + args
    # The sanitizer build's leak check can not run under ptrace.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=WAIT).returncode


@unittest.skipUnless(PACK and UNPACK and strace_works(), "needs the programs on Linux and strace")
class CommitInterruptTest(InterruptTestCase):
    """An interrupt that arrives while a finished file is given its name."""

    def test_pack_run_succeeds_once_the_pack_is_committed(self):
        folder = self.path("in")
        os.makedirs(os.path.join(folder, "walls"))
        write(os.path.join(folder, "pack.json"),
                   '{"name": "Stone", "id": "abcdefgh", "version": "1", "author": ""}')
        write(os.path.join(folder, "walls", "a.png"), b"a wall")
        expected = self.path("expected")
        self.assertEqual(subprocess.run([PACK, "in", expected], cwd=self.tmp).returncode, 0)
        want = read(os.path.join(expected, "Stone.brimlow_pack"))
        for calls in (NAMING, RENAMING):
            for sig in CATCHABLE:
                for old in (None, b"the old pack"):
                    with self.subTest(calls=calls, signal=sig.name, overwrite=old is not None):
                        out = self.path("out-%s-%s-%s" % (calls, sig.name, bool(old)))
                        os.makedirs(out)
                        pack = os.path.join(out, "Stone.brimlow_pack")
                        args = ["in", out]
                        if old is not None:
                            write(pack, old)
                            os.chmod(pack, 0o600)
                            args = ["-overwrite"] + args
                        status = run_signalled_at(PACK, args, self.tmp, calls, sig)
                        self.assertEqual(status, 0)
                        self.assertEqual(os.listdir(out), ["Stone.brimlow_pack"])
                        self.assertEqual(read(pack), want)
                        if old is not None:
                            self.assertEqual(os.stat(pack).st_mode & 0o777, 0o600)

    def test_editpack_keeps_one_pack_json_at_every_step(self):
        # Signalled as pack.json is replaced step by step: the new one made
        # and named aside, the old one kept under a second name, the new
        # one moved in, the old one's second name removed. Until the last
        # step the run is interrupted and the old pack.json, whose id the
        # maps refer to, is back; from the last step on the new one is
        # final and the run ends with status 0. Nothing is left beside it.
        folder = self.path("in")
        os.makedirs(folder)
        packjson = os.path.join(folder, "pack.json")
        old = b'{"name": "Stone", "id": "abcdefgh", "version": "1", "author": ""}'
        steps = [("linkat", None), ("rename", None), ("unlink,unlinkat", 0)]
        for genpack in (True, False):
            for calls, final in steps:
                for sig in CATCHABLE:
                    with self.subTest(genpack=genpack, calls=calls, signal=sig.name):
                        write(packjson, old)
                        out = self.path("out-%s-%s-%s" % (genpack, calls, sig.name))
                        args = ["-editpack", "-name", "Stone", "-version", "2", "in"]
                        args = ["-genpack"] + args if genpack else args + [out]
                        status = run_signalled_at(PACK, args, self.tmp, calls, sig)
                        self.assertEqual(sorted(os.listdir(folder)), ["pack.json"])
                        if final is not None:
                            self.assertEqual(status, final)
                        self.assertIn(status, (0, -sig))
                        if status == 0:
                            self.assertIn(b'"version": "2"', read(packjson))
                        else:
                            self.assertEqual(read(packjson), old)
                            self.assertFalse(os.path.exists(out) and os.listdir(out))

    def test_unpack_ends_after_the_replaced_file_is_committed(self):
        big_pack(self.path("Stone.brimlow_pack"), 10)
        for sig in CATCHABLE:
            with self.subTest(signal=sig.name):
                out = self.path("x-%s" % sig.name)
                walls = os.path.join(out, "Stone", "walls")
                os.makedirs(walls)
                write(os.path.join(walls, "a.png"), b"the old file")
                status = run_signalled_at(UNPACK, ["-overwrite", "Stone.brimlow_pack", out],
                                          self.tmp, RENAMING, sig)
                # The run is not done: the interrupt ends it once the file
                # that replaces a.png has its name, whole.
                self.assertEqual(status, -sig)
                self.assertEqual(sorted(os.listdir(walls)), ["a.png"])
                self.assertEqual(read(os.path.join(walls, "a.png")), b"abcde")


if __name__ == "__main__":
    unittest.main()
