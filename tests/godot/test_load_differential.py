"""The verdict "will not load" held against the engine's loaders.

Every file of the corpus (load_corpus.py: unusual images and JSON
documents, sound and broken) is loaded by the engine (Image.load for
images, the text read and JSON.parse for JSON documents, as brimlow loads
them), checked by `brimlow-inspect -check` on a pack holding them all, and
packed alone by brimlow-pack on a terminal, whose closing lines name the
files it found would not load. Each verdict must be the engine's, and the
packer's look must never name a file -check passes; the disagreements
known and accepted are listed below with their reasons. For a JSON
document the engine loads, -check's "file loads, but not as written" line
must stand exactly where the engine reads something other than a standard
JSON reader does.

Skipped when godot3-server or the encoders the corpus needs (cjpeg,
jpegtran, cwebp, img2webp) are not installed.
"""

import fcntl
import json
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile
import termios
import unittest
from pathlib import Path

import harness as h
import load_corpus

# Files on which -check differs from the engine, and why that is accepted.
KNOWN_CHECK = {
    # The engine's JPEG decoder loads a file whose last scan is whole but
    # that ends without its end marker, and refuses one whose scan is cut
    # short. Telling the two apart takes decoding the scan, so every JPEG
    # without its end marker is named.
    "jpg_no_eoi.jpg": "a whole scan without EOI loads",
    "jpg_eoi_half.jpg": "a whole scan without EOI loads",
    "jpg_no_eoi_garbage.jpg": "a whole scan without EOI loads",
    # The image data is run through its CRC, never inflated.
    "png_bad_zlib.png": "the compressed image data is not inflated",
}

# JSON documents whose engine reading cannot be compared, and why.
NOT_COMPARED = {
    "json_lone_surrogate.json": "the engine's text of a lone surrogate is no UTF-8",
    "json_huge_exponent.json": "the engine writes infinity as inf, which is no JSON",
}

ANSI = re.compile(r"\x1b\[[0-9;]*m")
FIELD = r'{}=("(?:[^"\\]|\\.)*"|\S+)'


def field(line, name):
    m = re.search(FIELD.format(name), line)
    if not m:
        return None
    value = m.group(1)
    return json.loads(value) if value.startswith('"') else value


def check_lines(output):
    """{file name: {message: reason}} of -check's content lines."""
    found = {}
    for line in ANSI.sub("", output).splitlines():
        for message in ("file will not load", "file loads, but not as written"):
            if f"] {message}  " in line:
                name = field(line, "packedPath").rsplit("/", 1)[-1]
                found.setdefault(name, {})[message] = field(line, "reason")
    return found


def run_on_terminal(args, cwd):
    """Runs brimlow-pack with its standard error (and output) on a new
    pseudo-terminal; returns (status, what the terminal showed)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 1000, 0, 0))
    proc = subprocess.Popen([os.environ["BRIMLOW_PACK"], *args], cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    shown = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's last user is gone
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return proc.wait(timeout=120), shown.decode("utf-8", "replace")


PACK_TIME = re.compile(r"1 file will not load in brimlow: (\S+) \((.*)\) \u2014 ")


def standard_json(data):
    """What a standard JSON reader makes of the bytes, or None."""
    try:
        return json.loads(data.decode("utf-8-sig"), strict=False)
    except ValueError:
        return None


class LoadDifferentialTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        work = Path(cls.tmp.name)
        folder = work / "Corpus"
        cls.names = load_corpus.make_corpus(folder)
        cls.data = {name: (folder / name).read_bytes() for name in cls.names}
        (folder / "pack.json").write_bytes(json.dumps(
            {"name": "Corpus", "id": "corpus", "version": "1.0", "author": "tests"}).encode())

        # The engine, once for the whole corpus.
        report = h.Engine(work).run_script("load_each.gd", {
            "files": [str(folder / n) for n in cls.names],
            "texts": [str(folder / n) for n in cls.names
                      if n.endswith(".json") and "nested" not in n]})
        cls.engine = {n: report[str(folder / n)] for n in cls.names}

        # -check of one pack holding them all.
        pack = h.pack_folder(folder, work / "out")
        status, output = h.run_program("BRIMLOW_INSPECT", ["-check", pack])
        cls.check_status, cls.check_output = status, output
        cls.check = check_lines(output)

        # The pack-time look, one pack per file.
        cls.pack_time = {}
        for i, name in enumerate(cls.names):
            alone = work / f"alone{i}" / "Alone"
            alone.mkdir(parents=True)
            (alone / "pack.json").write_bytes(json.dumps(
                {"name": "Alone", "id": f"alone{i}", "version": "1.0", "author": "t"}).encode())
            (alone / name).write_bytes(cls.data[name])
            status, shown = run_on_terminal([str(alone), str(alone.parent / "out")], alone.parent)
            if status != 0:
                raise AssertionError(f"packing {name} failed ({status}):\n{shown}")
            m = PACK_TIME.search(ANSI.sub("", shown).replace("\r", ""))
            cls.pack_time[name] = m.group(2) if m else None
            if m and m.group(1) != name:
                raise AssertionError(f"pack-time line names {m.group(1)}, not {name}")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def loads(self, name):
        return self.engine[name]["error"] == 0

    def test_check_agrees_with_the_engine(self):
        wrong = []
        for name in self.names:
            named = self.check.get(name, {}).get("file will not load")
            if (named is None) != self.loads(name) and name not in KNOWN_CHECK:
                wrong.append(f"{name}: engine error {self.engine[name]['error']}, -check: {named}")
        self.assertEqual(wrong, [], "\n" + self.check_output)
        # An accepted disagreement that no longer is one leaves the list.
        for name in KNOWN_CHECK:
            named = self.check.get(name, {}).get("file will not load")
            self.assertNotEqual(named is None, self.loads(name), name)

    def test_pack_time_never_claims_more_than_check(self):
        for name in self.names:
            with self.subTest(name=name):
                said = self.pack_time[name]
                if said is not None:
                    self.assertEqual(said, self.check.get(name, {}).get("file will not load"))
                    self.assertTrue(not self.loads(name) or name in KNOWN_CHECK)

    def test_pack_time_names_what_its_look_can_tell(self):
        # A file cut short or of a kind the engine refuses is named at pack
        # time as well, where its ends, its header and its chunk lengths
        # show it.
        for name in ("png_big_cut.png", "png_not_png.png", "png_cut_in_idat.png",
                     "jpg_arithmetic.jpg", "jpg_flat_cmyk.jpg", "webp_animated.webp",
                     "webp_riff_too_big.webp", "json_missing_comma.json"):
            with self.subTest(name=name):
                self.assertFalse(self.loads(name))
                self.assertIsNotNone(self.pack_time[name])

    def test_notes_stand_where_the_engine_reads_otherwise(self):
        for name in self.names:
            if (not name.endswith(".json") or "nested" in name or name in NOT_COMPARED
                    or not self.loads(name)):
                continue
            with self.subTest(name=name):
                note = self.check.get(name, {}).get("file loads, but not as written")
                engine = json.loads(bytes.fromhex(self.engine[name]["text"]).decode(
                    "utf-8", "replace"), strict=False)
                standard = standard_json(self.data[name])
                if standard is not None:
                    self.assertEqual(note is not None, engine != standard, (engine, standard))
                elif name in ("json_extra_brace.json", "json_text_after.json",
                              "json_two_documents.json", "json_backslash.json"):
                    self.assertIsNotNone(note)


if __name__ == "__main__":
    missing = load_corpus.missing_tools()
    if missing and h.engine_executable() is not None:
        print("SKIP: the encoders the corpus needs are not installed: " + ", ".join(missing))
        sys.exit(h.SKIP_STATUS)
    h.run_tests(("BRIMLOW_PACK", "BRIMLOW_INSPECT"), requires_engine=True)
