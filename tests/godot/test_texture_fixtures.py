"""brimlow-unpack -riptex on real imported textures, kept as fixtures so that
no engine is needed:

- fixtures/wall_lossless.stex: an 8x8 PNG imported by Godot 3.2.3 with the
  lossless mode, a "GDST" file that carries a PNG;
- fixtures/wall_lossy.stex: a 6x5 PNG imported with the lossy mode, which
  carries a WebP.

Both come from the engine's exporter (test_engine_interop.py makes fresh
ones the same way).
"""

import struct
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
import harness as h  # noqa: E402

LOSSLESS = (h.FIXTURES / "wall_lossless.stex").read_bytes()
LOSSY = (h.FIXTURES / "wall_lossy.stex").read_bytes()

# (stored path, texture, place and bytes without -riptex, with -riptex).
# Padding NULs belong to the stored extension, so a padded .tex stays as it
# is; so does .stex, which is not .tex.
CASES = [
    (b"res://packs/fixtex/walls/stone.tex", LOSSLESS,
     "walls/stone.tex", "walls/stone.png"),
    (b"res://packs/fixtex/walls/lossy.tex", LOSSY,
     "walls/lossy.tex", "walls/lossy.webp"),
    (b"res://packs/fixtex/walls/padded.tex\0\0\0", LOSSLESS,
     "walls/padded.tex", "walls/padded.tex"),
    (b"res://packs/fixtex/walls/imported.stex", LOSSLESS,
     "walls/imported.stex", "walls/imported.stex"),
]


class RipRealTextures(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="brimlow-texture-")
        cls.addClassCleanup(cls.tmp.cleanup)
        cls.pack = Path(cls.tmp.name) / "Fixtures.brimlow_pack"
        cls.pack.write_bytes(h.write_pack([(path, data) for path, data, _, _ in CASES]))

    def unpacked(self, *options):
        dest = Path(self.tmp.name) / ("dest" + "".join(options))
        h.unpack(self.pack, dest, *options)
        return h.read_tree(dest)

    def test_fixtures_carry_the_imported_image(self):
        ext, image = h.embedded_image(LOSSLESS)
        self.assertEqual(ext, ".png")
        self.assertEqual(struct.unpack(">II", image[16:24]), h.texture_size(LOSSLESS))
        ext, image = h.embedded_image(LOSSY)
        self.assertEqual(ext, ".webp")
        self.assertEqual(image[8:12], b"WEBP")

    def test_without_riptex_textures_are_written_unchanged(self):
        expected = {f"Fixtures/{plain}": data for _, data, plain, _ in CASES}
        self.assertEqual(self.unpacked(), expected)

    def test_riptex_writes_the_embedded_image(self):
        expected = {}
        for path, data, plain, ripped in CASES:
            converted = ripped != plain
            expected[f"Fixtures/{ripped}"] = h.embedded_image(data)[1] if converted else data
        self.assertEqual(self.unpacked("-riptex"), expected)


if __name__ == "__main__":
    h.run_tests(("BRIMLOW_UNPACK",), requires_engine=False)
