"""End-to-end tests of what the programs show on a terminal: the progress
line on standard error, the closing line that replaces it, and nothing
added at all when the streams are pipes or files.

The programs run under a pseudo-terminal (Python's pty), whose output
arrives with "\\r\\n" for each newline. Under Wine the terminal is the
program's console; Wine's console adds cursor escapes and carriage returns
of its own, which are dropped (or made the spaces they stand for) before
the output is checked.
"""

import fcntl
import glob
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import packlib  # noqa: E402
from packlib import big_pack  # noqa: E402
from proglib import (INSPECT, PACK, RUNNER, UNPACK, ProgramTestCase, command,  # noqa: E402
                     holds_open, native, read, run, sparse, write)
COLUMNS = 200
PACK_JSON = b'{"name": "Stone", "id": "abcdefgh", "version": "1", "author": ""}'
SECONDS = r"\d+\.\d s"
LOG_SECONDS = re.compile(rb"\[\d{4}\]")
WEBP = b"RIFF\x14\x00\x00\x00WEBPVP8L\x08\x00\x00\x00\x2f\x00\x00\x00\x00\x00\x00\x00"


def png(data_size=1):
    """A PNG image that loads: one grey pixel, its image data `data_size`
    bytes long."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", bytes(data_size)) + chunk(b"IEND", b""))


def run_on_terminal(program, args, cwd, stdout=True, stderr=True, while_running=None):
    """Runs the program with the chosen streams on a new pseudo-terminal
    (the others are pipes); `while_running(proc)`, if given, is called once
    the program started. Returns (status, terminal bytes, stdout pipe
    bytes, stderr pipe bytes)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, COLUMNS, 0, 0))

    def default_signals():
        signal.signal(signal.SIGINT, signal.SIG_DFL)

    # Under Wine a program alone on its console waits for Enter before it
    # closes (as when started from Explorer); its input is no console here.
    proc = subprocess.Popen(command(program, args), cwd=cwd,
                            stdin=subprocess.DEVNULL if RUNNER else slave,
                            stdout=slave if stdout else subprocess.PIPE,
                            stderr=slave if stderr else subprocess.PIPE,
                            preexec_fn=default_signals)
    os.close(slave)
    if while_running is not None:
        # The terminal's output is read meanwhile, so the program never
        # waits for room on it.
        box = {}
        reader = threading.Thread(target=lambda: box.update(r=read_terminal(master)))
        reader.start()
        try:
            while_running(proc)
        finally:
            reader.join(timeout=300)
        return finish_on_terminal(proc, master, box.get("r", b""))
    return finish_on_terminal(proc, master, read_terminal(master))


def read_terminal(master):
    shown = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's last user is gone
            break
        if not chunk:
            break
        shown += chunk
    return bytes(shown)


def finish_on_terminal(proc, master, shown):
    os.close(master)
    out, err = proc.communicate(timeout=300)
    if RUNNER:
        shown = re.sub(rb"\x1b\[(\?25[lh]|K)", b"", bytes(shown)).replace(b"\r\r\n", b"\r\n")
        # Over blanks it has drawn, the console moves the cursor instead of
        # writing spaces.
        shown = re.sub(rb"\x1b\[(\d+)C", lambda m: b" " * int(m.group(1)), shown)
    return proc.returncode, bytes(shown), out or b"", err or b""


PROMPT = b"Press Enter to close this window."


def run_alone_on_console(program, args, cwd, streams, answer=b"", think=0.0):
    """Runs the program under Wine from a new pseudo-terminal, which makes
    it the only process on its console, with the streams named in
    `streams` ("in", "out", "err") on that console and the others pipes.
    A prompt to press Enter is answered, so a wrong wait ends too; a
    question ("[y/N]") gets `answer` and Enter, `think` seconds after it
    was shown. Returns
    (status, what the terminal showed, Wine's own cursor escapes taken
    out)."""
    master, slave = pty.openpty()
    # Wide enough for a log line with its paths on one row.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 1000, 0, 0))
    pipe = subprocess.PIPE
    proc = subprocess.Popen(command(program, args), cwd=cwd,
                            stdin=slave if "in" in streams else subprocess.DEVNULL,
                            stdout=slave if "out" in streams else pipe,
                            stderr=slave if "err" in streams else pipe)
    os.close(slave)
    shown = bytearray()
    deadline = time.monotonic() + 120
    asked = None  # when the question showed
    while proc.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's last user is gone
                break
            if not chunk:
                break
            shown += chunk
        if b"[y/N]" in shown and asked is None:
            asked = time.monotonic()
        if b"[y/N]" in shown and PROMPT not in shown and time.monotonic() >= asked + think:
            # As for the prompt: until the console reads it. Answers it
            # reads beyond the first end the wait for Enter.
            os.write(master, answer + b"\r")
        if PROMPT in shown:
            # Until the console reads it: a key pressed earlier is lost.
            os.write(master, b"\r")
    # What the program wrote just before it ended.
    while select.select([master], [], [], 0.5)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    proc.communicate(timeout=120)
    shown = re.sub(rb"\x1b\[(\?25[lh]|K)", b"", bytes(shown)).replace(b"\r\r\n", b"\r\n")
    return proc.returncode, shown


def rows(shown):
    """The rows a terminal ends up showing: a carriage return goes back to
    the row's start and the text after it overwrites what was there."""
    done, row, col = [], [], 0
    for ch in shown.decode(errors="replace"):
        if ch == "\n":
            done.append("".join(row).rstrip(" "))
            row, col = [], 0
        elif ch == "\r":
            col = 0
        else:
            if col < len(row):
                row[col] = ch
            else:
                row.append(ch)
            col += 1
    if row:
        done.append("".join(row).rstrip(" "))
    return done


# How the programs join a folder and a name.
SEP = "\\\\" if RUNNER else "/"
PLAIN_SEP = "\\" if RUNNER else "/"


@unittest.skipUnless(PACK and UNPACK and os.name == "posix", "needs a POSIX system")
class TerminalTest(ProgramTestCase):
    def setUp(self):
        super().setUp()
        # Images that load, less than 1 KiB in all.
        self.images = {"walls/a.png": png(370), "walls/b.png": png(140), "c.webp": WEBP}
        for rel, data in self.images.items():
            write(os.path.join(self.tmp, "in", rel), data)
        write(os.path.join(self.tmp, "in", "pack.json"), PACK_JSON)
        write(os.path.join(self.tmp, "in", "notes.txt"), b"left out")

    def test_closing_lines(self):
        packed = 2 * len(PACK_JSON) + sum(len(d) for d in self.images.values())
        unpacked = packed - len(PACK_JSON)
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        self.assertEqual(status, 0, shown)
        self.assertRegex(shown.decode(), r"\Apacked 4 files and the pack's metadata \(%d B\) into out%sStone\.brimlow_pack"
                         r" in %s\r\n1 file of other kinds left out: notes\.txt\r\n\Z"
                         % (packed, SEP, SECONDS))

        status, shown, _, _ = run_on_terminal(UNPACK, ["out/Stone.brimlow_pack", "x"], self.tmp)
        self.assertEqual(status, 0, shown)
        self.assertRegex(shown.decode(), r"\Aunpacked 4 files \(%d B\) into x%sStone in %s\r\n\Z"
                         % (unpacked, SEP, SECONDS))

        # With -overwrite the line says how many files were there before.
        os.remove(os.path.join(self.tmp, "x", "Stone", "c.webp"))
        for args, replaced in [(["-overwrite", "out/Stone.brimlow_pack", "x"], "3 existing files"),
                               (["-O", "out/Stone.brimlow_pack", "y"], "no existing file")]:
            status, shown, _, _ = run_on_terminal(UNPACK, args, self.tmp)
            self.assertEqual(status, 0, shown)
            # After a Warn line for each file replaced.
            self.assertRegex(rows(shown)[-1], r"\Aunpacked 4 files \(%d B\) into %s%sStone in %s; "
                             r"replaced %s\Z" % (unpacked, args[-1], SEP, SECONDS, replaced))

        # A failure after some files says how far the run got, after the
        # Fatal line. The entries come in byte order: c.webp, pack.json,
        # walls/a.png (in the way), walls/b.png.
        os.remove(os.path.join(self.tmp, "x", "Stone", "c.webp"))
        os.remove(os.path.join(self.tmp, "x", "Stone", "pack.json"))
        status, shown, _, _ = run_on_terminal(UNPACK, ["out/Stone.brimlow_pack", "x"], self.tmp)
        self.assertEqual(status, 1, shown)
        lines = rows(shown)
        self.assertIn("FATA", lines[-3])
        self.assertRegex(lines[-2], r"\Aunpacking stopped after 2 of 4 files \(%d B of %d B\) in %s\Z"
                         % (len(WEBP) + len(PACK_JSON), unpacked, SECONDS))
        # The log names the entry by its path in the pack; the file is
        # named as well.
        self.assertIn('="res://packs/abcdefgh/walls/a.png"', lines[-4])
        self.assertEqual(lines[-1], "the entry's file on disk: %s" % native(
            os.path.join(self.tmp, "x", "Stone", "walls", "a.png")))

    def test_closing_lines_say_what_pack_json_became(self):
        # -genpack names what it wrote; -editpack warns of the new id, which
        # the maps that use the pack refer to, and of an author it emptied.
        os.mkdir(os.path.join(self.tmp, "g"))
        status, shown, _, _ = run_on_terminal(
            PACK, ["-genpack", "-name", "Swamp Village", "-version", "1.0.0", "g"], self.tmp)
        self.assertEqual(status, 0, shown)
        made = json.loads(read(os.path.join(self.tmp, "g", "pack.json")))
        self.assertEqual(rows(shown), ["wrote g%spack.json: Swamp Village 1.0.0, id %s"
                                       % (PLAIN_SEP, made["id"])])

        write(os.path.join(self.tmp, "in", "pack.json"), PACK_JSON.replace(b'""', b'"Me"'))
        new_id = ("the pack now has a new id (%s; it was %s): maps made with the old pack "
                  "will not find its assets. To raise the version and keep the id, edit "
                  "\"version\" in pack.json.")

        def edit(args):
            status, shown, _, _ = run_on_terminal(PACK, args, self.tmp)
            self.assertEqual(status, 0, shown)
            made = json.loads(read(os.path.join(self.tmp, "in", "pack.json")))
            return rows(shown), made["id"]

        got, first = edit(["-editpack", "-name", "Stone", "-version", "2", "in", "out"])
        # After the Warn line "Overwriting pack.json".
        self.assertTrue(got[-4].startswith("packed 4 files and the pack's metadata"), got)
        self.assertEqual(got[-3:], ["1 file of other kinds left out: notes.txt",
                                   new_id % (first, "abcdefgh"),
                                   "the author is now empty (it was Me; -author sets it)"])
        # No author to lose this time.
        got, second = edit(["-E", "-G", "-N", "Stone", "-V", "3", "-A", "You", "in"])
        self.assertEqual(got[-2:], ["wrote in%spack.json: Stone 3, id %s" % (PLAIN_SEP, second),
                               new_id % (second, first)])

        # Refused without -editpack: the option to add is named, not the
        # overwrite the error speaks of.
        for args in (["-G", "-N", "Stone", "-V", "4", "in"], ["-N", "Stone", "-V", "4", "in", "o"]):
            with self.subTest(args=args):
                status, shown, _, _ = run_on_terminal(PACK, args, self.tmp)
                self.assertEqual(status, 1, shown)
                self.assertEqual(rows(shown)[-1],
                                 "in%spack.json is there already: add -editpack to replace it (the "
                                 "pack then gets a new id; to keep the id, edit pack.json instead)"
                                 % PLAIN_SEP)
        self.assertEqual(json.loads(read(os.path.join(self.tmp, "in", "pack.json")))["id"], second)

    @unittest.skipUnless(INSPECT, "needs brimlow-inspect")
    def test_check_of_a_sound_pack_says_so(self):
        # The example folder packs into a pack without a problem.
        folder = os.path.join(os.environ.get("BRIMLOW_SOURCE_DIR", ""), "examples")
        r = run(PACK, [folder, "ex"], cwd=self.tmp)
        self.assertEqual(r.returncode, 0, r.stdout)
        status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "ex/Mossy Ruins.brimlow_pack"],
                                              self.tmp)
        self.assertEqual((status, rows(shown)), (0, ["no problems found (7 files)"]))
        # So does the folder, checked before it is packed.
        status, shown, _, _ = run_on_terminal(INSPECT, ["-check", folder], self.tmp)
        self.assertEqual((status, rows(shown)), (0, ["no problems found (7 files)"]))
        piped = run(INSPECT, ["-check", folder], cwd=self.tmp)
        self.assertEqual((piped.returncode, piped.stdout, piped.stderr), (0, b"", b""))
        # Not a word of it elsewhere, nor for a pack with a problem.
        piped = run(INSPECT, ["-check", "ex/Mossy Ruins.brimlow_pack"], cwd=self.tmp)
        self.assertEqual((piped.returncode, piped.stdout, piped.stderr), (0, b"", b""))
        write(os.path.join(self.tmp, "in", "cut.png"), png()[:20])
        run(PACK, ["in", "out"], cwd=self.tmp)
        status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "out/Stone.brimlow_pack"],
                                              self.tmp)
        self.assertNotIn("no problems", shown.decode(), shown)
        status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "in"], self.tmp)
        self.assertNotIn("no problems", shown.decode(), shown)

    @unittest.skipUnless(INSPECT, "needs brimlow-inspect")
    def test_a_check_counts_its_problems_and_a_bad_pack_json_stops_nothing(self):
        # pack.json packing refuses is named, and the rest of the folder is
        # checked all the same.
        write(os.path.join(self.tmp, "in", "cut.png"), png()[:20])
        write(os.path.join(self.tmp, "in", "well.png"), png(300)[:150])
        for text in [b'{"name": "Stone", "id": "abcdefgh",\n}', b'{"name": "", "id": "abcdefgh"}']:
            write(os.path.join(self.tmp, "in", "pack.json"), text)
            status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "in"], self.tmp)
            got = [LOG_SECONDS.sub(b"", r.encode()).decode() for r in rows(shown)]
            self.assertEqual(status, 1, got)
            self.assertEqual(sum("WARN" in r and "file will not load" in r for r in got), 2, got)
            self.assertFalse(any("FATA" in r for r in got), got)
            self.assertTrue(any("pack.json" in r and "ERRO" in r for r in got), got)
            self.assertRegex(got[-1], r"^3 problems: (can't parse|invalid) pack.json \(1\), "
                                      r"file will not load \(2\)$")
        # A pack with a problem ends with its count too; through pipes
        # nothing is added.
        write(os.path.join(self.tmp, "in", "pack.json"), PACK_JSON)
        os.remove(os.path.join(self.tmp, "in", "well.png"))
        status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "in"], self.tmp)
        self.assertEqual((status, rows(shown)[-1]), (0, "1 problem: file will not load (1)"))
        run(PACK, ["in", "out"], cwd=self.tmp)
        status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "out/Stone.brimlow_pack"], self.tmp)
        self.assertEqual((status, rows(shown)[-1]), (0, "1 problem: file will not load (1)"))
        piped = run(INSPECT, ["-check", "out/Stone.brimlow_pack"], cwd=self.tmp)
        self.assertNotIn(b"problem", piped.stdout + piped.stderr)

    @unittest.skipUnless(INSPECT, "needs brimlow-inspect")
    @unittest.skipIf(RUNNER, "said for Linux users: on Windows the pair is an error of its own")
    def test_names_windows_can_not_hold_apart_are_said_in_plain_words(self):
        write(os.path.join(self.tmp, "in", "walls", "A.png"), png(10))
        line = ("Windows users will not be able to unpack this pack: walls/A.png and walls/a.png "
                "differ only in letter case (rename one of them)")
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        self.assertEqual(status, 0, shown)
        self.assertIn(line, rows(shown), shown)
        for target in ["in", "out/Stone.brimlow_pack"]:
            status, shown, _, _ = run_on_terminal(INSPECT, ["-check", target], self.tmp)
            self.assertEqual(status, 0, shown)
            self.assertEqual(rows(shown)[-2:][0], line)
        # Through pipes, the log alone.
        piped = run(PACK, ["in", "piped"], cwd=self.tmp)
        self.assertNotIn(b"Windows users", piped.stdout + piped.stderr)

    @unittest.skipUnless(INSPECT, "needs brimlow-inspect")
    def test_a_refused_pack_json_is_said_in_plain_words(self):
        cases = [
            (b'{\n  "name": "Stone",\n  "id": "abcdefgh",\n  "version": "1",\n  "author": "",\n}',
             "pack.json has a comma after its last item (line 5, column 15): remove that comma"),
            (b'{"name": "Stone", "id": "abcdefgh", "version": "1", "author": "Ren\xe9"}',
             "pack.json is not saved as UTF-8 (a letter at line 1, column 67): open it in a text "
             "editor and save it as UTF-8 (in Notepad: Save as, Encoding UTF-8)"),
        ]
        for text, words in cases:
            write(os.path.join(self.tmp, "in", "pack.json"), text)
            status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "in"], self.tmp)
            self.assertEqual(status, 1, shown)
            self.assertEqual(rows(shown)[-2], words)
            status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
            self.assertEqual((status, rows(shown)[-1]), (1, words))
            # Through pipes, the log alone.
            piped = run(PACK, ["in", "out"], cwd=self.tmp)
            self.assertNotIn(words.encode(), piped.stdout + piped.stderr)
        # A comma inside a string is no fault of the kind.
        write(os.path.join(self.tmp, "in", "pack.json"), b'{"name": "a,}", "id": ""}')
        status, shown, _, _ = run_on_terminal(INSPECT, ["-check", "in"], self.tmp)
        self.assertNotIn("comma", "".join(rows(shown)[-2:]))

    @unittest.skipUnless(INSPECT, "needs brimlow-inspect")
    def test_a_file_that_is_no_pack_is_named_by_what_it_starts_like(self):
        cases = [
            (b"\x89PNG\r\n\x1a\n" + b"\0" * 20, " (it starts like a PNG image)"),
            (b"\xff\xd8\xff\xe0" + b"\0" * 20, " (it starts like a JPEG image)"),
            (b"RIFF\x10\0\0\0WEBPVP8 ", " (it starts like a WebP image)"),
            (b"PK\x03\x04" + b"\0" * 30, " (it starts like a ZIP archive)"),
            (b"8BPS\0\1" + b"\0" * 30, " (it starts like a Photoshop file)"),
            (b'\xef\xbb\xbf\r\n  {"name": "Stone"}', " (it starts like a JSON document)"),
            ("Дома и лампы\n".encode() * 9, " (it starts like text)"),
            # The look takes 64 bytes: text whose 64th byte falls inside a
            # character of 4, 3 or 2 bytes is still text; a character cut
            # short before the 64th byte is not.
            (b"a" * 61 + "\U0001f600".encode() * 2, " (it starts like text)"),
            (b"a" * 62 + "\U0001f600".encode() * 2, " (it starts like text)"),
            (b"a" * 63 + "\u20ac".encode() * 2, " (it starts like text)"),
            (b"a" * 63 + "\u00e9".encode() * 2, " (it starts like text)"),
            (b"a" * 60 + "\U0001f600".encode()[:3] + b"a" * 10, ""),
            # Only the 64 bytes are looked at: what follows does not count,
            # the 64th does.
            (b"a" * 60 + "\U0001f600".encode(), " (it starts like text)"),
            (b"a" * 64 + b"\x01", " (it starts like text)"),
            (b"a" * 63 + b"\x01a", ""),
            # Text is printable: control characters (0x1f, DEL) are not.
            (b"text\x1fmore", ""),
            (b"text\x7fmore", ""),
            (b"a~b c", " (it starts like text)"),
            (b"  \r\n\t ", " (it starts like text)"),
            (b'\xef\xbb\xbf{"name": "Stone"}', " (it starts like a JSON document)"),
            (b"\xef\xbb\xbf\xc3", " (it starts like text)"),
            (b"\x7fELF", " (it is a program with no pack at its end)"),
            (b"abc", " (it starts like text)"),
            (b"a", " (it starts like text)"),
            (b"MZ\x90\0" + b"\0" * 60, " (it is a program with no pack at its end)"),
            (b"\x7fELF\2\1\1" + b"\0" * 60, " (it is a program with no pack at its end)"),
            (b"", " (it is empty)"),
            (b"\x01\x02\x03\x04garbage", ""),
        ]
        for data, like in cases:
            with self.subTest(data=data[:8], size=len(data)):
                write(os.path.join(self.tmp, "f.brimlow_pack"), data)
                status, shown, out, _ = run_on_terminal(INSPECT, ["f.brimlow_pack"], self.tmp,
                                                        stdout=False)
                self.assertEqual(status, 1)
                self.assertEqual(rows(shown), ["not a pack" + like])
                # The log lines stay as they are, and nothing is added
                # without a terminal.
                piped = run(INSPECT, ["f.brimlow_pack"], cwd=self.tmp)
                self.assertEqual((piped.returncode, piped.stdout, piped.stderr), (1, out, b""))
        # A pack, even one that cannot be read whole, is no such case.
        self.assertEqual(run(PACK, ["in", "out"], cwd=self.tmp).returncode, 0)
        whole = read(os.path.join(self.tmp, "out", "Stone.brimlow_pack"))
        write(os.path.join(self.tmp, "f.brimlow_pack"), whole[:100])
        status, shown, _, _ = run_on_terminal(INSPECT, ["f.brimlow_pack"], self.tmp, stdout=False)
        self.assertEqual((status, rows(shown)), (1, []))

    def test_a_pack_cut_short_is_said_once(self):
        self.assertEqual(run(PACK, ["in", "out"], cwd=self.tmp).returncode, 0)
        whole = read(os.path.join(self.tmp, "out", "Stone.brimlow_pack"))
        write(os.path.join(self.tmp, "cut.brimlow_pack"), whole[:len(whole) - 300])
        status, shown, _, _ = run_on_terminal(UNPACK, ["cut.brimlow_pack", "x"], self.tmp)
        self.assertEqual(status, 1, shown)
        # Above 1 KiB, below 2 KiB in all.
        self.assertEqual(rows(shown)[-1], "the pack ends at %d B but its table points to %.1f KiB: "
                         "it is cut short (an interrupted download?)"
                         % (len(whole) - 300, len(whole) / 1024))
        piped = run(UNPACK, ["cut.brimlow_pack", "y"], cwd=self.tmp)
        self.assertEqual(piped.returncode, 1)
        self.assertNotIn(b"cut short", piped.stdout + piped.stderr)

    def test_outside_text_is_shown_escaped(self):
        # A pack name from pack.json, a pack file's name: what would steer
        # the terminal shows as the log shows it. Windows allows no C0
        # controls in names.
        name = "St\u009bo\u202ene" + ("" if RUNNER else "\x1b]0;PWNED\x07\x1b[2J")
        shown_name = "St\\u009bo\\u202ene" + ("" if RUNNER else "\\x1b]0;PWNED\\a\\x1b[2J")

        def steers(shown):
            text = shown.decode(errors="replace")
            return [c for c in ["\x07", "\x1b]", "\x1b[2J", "\u009b", "\u202e"] if c in text]

        write(os.path.join(self.tmp, "in", "pack.json"),
              json.dumps({"name": name, "id": "abcdefgh", "version": "1", "author": ""}).encode())
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        self.assertEqual(status, 0, shown)
        self.assertEqual(steers(shown), [], shown)
        self.assertRegex(rows(shown)[-2], r"\Apacked 4 files and the pack's metadata \(\d+ B\) into out%s%s\.brimlow_pack in "
                         % (SEP, re.escape(shown_name)))

        status, shown, _, _ = run_on_terminal(UNPACK, ["out/%s.brimlow_pack" % name, "x"], self.tmp)
        self.assertEqual(status, 0, shown)
        self.assertEqual(steers(shown), [], shown)
        self.assertRegex(rows(shown)[-1], r"\Aunpacked 4 files \(\d+ B\) into x%s%s in "
                         % (SEP, re.escape(shown_name)))

        # The -vv line of a pack inside an executable names the file.
        with open(os.path.join(self.tmp, "out", name + ".brimlow_pack"), "rb") as f:
            write(os.path.join(self.tmp, name + ".exe"), packlib.embed(b"MZ" + bytes(30), f.read()))
        status, shown, _, _ = run_on_terminal(UNPACK, ["-vv", name + ".exe", "y"], self.tmp)
        self.assertEqual(status, 0, shown)
        self.assertEqual(steers(shown), [], shown)
        self.assertRegex(shown.decode(),
                         re.escape("looks like a self-contained exe" + shown_name) + r"[ \r]")

    def test_files_left_out_are_named_with_what_would_take_them_in(self):
        for rel in ["concept.psd", "art/a.jpeg", "art/b.GIF", "c.tga", "d.bmp", "e.txt"]:
            write(os.path.join(self.tmp, "in", rel), b"x")
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        self.assertEqual(status, 0, shown)
        self.assertEqual(rows(shown)[1:], [
            "7 files of other kinds left out: art/a.jpeg, art/b.GIF, c.tga, concept.psd, d.bmp "
            "and 2 more (-vv lists them)",
            "to pack the .jpeg files, rename them to .jpg",
            "to pack the .gif, .tga and .bmp files, save them as PNG images (.png)"])
        # As the line says: -vv lists every one of them.
        piped = run(PACK, ["-vv", "-O", "in", "out"], cwd=self.tmp)
        self.assertEqual(piped.returncode, 0, piped.stdout)
        listed = [line for line in piped.stdout.decode().splitlines()
                  if "Invalid file ext, not including." in line]
        self.assertEqual(len(listed), 7, listed)
        for name in ["a.jpeg", "b.GIF", "c.tga", "concept.psd", "d.bmp", "e.txt", "notes.txt"]:
            self.assertTrue(any(name in line for line in listed), name)

    def test_hidden_files_packed_are_named(self):
        hidden = ["walls/.x.png", ".old_lantern.png", ".git/a.json"]
        for rel in hidden:
            write(os.path.join(self.tmp, "in", rel), b"{}" if rel.endswith("json") else png())
        write(os.path.join(self.tmp, "in", ".notes.txt"), b"left out, so not packed")
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        self.assertEqual(status, 0, shown)
        line = [r for r in rows(shown) if "hidden" in r]
        self.assertEqual(len(line), 1, rows(shown))
        self.assertTrue(line[0].startswith("3 hidden files packed: "), line)
        named = line[0][len("3 hidden files packed: "):].split(", ")
        self.assertEqual(sorted(n.replace("\\", "/") for n in named), sorted(hidden))
        for rel in hidden[1:]:
            os.remove(os.path.join(self.tmp, "in", rel))
        status, shown, _, _ = run_on_terminal(PACK, ["-O", "in", "out"], self.tmp)
        self.assertIn("1 hidden file packed: walls%s.x.png" % PLAIN_SEP, rows(shown))
        for i in range(6):
            write(os.path.join(self.tmp, "in", ".h%d.png" % i), png())
        status, shown, _, _ = run_on_terminal(PACK, ["-O", "in", "out"], self.tmp)
        line = [r for r in rows(shown) if "hidden" in r]
        self.assertTrue(line and line[0].startswith("7 hidden files packed: "), rows(shown))
        self.assertTrue(line[0].endswith(" and 2 more"), line)
        self.assertEqual(line[0].count(", "), 4, line)

    @unittest.skipIf(RUNNER, "the console breaks the long closing row at its width and drops the "
                     "blank it breaks at, so the row cannot be read back whole there")
    def test_files_that_will_not_load_are_named(self):
        # Small files are looked at whole, large ones (above the gathering
        # size) at their two ends; the reasons are those of -check.
        big = png(40000)
        jpeg = (b"\xff\xd8\xff\xe0\x00\x04ab\xff\xc0\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x11\x00"
                b"\xff\xda\x00\x02" + bytes(40000))
        bad = {"props/sign.png": b"8BPS\x00\x01" + bytes(40),
               "well.png": png(300)[:150],
               "tiles/t.brimlow_tileset": b'{"a": 1 "b": 2}',
               "big cut.png": big[:len(big) - 20],
               "z.jpg": jpeg.replace(b"\xff\xc0", b"\xff\xc9") + b"\xff\xd9",
               "zz.webp": WEBP[:4] + b"\x20" + WEBP[5:]}
        for rel, data in bad.items():
            write(os.path.join(self.tmp, "in", rel), data)
        # Sound large files: bytes after the image's end are not read by a
        # loader, however many (a phone's photo with its video after it).
        video = b"\x00\x00\x00\x18ftypmp42" + bytes(10000)
        write(os.path.join(self.tmp, "in", "big.png"), big + video)
        write(os.path.join(self.tmp, "in", "big.jpg"), jpeg + b"\xff\xd9" + video)
        write(os.path.join(self.tmp, "in", "big.webp"), WEBP + video)
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        self.assertEqual(status, 0, shown)
        want = [
            "1 file of other kinds left out: notes.txt",
            "6 files will not load in brimlow: big cut.png (PNG ends before the end of its image data), "
            "props/sign.png (not a PNG: starts with 8BPS (a Photoshop file)), "
            "tiles/t.brimlow_tileset (JSON error at line 1, column 9: expected ',' or '}'), "
            "well.png (PNG ends before the end of its image data), "
            "z.jpg (JPEG uses arithmetic coding (brimlow loads Huffman-coded JPEGs only)) "
            "and 1 more \u2014 `brimlow-inspect -check` lists them all"]
        got = rows(shown)[1:]
        if RUNNER:
            # The console breaks a row longer than its width.
            got, want = "".join(got), "".join(want)
        self.assertEqual(got, want)
        # Through pipes nothing is added: the output is the log alone, the
        # same as for a folder of sound files.
        piped = subprocess.run(command(PACK, ["-v", "in", "piped"]), cwd=self.tmp, capture_output=True)
        self.assertEqual(piped.returncode, 0)
        self.assertEqual(piped.stderr, b"")
        self.assertNotIn(b"will not load", piped.stdout)

    def test_options_after_the_folders_get_a_note(self):
        note = "note: %s; options must come first, before the folder and file names"
        cases = [
            # The third argument is not read at all: the pack is not replaced.
            (PACK, ["in", "out", "-overwrite"], 0, note % "-overwrite was not read as an option",
             r"packed 4 files and the pack's metadata "),
            (PACK, ["in", "out", "-overwrite"], 1, note % "-overwrite was not read as an option",
             r".*package file already exists at destination and Overwrite not enabled"),
            # "-O" is the folder to unpack into.
            (UNPACK, ["out/Stone.brimlow_pack", "-O", "-v"], 0,
             note % "-O and -v were not read as options",
             r"unpacked 4 files \(\d+ B\) into -O%sStone in " % SEP),
        ]
        for program, args, status, line, then in cases:
            with self.subTest(args=args, status=status):
                got, shown, _, _ = run_on_terminal(program, args, self.tmp)
                self.assertEqual(got, status, shown)
                lines = rows(shown)
                self.assertEqual(lines[0], line)
                self.assertRegex(lines[1], then)
        self.assertTrue(os.path.isdir(os.path.join(self.tmp, "-O", "Stone")))
        # Nothing of it through a pipe.
        piped = run(UNPACK, ["out/Stone.brimlow_pack", "-O", "-v"], cwd=self.tmp)
        self.assertEqual(piped.returncode, 1)
        self.assertNotIn(b"note:", piped.stdout + piped.stderr)

    def interrupt_once(self, watched):
        """A while_running that interrupts the run (Ctrl+C) once `watched()`
        is true."""
        def run(proc):
            deadline = time.monotonic() + 120
            while not watched():
                if proc.poll() is not None or time.monotonic() > deadline:
                    return
                time.sleep(0.005)
            proc.send_signal(signal.SIGINT)
        return run

    def test_interrupted_runs_say_what_they_kept(self):
        folder = os.path.join(self.tmp, "in")
        for i in range(300):
            sparse(os.path.join(folder, "walls", "w%03d.png" % i), 7 << 20)
        for existed in (False, True):
            with self.subTest(existed=existed):
                out = os.path.join(self.tmp, "out-%s" % existed)
                os.makedirs(out)
                if existed:
                    write(os.path.join(out, "Stone.brimlow_pack"), b"the old pack")
                if RUNNER:
                    copying = lambda: glob.glob(os.path.join(out, ".*.tmp"))  # noqa: E731
                else:
                    # A source file open: the copying has begun (the walk
                    # before it holds only the folders open).
                    copying = lambda: holds_open(proc_pid[0], os.path.join(folder, "walls"))  # noqa: E731
                proc_pid = [0]

                def interrupt(proc, copying=copying):
                    proc_pid[0] = proc.pid
                    self.interrupt_once(copying)(proc)

                status, shown, _, _ = run_on_terminal(PACK, ["-O", "in", os.path.basename(out)],
                                                      self.tmp, while_running=interrupt)
                self.assertNotEqual(status, 0, shown)
                kept = "; out-%s%sStone.brimlow_pack is unchanged" % (existed, PLAIN_SEP)
                self.assertEqual(rows(shown)[-1],
                                 "interrupted: no pack written" + (kept if existed else ""))
                self.assertEqual(os.listdir(out), ["Stone.brimlow_pack"] if existed else [])

        big_pack(os.path.join(self.tmp, "Big.brimlow_pack"), 3 << 30)
        big = os.path.join(self.tmp, "x", "Big", "walls", "big.png")
        status, shown, _, _ = run_on_terminal(
            UNPACK, ["Big.brimlow_pack", "x"], self.tmp,
            while_running=self.interrupt_once(lambda: os.path.exists(big)))
        self.assertNotEqual(status, 0, shown)
        self.assertEqual(rows(shown)[-1],
                         "interrupted after 2 of 4 files; every file written is complete")
        self.assertFalse(os.path.exists(big))

    @unittest.skipIf(RUNNER, "compares with runs of the programs through pipes")
    def test_nothing_added_where_no_terminal(self):
        def masked(b):
            return LOG_SECONDS.sub(b"[0000]", b)

        piped = subprocess.run([PACK, "-v", "in", "out"], cwd=self.tmp, capture_output=True)
        self.assertEqual(piped.returncode, 0)
        self.assertEqual(piped.stderr, b"")
        # Standard error on the terminal: standard output as through a pipe.
        status, shown, out, _ = run_on_terminal(PACK, ["-v", "in", "out2"], self.tmp, stdout=False)
        self.assertEqual(status, 0)
        self.assertEqual(masked(out).replace(b"/out2", b"/out"),
                         masked(piped.stdout))
        self.assertRegex(shown.decode(),
                         r"\Apacked 4 files and the pack's metadata .*\r\n1 file of other kinds left out: notes\.txt\r\n\Z")
        # Standard output on the terminal, standard error a pipe: it stays
        # empty, and the terminal shows the log lines alone.
        status, shown, _, err = run_on_terminal(UNPACK, ["-v", "out/Stone.brimlow_pack", "x"],
                                                self.tmp, stderr=False)
        self.assertEqual(status, 0)
        self.assertEqual(err, b"")
        piped = subprocess.run([UNPACK, "-v", "out/Stone.brimlow_pack", "y"], cwd=self.tmp,
                               capture_output=True)
        self.assertEqual(masked(shown).replace(b"\r\n", b"\n"),
                         masked(piped.stdout).replace(b"/y", b"/x"))
        self.assertEqual(piped.stderr, b"")

    @unittest.skipIf(RUNNER, "a long run; under Wine it only takes longer")
    def test_packing_counts_the_folders_files_in_every_line(self):
        # The progress line and the closing line count the same files: those
        # of the folder, without the metadata copy the packer adds.
        sparse(os.path.join(self.tmp, "in", "walls", "big.png"), 1 << 30)
        began = time.monotonic()
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        took = time.monotonic() - began
        self.assertEqual(status, 0, shown)
        self.assertTrue(rows(shown)[0].startswith("packed 5 files and the pack's metadata"), shown)
        progress = re.findall(r"\r(\d+)/(\d+) files  ", shown.decode())
        if took > 1.5:
            self.assertTrue(progress, "no progress line in a run of %.1f s" % took)
        for done, total in progress:
            self.assertEqual(total, "5")
            self.assertLessEqual(int(done), 5)

    def test_a_full_disk_is_said_as_such(self):
        # A small file system of its own (root only) fills up mid-run.
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        if RUNNER or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", out],
                                    capture_output=True).returncode != 0:
            self.skipTest("needs a tmpfs mount")
        self.addCleanup(subprocess.run, ["umount", out])
        write(os.path.join(self.tmp, "in", "walls", "big.png"), os.urandom(1 << 20))
        status, shown, _, _ = run_on_terminal(PACK, ["in", "out"], self.tmp)
        self.assertEqual(status, 1, shown)
        lines = rows(shown)
        self.assertIn("FATA", lines[-2])
        self.assertRegex(lines[-1], r"\Apacking stopped: the disk is full after [\d.]+ KiB of "
                                    r"1\.0 MiB\Z")

    @unittest.skipIf(RUNNER, "under Wine the console now breaks a long INFO row (its absolute outPath) "
                     "at its width, and the broken row reads as a row of its own")
    def test_progress_line_stands_aside_for_log_lines(self):
        big_pack(os.path.join(self.tmp, "Big.brimlow_pack"), 1 << 30)
        began = time.monotonic()
        status, shown, _, _ = run_on_terminal(UNPACK, ["-v", "Big.brimlow_pack", "x"], self.tmp)
        took = time.monotonic() - began
        self.assertEqual(status, 0)
        lines = rows(shown)
        self.assertRegex(lines[-1], r"\Aunpacked 4 files \(1\.0 GiB\) into x[/\\\\]Big in %s\Z" % SECONDS)
        # Every row is a log line or the closing line: the progress line
        # never shares a row and is gone at the end.
        for line in lines[:-1]:
            self.assertTrue(line.startswith("\x1b[36mINFO\x1b[0m["), repr(line))
        # "File [k/5]" for each entry, "writing file" for 4, "unpacking
        # complete", the closing line.
        self.assertEqual(len(lines), 11)
        progress = re.findall(r"\r(\d[\d,]*/4 files  [^\r\n]*)", shown.decode())
        if took > 1.5:
            self.assertTrue(progress, "no progress line in a run of %.1f s" % took)
        for line in progress:
            self.assertLessEqual(len(line.rstrip(" ")), COLUMNS - 1, line)
            self.assertRegex(line, r"\A\d+/4 files  [\d.]+ [KMG]?i?B/1\.0 GiB  [\d.]+ [KMG]?i?B/s"
                                   r"(  walls/(big|z)\.png)? *\Z")


@unittest.skipUnless(INSPECT and RUNNER and os.name == "posix", "needs the programs under Wine")
class ConsoleWaitTest(ProgramTestCase):
    """Under Wine a program started from a terminal is alone on its console,
    as one started from Explorer is on Windows."""

    def test_waits_for_enter_only_when_every_stream_is_the_console(self):
        cases = [
            ({"in", "out", "err"}, True),
            ({"in", "out"}, False),  # error to a file: 2>err.txt
            ({"in", "err"}, False),
            ({"out", "err"}, False),
        ]
        for streams, waits in cases:
            status, shown = run_alone_on_console(INSPECT, ["-check", "missing"], self.tmp, streams)
            self.assertEqual(status, 1, streams)
            self.assertEqual(PROMPT in shown, waits, sorted(streams))


@unittest.skipUnless(PACK and UNPACK and INSPECT and RUNNER and os.name == "posix",
                     "needs the programs under Wine")
class DropTest(ProgramTestCase):
    """A folder dropped on brimlow-pack, or a pack on brimlow-unpack, in
    Explorer: the program is alone on its console with one argument, the
    absolute path of what was dropped."""

    def setUp(self):
        super().setUp()
        self.maps = os.path.join(self.tmp, "Maps")
        self.folder = os.path.join(self.maps, "Ruins")
        write(os.path.join(self.folder, "pack.json"), PACK_JSON.replace(b"Stone", b"Mossy Ruins"))
        # An image that loads: the closing line is the last line.
        write(os.path.join(self.folder, "walls", "a.png"), png(10))
        # Explorer's working folder is not the dropped item's.
        self.cwd = os.path.join(self.tmp, "elsewhere")
        os.makedirs(self.cwd)

    def drop(self, program, args, answer=b"", think=0.0):
        status, shown = run_alone_on_console(program, args, self.cwd, {"in", "out", "err"}, answer,
                                             think)
        lines = rows(shown)
        # The rows above the prompt (after it: the echo of the answers).
        prompts = [i for i, line in enumerate(lines) if line.startswith(PROMPT.decode())]
        self.assertTrue(prompts, lines)
        return status, lines[:prompts[0]]

    def test_a_drop_writes_beside_what_was_dropped_and_says_where(self):
        status, lines = self.drop(PACK, [self.folder])
        self.assertEqual(status, 0, lines)
        pack = os.path.join(self.maps, "Mossy Ruins.brimlow_pack")
        self.assertTrue(os.path.isfile(pack), os.listdir(self.maps))
        self.assertRegex(lines[-1], r"\Apacked 2 files and the pack's metadata \(\d+ B\) into %s in %s\Z"
                         % (re.escape(native(pack)), SECONDS))

        shutil.rmtree(self.folder)
        status, lines = self.drop(UNPACK, [pack])
        self.assertEqual(status, 0, lines)
        out = os.path.join(self.maps, "Mossy Ruins")
        with open(os.path.join(out, "walls", "a.png"), "rb") as f:
            self.assertEqual(f.read(), png(10))
        self.assertRegex(lines[-1], r"\Aunpacked 2 files \(\d+ B\) into %s in %s\Z"
                         % (re.escape(native(out)), SECONDS))

    def test_a_pack_already_there_is_replaced_when_the_answer_is_yes(self):
        pack = os.path.join(self.maps, "Mossy Ruins.brimlow_pack")
        for answer, replaced in ((b"", False), (b"n", False), (b"Y", True)):
            with self.subTest(answer=answer):
                write(pack, b"old")
                # The time the answer took is not the run's.
                status, lines = self.drop(PACK, [self.folder], answer, think=2.5)
                self.assertTrue(lines[0].startswith("Replace Mossy Ruins.brimlow_pack? [y/N]"), lines)
                self.assertEqual(status, 0, lines)
                self.assertEqual(read(pack) != b"old", replaced)
                # No is a choice, said calmly: no Error or Fatal line.
                self.assertFalse([line for line in lines if "ERRO" in line or "FATA" in line],
                                 lines)
                if replaced:
                    seconds = re.search(r" in (\d+\.\d) s\Z", lines[-1])
                    self.assertTrue(seconds, lines)
                    self.assertLess(float(seconds.group(1)), 2.0, lines)
                else:
                    self.assertEqual(lines[1:], ["kept Mossy Ruins.brimlow_pack; nothing was written"])

    def test_files_already_there_are_replaced_when_the_answer_is_yes(self):
        pack = os.path.join(self.maps, "Mossy Ruins.brimlow_pack")
        self.assertEqual(run(PACK, [self.folder, self.maps]).returncode, 0)
        out = os.path.join(self.maps, "Mossy Ruins")
        for answer, replaced in ((b"", False), (b"n", False), (b"yes", True)):
            with self.subTest(answer=answer):
                # Files of an earlier unpack, not a pack folder (no pack.json).
                if os.path.exists(os.path.join(out, "pack.json")):
                    os.remove(os.path.join(out, "pack.json"))
                write(os.path.join(out, "walls", "a.png"), b"old")
                status, lines = self.drop(UNPACK, [pack], answer, think=2.5)
                self.assertTrue(lines[0].startswith("Replace 1 file in %s? [y/N]" % native(out)),
                                lines)
                self.assertEqual(status, 0, lines)
                self.assertEqual(read(os.path.join(out, "walls", "a.png")) != b"old", replaced)
                self.assertFalse([line for line in lines if "ERRO" in line or "FATA" in line],
                                 lines)
                if replaced:
                    self.assertRegex(lines[-1], r" in \d\.\d s; replaced 1 existing file\Z")
                    self.assertLess(float(re.search(r" in (\d+\.\d) s;", lines[-1]).group(1)), 2.0)
                else:
                    self.assertEqual(lines[1:], ["kept %s; nothing was written" % native(out)])
                    self.assertEqual(sorted(os.listdir(out)), ["walls"])

    def test_a_pack_folder_is_never_unpacked_over(self):
        # The pack beside its own pack folder, whose files are newer work.
        work = os.path.join(self.maps, "Mossy Ruins")
        os.rename(self.folder, work)
        self.assertEqual(run(PACK, [work, self.maps]).returncode, 0)
        pack = os.path.join(self.maps, "Mossy Ruins.brimlow_pack")
        write(os.path.join(work, "walls", "a.png"), b"newer work")
        for n, folder in enumerate(["Mossy Ruins (unpacked)", "Mossy Ruins (unpacked 2)"]):
            with self.subTest(folder=folder):
                status, lines = self.drop(UNPACK, [pack])
                self.assertEqual(status, 0, lines)
                out = os.path.join(self.maps, folder)
                self.assertEqual(lines[0], "Mossy Ruins is a pack folder (it holds pack.json): "
                                 "unpacking into %s beside it, and not over it" % folder)
                self.assertFalse([line for line in lines if "[y/N]" in line], lines)
                self.assertRegex(lines[-1], r"\Aunpacked 2 files \(\d+ B\) into %s in %s\Z"
                                 % (re.escape(native(out)), SECONDS))
                self.assertEqual(read(os.path.join(out, "walls", "a.png")), png(10))
                self.assertEqual(read(os.path.join(work, "walls", "a.png")), b"newer work")
        self.assertEqual(len(os.listdir(self.maps)), 4)

    def test_the_wrong_thing_dropped_says_so_in_one_line(self):
        pack = os.path.join(self.maps, "Mossy Ruins.brimlow_pack")
        write(pack, b"a pack")
        # The extension in another letter case is a pack's all the same.
        upper = os.path.join(self.maps, "X.BRIMLOW_PACK")
        write(upper, b"a pack")
        cases = [
            (PACK, pack, "this is a pack: drop it on brimlow-unpack to unpack it"),
            (PACK, upper, "this is a pack: drop it on brimlow-unpack to unpack it"),
            (PACK, os.path.join(self.folder, "walls", "a.png"),
             "this is a file, not a pack folder: drop the folder that holds pack.json on "
             "brimlow-pack"),
            (UNPACK, self.folder, "this is a folder, not a pack: drop it on brimlow-pack to pack it"),
            (UNPACK, os.path.join(self.folder, "walls", "a.png"),
             "this is not a pack (it starts like a PNG image)"),
        ]
        for program, dropped, line in cases:
            with self.subTest(dropped=dropped):
                status, lines = self.drop(program, [dropped])
                self.assertEqual(status, 1, lines)
                # Shown again above the prompt, as every failure's reason.
                self.assertEqual(set(lines) - {""}, {line}, lines)
                self.assertEqual(sorted(os.listdir(self.maps)),
                                 ["Mossy Ruins.brimlow_pack", "Ruins", "X.BRIMLOW_PACK"])

    def test_a_folder_dropped_on_brimlow_inspect_is_checked(self):
        status, lines = self.drop(INSPECT, [self.folder])
        self.assertEqual(status, 0, lines)
        self.assertIn("no problems found (2 files)", lines)
        # Its page beside it (see the test of the page below); kept when
        # asked, and the folder checked all the same.
        self.assertTrue(os.path.isfile(os.path.join(self.maps, "Ruins.html")))
        write(os.path.join(self.folder, "walls", "b.png"), b"8BPS not an image")
        status, lines = self.drop(INSPECT, [self.folder])
        self.assertEqual(status, 0, lines)
        self.assertTrue(any("file will not load" in line and "b.png" in line for line in lines),
                        lines)

    def test_a_double_click_says_what_to_do_in_a_few_lines(self):
        for program, name, dropped in ((PACK, "brimlow-pack", "a pack folder"),
                                       (UNPACK, "brimlow-unpack", "a .brimlow_pack file"),
                                       (INSPECT, "brimlow-inspect", "a .brimlow_pack file")):
            with self.subTest(program=name):
                status, lines = self.drop(program, [])
                self.assertEqual(status, 2, lines)
                text = "\n".join(lines)
                self.assertLessEqual(len(lines), 8, lines)
                self.assertIn("Drag %s onto %s.exe" % (dropped, name), text)
                self.assertIn("From a terminal: %s -h" % name, text)
                self.assertNotIn("Usage", text)
                self.assertNotIn("Error", text)

    def test_one_argument_in_a_shell_or_with_options_is_the_usage_error(self):
        # Captured output, as in a script or a shell's window: not alone.
        for program in (PACK, UNPACK):
            with self.subTest(program=program):
                proc = run(program, [self.folder], cwd=self.cwd)
                self.assertEqual(proc.returncode, 2)
                self.assertTrue(proc.stdout.startswith(b"Error: Must provide a output folder\n"),
                                proc.stdout)
        # Alone on the console, but with an option: typed, not dropped.
        status, lines = self.drop(PACK, ["-O", self.folder])
        self.assertEqual(status, 2)
        self.assertEqual(lines[0], "Error: Must provide a output folder")
        self.assertEqual(sorted(os.listdir(self.maps)), ["Ruins"])

    def test_a_failure_shows_its_first_error_again_above_the_prompt(self):
        broken = os.path.join(self.maps, "Broken")
        write(os.path.join(broken, "pack.json"), b'{"name": ')
        cases = [
            # The usage error, the 40 lines of usage after it.
            (PACK, ["-O"], 2, "Error: Must provide a pack folder"),
            # An ERRO line, then the FATA line.
            (PACK, [broken], 1, "can't parse pack.json"),
            (UNPACK, [os.path.join(self.maps, "missing.brimlow_pack")], 1, None),
        ]
        for program, args, code, first in cases:
            with self.subTest(program=program, args=args):
                status, lines = self.drop(program, args)
                self.assertEqual(status, code, lines)
                errors = [line for line in lines if "ERRO" in line or "FATA" in line
                          or line.startswith("Error:")]
                self.assertGreaterEqual(len(errors), 2, lines)
                self.assertEqual(lines[-1], errors[0])
                if first:
                    self.assertIn(first, errors[0])


    def test_a_drop_on_inspect_writes_the_page_beside_it_and_opens_it(self):
        """A pack or a pack folder dropped on brimlow-inspect: checked, its
        page written beside it (asking before replacing one) and opened
        with the program the system opens pages with, which this Wine
        prefix is told to be one that notes what it was given."""
        opened = os.path.join(self.tmp, "opened")
        classes = "HKCR"
        for key, value in [(classes + r"\.html", "BrimlowTestPage"),
                           (classes + r"\BrimlowTestPage\shell\open\command",
                            r"C:\windows\system32\cmd.exe /c echo %1>" + native(opened))]:
            subprocess.run(RUNNER + ["reg", "add", key, "/ve", "/d", value, "/f"],
                           capture_output=True, check=True)
        for key in (classes + r"\.html", classes + r"\BrimlowTestPage"):
            self.addCleanup(subprocess.run, RUNNER + ["reg", "delete", key, "/f"],
                            capture_output=True)

        def seen():
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and not os.path.exists(opened):
                time.sleep(0.2)
            with open(opened) as f:
                got = f.read()
            os.remove(opened)
            return got

        out = os.path.join(self.tmp, "out")
        self.assertEqual(run(PACK, [self.folder, out]).returncode, 0)
        pack = os.path.join(self.maps, "Mossy Ruins.brimlow_pack")
        os.rename(os.path.join(out, "Mossy Ruins.brimlow_pack"), pack)
        for dropped, page in [(self.folder, os.path.join(self.maps, "Ruins.html")),
                              (pack, os.path.join(self.maps, "Mossy Ruins.html"))]:
            with self.subTest(dropped=dropped):
                status, lines = self.drop(INSPECT, [dropped])
                self.assertEqual(status, 0, lines)
                self.assertEqual(lines[-1], "the page is at " + native(page))
                with open(page, "rb") as f:
                    self.assertIn(b"no problems found (2 files)", f.read())
                self.assertIn(os.path.basename(page), seen())
        # A page already there is replaced only when the answer is yes.
        page = os.path.join(self.maps, "Ruins.html")
        for answer, replaced in ((b"", False), (b"y", True)):
            with self.subTest(answer=answer):
                write(page, b"old")
                status, lines = self.drop(INSPECT, [self.folder], answer)
                self.assertTrue(lines[0].startswith("Replace Ruins.html? [y/N]"), lines)
                self.assertEqual(status, 0, lines)
                self.assertEqual(read(page) != b"old", replaced)
                if not replaced:
                    self.assertEqual(lines[-1], "kept Ruins.html as it was: no page written")

if __name__ == "__main__":
    unittest.main()
