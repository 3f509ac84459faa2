"""Packs travel both ways between our programs and the engine whose pack
layout they share (Godot 3.2, headless):

- the engine mounts every pack brimlow-pack writes, also one appended to an
  executable, and reads each entry back with the source bytes;
- brimlow-unpack extracts the packs the engine writes, with its PCKPacker
  (with and without alignment) and with its exporter (padded paths, real
  digests, imported textures), and brimlow-inspect lists them with the
  same paths and finds them sound (digests included).

Skipped (exit status 77) when godot3-server is not installed.
"""

import hashlib
import json
import os
import random
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
import harness as h  # noqa: E402
from harness import packlib  # noqa: E402

SOURCE_DIR = Path(os.environ.get("BRIMLOW_SOURCE_DIR", h.HERE.parent.parent))

# Bytes standing in for an executable that carries a pack at its end.
STUB = b"\x7fELF\x02\x01\x01" + bytes(range(256)) * 4 + b"not a pack"


def pack_json(name, pack_id):
    return json.dumps({"name": name, "id": pack_id, "version": "1.0",
                         "author": "tests"}).encode()


def filler(tag, length):
    """length bytes that differ from file to file."""
    seed = tag.encode()
    return (seed * (length // len(seed) + 1))[:length]


# Pack folders made by the tests: label -> (name, id, {relative path: bytes}).
# Files without a packed extension must stay out of the pack.
FOLDERS = {
    "nested": ("Nested Walls", "gdNested", {
        "walls/stone.png": filler("stone", 300),
        "walls/deep/er/moss.brimlow_wall": filler("moss", 77),
        "walls/deep/er/est/grid.brimlow_tileset": filler("grid", 1021),
        "tags/all.brimlow_tags": filler("tags", 12),
        "Photo.JPG": filler("photo", 4099),
        "walls/notes.txt": b"left out",
        "README": b"left out",
    }),
    "empty": ("Empty Files", "gdEmpty0", {
        "a.png": b"",
        "b.png": b"x",
        "sub/d.json": b"",
        "z.webp": b"",
    }),
    "unicode": ("Unicode", "gdUnicod", {
        "\u00dcberwald/fl\u00f8or \u2603.png": filler("snow", 100),
        "\u65e5\u672c/\u77f3.brimlow_wall": filler("ishi", 50),
        "ascii.png": filler("ascii", 10),
    }),
    "large": ("Large", "gdLarge0", {
        "big.webp": random.Random(7).randbytes(6 * 1024 * 1024 + 3),
        "after.png": filler("after", 33),
    }),
    "appended": ("Appended", "gdAppend", {
        "a.png": filler("a", 64),
        "sub/b.brimlow_tags": filler("b", 5),
    }),
}


def make_folder(root, name, pack_id, files):
    h.write_tree(root, {"pack.json": pack_json(name, pack_id), **files})


def example_folders():
    """The folders of the bundled examples that hold a pack.json."""
    examples = SOURCE_DIR / "examples"
    if not examples.is_dir():
        return []
    return sorted(p.parent for p in examples.rglob("pack.json"))


class EngineMountsOurPacks(unittest.TestCase):
    """brimlow-pack writes, the engine reads."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="brimlow-godot-")
        cls.addClassCleanup(cls.tmp.cleanup)
        work = Path(cls.tmp.name)
        cls.folders = {}
        for label, (name, pack_id, files) in FOLDERS.items():
            make_folder(work / "src" / label, name, pack_id, files)
            cls.folders[label] = work / "src" / label
        cls.example_labels = []
        for i, folder in enumerate(example_folders()):
            label = f"example-{i}"
            shutil.copytree(folder, work / "src" / label)
            cls.folders[label] = work / "src" / label
            cls.example_labels.append(label)

        cls.packs = {label: h.pack_folder(folder, work / "out" / label)
                     for label, folder in cls.folders.items()}
        # The appended pack is mounted only inside its executable.
        cls.executable = work / "Appended.x86_64"
        cls.executable.write_bytes(
            h.append_to_executable(STUB, cls.packs["appended"].read_bytes()))
        cls.mounted = dict(cls.packs)
        cls.mounted["appended"] = cls.executable

        cls.report = h.Engine(work).run_script(
            "mount_and_report.gd", {"packs": [str(p) for p in cls.mounted.values()]})

    def seen_by_engine(self, pack_id):
        """{res path: (size, sha256)} the engine reports for one pack id."""
        prefix, meta = f"res://packs/{pack_id}/", f"res://packs/{pack_id}.json"
        return {path: (info["size"], info["sha256"])
                for path, info in self.report["files"].items()
                if path.startswith(prefix) or path == meta}

    def check_entries(self, labels):
        for label in labels:
            with self.subTest(pack=label):
                folder = self.folders[label]
                _, pack_id = h.read_pack_json(folder)
                expected = h.digests(h.expected_entries(folder))
                self.assertEqual(self.seen_by_engine(pack_id), expected)

    def test_engine_mounts_every_pack(self):
        for label, path in self.mounted.items():
            with self.subTest(pack=label):
                self.assertIs(self.report["mounted"].get(str(path)), True)

    def test_engine_reads_every_entry_back(self):
        self.check_entries(FOLDERS)

    def test_engine_reads_bundled_examples(self):
        if not self.example_labels:
            self.skipTest("examples/ holds no pack folder")
        self.check_entries(self.example_labels)

    def test_engine_sees_no_other_entry(self):
        expected = set()
        for folder in self.folders.values():
            expected |= set(h.expected_entries(folder))
        self.assertEqual(set(self.report["files"]) - expected, set())
        self.assertEqual(self.report["unreadable"], [])

    def test_we_unpack_the_executable_the_engine_mounts(self):
        dest = Path(self.tmp.name) / "unpacked-executable"
        h.unpack(self.executable, dest)
        _, pack_id = h.read_pack_json(self.folders["appended"])
        prefix = f"res://packs/{pack_id}/"
        expected = {"Appended/" + path[len(prefix):]: data
                    for path, data in h.expected_entries(self.folders["appended"]).items()
                    if path.startswith(prefix)}
        self.assertEqual(h.digests(h.read_tree(dest)), h.digests(expected))


# Files the engine's PCKPacker puts into packs: (resource path, bytes); the
# two textures (None here) come from the engine's own import.
WRITER_ID = "gdWriter"
WRITER_FILES = [
    (f"res://packs/{WRITER_ID}.json", pack_json("Writer", WRITER_ID)),
    (f"res://packs/{WRITER_ID}/pack.json", pack_json("Writer", WRITER_ID)),
    (f"res://packs/{WRITER_ID}/walls/stone.tex", None),
    (f"res://packs/{WRITER_ID}/walls/lossy.tex", None),
    (f"res://packs/{WRITER_ID}/walls/deep/er/moss.brimlow_wall", filler("moss", 4097)),
    (f"res://packs/{WRITER_ID}/empty.png", b""),
    (f"res://packs/{WRITER_ID}/one.png", b"\x01"),
    (f"res://packs/{WRITER_ID}/\u00dcber wald/fl\u00f8or \u2603.png", filler("snow", 99)),
    (f"res://packs/{WRITER_ID}/big.webp", random.Random(3).randbytes(300001)),
    ("res://icon.png", filler("icon", 40)),
    ("res://other/place/notes.txt", filler("notes", 15)),
]
ALIGNMENTS = (0, 16, 4096)

# The exporter's project: two imported textures (lossless keeps a PNG, lossy
# a WebP) and plain files taken in by the preset's include filter.
EXPORT_ID = "gdExport"
EXPORT_FILES = {
    f"packs/{EXPORT_ID}.json": pack_json("Exported", EXPORT_ID),
    f"packs/{EXPORT_ID}/pack.json": pack_json("Exported", EXPORT_ID),
    f"packs/{EXPORT_ID}/walls/a.brimlow_wall": filler("wall a", 21),
    f"packs/{EXPORT_ID}/\u00dcn\u00ef/t\u00efle.brimlow_wall": filler("tile", 8),
}
LOSSY_IMPORT = b"""[remap]

importer="texture"
type="StreamTexture"

[deps]

source_file="res://lossy.png"

[params]

compress/mode=1
compress/lossy_quality=0.7
"""


class WeUnpackEnginePacks(unittest.TestCase):
    """The engine writes, brimlow-unpack reads."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="brimlow-godot-")
        cls.addClassCleanup(cls.tmp.cleanup)
        work = Path(cls.tmp.name)
        engine = h.Engine(work)

        project = work / "export-project"
        h.write_tree(project, {"wall.png": h.png(8, 8), "lossy.png": h.png(6, 5),
                               "lossy.png.import": LOSSY_IMPORT, **EXPORT_FILES})
        cls.exported = work / "Exported.pck"
        engine.export_pack(project, cls.exported)
        cls.textures = {}  # image kind -> imported texture bytes
        for stex in sorted((project / ".import").glob("*.stex")):
            data = stex.read_bytes()
            cls.textures[h.embedded_image(data)[0]] = data

        files = dict(WRITER_FILES)
        files[f"res://packs/{WRITER_ID}/walls/stone.tex"] = cls.textures[".png"]
        files[f"res://packs/{WRITER_ID}/walls/lossy.tex"] = cls.textures[".webp"]
        cls.writer_files = files
        sources = {f"{i:02}.bin": data for i, data in enumerate(files.values())}
        h.write_tree(work / "writer-src", sources)
        entries = [[res_path, str(work / "writer-src" / name)]
                   for res_path, name in zip(files, sources)]
        cls.written = {align: work / f"Packer{align}.pck" for align in ALIGNMENTS}
        report = engine.run_script("write_packs.gd", {"packs": [
            {"path": str(path), "alignment": align, "entries": entries}
            for align, path in cls.written.items()]})
        for result in report:
            if any(result["errors"]):
                raise AssertionError(f"PCKPacker failed: {result}")

        cls.dest = {}
        runs = [(cls.exported, "plain")]
        runs += [(pack, mode) for pack in cls.written.values() for mode in ("plain", "riptex")]
        for pack, mode in runs:
            dest = work / f"dest-{mode}-{pack.stem}"
            h.unpack(pack, dest, *(["-riptex"] if mode == "riptex" else []))
            cls.dest[pack.stem, mode] = h.digests(h.read_tree(dest))

    def expected_tree(self, pack, content_of):
        """{relative output path: bytes} for every entry the unpacker writes;
        content_of(table entry) gives the bytes it must hold."""
        tree = {}
        for entry in packlib.parse_pack(pack.read_bytes())[1]:
            place = h.unpacked_place(entry.path, pack.stem)
            if place is not None:
                tree[place] = content_of(entry)
        return tree

    def writer_tree(self, pack):
        return self.expected_tree(
            pack, lambda entry: self.writer_files[entry.path.decode().rstrip("\0")])

    def test_engine_layout_is_exercised(self):
        for align, pack in self.written.items():
            with self.subTest(alignment=align):
                header, entries = packlib.parse_pack(pack.read_bytes())
                self.assertEqual((header["format"], header["version"][0]), (1, 3))
                if align:
                    self.assertTrue(all(e.offset % align == 0 for e in entries))
                    ends = {e.offset + e.size for e in entries}
                    self.assertTrue(any(e.offset not in ends and e.offset != header["data_start"]
                                        for e in entries), "no alignment gap")
        _, entries = packlib.parse_pack(self.exported.read_bytes())
        self.assertTrue(any(e.path.endswith(b"\0") for e in entries))
        for entry in entries:
            self.assertEqual(entry.md5, hashlib.md5(entry.data).digest())

    def test_packer_packs_unpack_byte_exact(self):
        for align, pack in self.written.items():
            with self.subTest(alignment=align):
                self.assertEqual(self.dest[pack.stem, "plain"], h.digests(self.writer_tree(pack)))

    def test_exported_pack_unpacks_byte_exact(self):
        self.assertEqual(self.dest["Exported", "plain"],
                         h.digests(self.expected_tree(self.exported, lambda entry: entry.data)))
        # The table's entries are the project's own files.
        _, entries = packlib.parse_pack(self.exported.read_bytes())
        stored = {e.path.rstrip(b"\0").decode(): e for e in entries}
        for rel, source in EXPORT_FILES.items():
            with self.subTest(file=rel):
                self.assertIn(f"res://{rel}", stored)
                self.assertEqual(stored[f"res://{rel}"].data, source)

    @unittest.skipUnless(os.environ.get("BRIMLOW_INSPECT"), "BRIMLOW_INSPECT is not set")
    def test_inspect_lists_and_checks_engine_packs(self):
        for pack in [self.exported, *self.written.values()]:
            with self.subTest(pack=pack.name):
                _, entries = packlib.parse_pack(pack.read_bytes())
                status, output = h.run_program("BRIMLOW_INSPECT", ["-json", pack])
                self.assertEqual(status, 0, output)
                doc = json.loads(output)
                # The paths brimlow-unpack writes, and the engine's digests.
                places = [h.unpacked_place(e.path, pack.stem) for e in entries]
                self.assertEqual([e.get("path") for e in doc["entries"]],
                                 [p and p[len(pack.stem) + 1:] for p in places])
                self.assertEqual([e["md5"] for e in doc["entries"]],
                                 [e.md5.hex() for e in entries])
                status, output = h.run_program("BRIMLOW_INSPECT", ["-check", pack])
                self.assertEqual(status, 0, output)
                self.assertNotIn("ERRO", output)
                self.assertNotIn("md5 does not match", output)

        # One changed byte in the exported pack shows in that entry's digest.
        data = bytearray(self.exported.read_bytes())
        entry = [e for e in packlib.parse_pack(data)[1] if e.size > 0][-1]
        data[entry.offset + entry.size // 2] ^= 0xFF
        broken = Path(self.tmp.name) / "Broken.pck"
        broken.write_bytes(bytes(data))
        status, output = h.run_program("BRIMLOW_INSPECT", ["-check", broken])
        self.assertEqual(status, 1, output)
        found = [line for line in output.splitlines() if "md5 does not match" in line]
        self.assertEqual(len(found), 1, output)
        self.assertIn(entry.path.rstrip(b"\0").decode(), found[0])

    def test_riptex_cuts_the_image_out_of_real_textures(self):
        for align, pack in self.written.items():
            with self.subTest(alignment=align):
                expected = self.writer_tree(pack)
                for stem in ("stone", "lossy"):
                    texture = expected.pop(f"{pack.stem}/walls/{stem}.tex")
                    ext, image = h.embedded_image(texture)
                    expected[f"{pack.stem}/walls/{stem}{ext}"] = image
                self.assertEqual(self.dest[pack.stem, "riptex"], h.digests(expected))


if __name__ == "__main__":
    h.run_tests(("BRIMLOW_PACK", "BRIMLOW_UNPACK"), requires_engine=True)
