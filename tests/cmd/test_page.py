"""End-to-end tests of brimlow-inspect -html: the page of a pack and of a
pack folder, its safety against hostile names and bytes, its budgets for
images, and its failures. What a browser makes of it is
test_page_browser.py's."""

import base64
import hashlib
import html
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packlib import build_head, build_pack  # noqa: E402
from pagelib import (ID, PACK_JSON, PREFIX, WEBP_LOSSLESS, hostile_pack, parts, png,  # noqa: E402
                     png_of_size, realistic_folder)
from proglib import (INSPECT, LINUX, WINDOWS, ProgramTestCase, command, limit_usable, limits,  # noqa: E402
                     native, plain, run)

MIB = 1 << 20
META = (b"res://packs/" + ID + b".json", PACK_JSON)


class PageTest(ProgramTestCase):
    def page(self, target, status=0):
        r = run(INSPECT, ["-html", native(target)])
        self.assertEqual(r.returncode, status, r.stderr[-2000:])
        return r.stdout.decode("utf-8"), plain(r.stderr.decode("utf-8", "replace"))

    @unittest.skipIf(WINDOWS, "names with < > \" are errors on Windows, so -check and the page end "
                     "with status 1 there; the escaping is the same code on both")
    def test_inert_and_escaped(self):
        pack = self.write("hostile.brimlow_pack", hostile_pack())
        page, log = self.page(pack)
        p = parts(page)
        # Nothing runs and nothing is loaded but the page's own data.
        self.assertEqual(p["csp"], "default-src 'none'; img-src data:; style-src 'sha256-%s'; "
                         "base-uri 'none'; form-action 'none'"
                         % base64.b64encode(hashlib.sha256(p["style"].encode()).digest()).decode())
        self.assertLess(page.index("Content-Security-Policy"), page.index("<title>"))
        for raw in ["<img src=x", "<script", "</script>", 'say "hi"']:
            self.assertNotIn(raw, page.replace("<img alt=\"\" src=\"data:", ""))
        tags = set(re.findall(r"<([a-z0-9]+)", page))
        self.assertLessEqual(tags, {"html", "head", "meta", "title", "style", "body", "header",
                                    "h1", "h2", "h3", "dl", "dt", "dd", "p", "section", "ol",
                                    "ul", "li", "a", "span", "div", "details", "summary", "img",
                                    "pre", "code"})
        for src in re.findall(r'<img [^>]*src="([^"]*)"', page):
            self.assertRegex(src, r"^data:image/(png|jpeg|webp);base64,[A-Za-z0-9+/]*={0,2}$")
        # Every name shown as it is, escaped; bytes that are not UTF-8 as
        # the log shows them.
        items = p["items"]
        for name in ["<img src=x onerror=alert(1)>.png", 'say "hi".png', "script>.png",
                     "bad-\\xff-utf8.png", "script>.json", "nul.json", "bytes.brimlow_tags"]:
            self.assertIn(name, items)
        # A "/" in a name makes a folder.
        self.assertIn("<h3>&lt;/script&gt;&lt;script&gt;alert(2)&lt;/</h3>", page)
        self.assertIn("&lt;/script&gt;&lt;script&gt;alert(3)", items["script>.json"])
        self.assertIn("x\\x00y", items["nul.json"])
        self.assertIn("\\xff\\xfe&lt;b&gt;", items["bytes.brimlow_tags"])
        # Images the check passes are shown, with their pixel size; the
        # Photoshop file is flagged with the reason -check gives.
        self.assertIn('src="data:image/png;base64,', items["<img src=x onerror=alert(1)>.png"])
        self.assertIn("8 \u00d7 8 px", items['say "hi".png'])
        self.assertNotIn("<img", items["sign.png"])
        self.assertIn("will not load in brimlow: not a PNG: starts with 8BPS (a Photoshop file)",
                      html.unescape(items["sign.png"]))
        self.assertIn("sign.png</a>: will not load in brimlow: not a PNG: starts with 8BPS "
                      "(a Photoshop file)<span class=\"todo\">open it in an image editor and "
                      "export it as PNG</span>", page)
        self.assertIn("JSON error at line 2, column 3: expected ',' or '}'",
                      html.unescape(items["broken.json"]))
        self.assertIn("sound JSON", items["nul.json"])  # as the engine reads it
        self.assertIn("sound JSON", items["script>.json"])
        # Names Windows can not hold (5) and a name that is not UTF-8.
        self.assertEqual(p["verdict"], "3 files will not load in brimlow and 6 other problems")
        # The check's own lines go to standard error.
        self.assertIn("file will not load", log)

    @unittest.skipIf(WINDOWS, "the folder's log names files by Windows paths and the pack's letter-case "
                     "pair is an error there; the rows hold on Linux")
    def test_verdicts_agree_with_check(self):
        """The page flags what -check flags, file for file, and embeds
        every other image."""
        folder = self.path("Ruins")
        realistic_folder(folder, webp=WEBP_LOSSLESS)
        out = self.path("out")
        os.makedirs(out)
        for target in [folder, None]:
            if target is None:
                r = run(os.environ["BRIMLOW_PACK"], [native(folder), native(out)])
                self.assertEqual(r.returncode, 0, r.stdout)
                target = os.path.join(out, "Stone.brimlow_pack")
            with self.subTest(target=target):
                check = plain(run(INSPECT, ["-check", native(target)]).stdout.decode())
                flagged = set(os.path.basename(m) for m in re.findall(
                    r'file will not load .*?(?:filePath|packedPath)=("[^"]*"|\S+)', check))
                flagged = {f.strip('"').rsplit("/", 1)[-1] for f in flagged}
                self.assertEqual(flagged, {"sign.png", "crate.png", "moss.brimlow_wall"})
                page, _ = self.page(target)
                p = parts(page)
                for name, item in p["items"].items():
                    shown = "<img" in item
                    bad = 'class="badge">will not load' in item
                    self.assertEqual(bad, name in flagged, name)
                    if name.endswith((".png", ".webp")):
                        self.assertEqual(shown, name not in flagged, name)
                self.assertIn("JSON error at line 3, column 2: expected ',' or '}'",
                              html.unescape(p["items"]["moss.brimlow_wall"]))
                self.assertIn('src="data:image/webp;base64,', p["items"]["ivy.webp"])
                self.assertIn("1 \u00d7 1 px", p["items"]["ivy.webp"])
                self.assertIn("48 \u00d7 48 px", p["items"]["stone_3.png"])
                if os.path.isdir(target):
                    self.assertIn("differs only in letter case", html.unescape(page))
                    left = page[page.index('<section id="left-out">'):]
                    left = left[:left.index("</section>")]
                    for name in ["old.jpeg", "spin.gif", "notes.txt", "concept.psd"]:
                        self.assertIn(name, left)
                    self.assertIn("rename it to .jpg", left)
                    self.assertTrue(p["verdict"].startswith(
                        "3 files will not load in brimlow, 2 images will be left out of the pack"),
                        p["verdict"])
                else:
                    self.assertNotIn('id="left-out"', page)

    def test_image_budgets(self):
        """An image is embedded up to 8 MiB, a page up to 128 MiB of them;
        past either, a placeholder with size and dimensions."""
        big = png_of_size(8 * MIB, 40, 30)
        entries = [META]
        entries += [(PREFIX + b"big/%02d.png" % i, big) for i in range(15)]
        entries += [(PREFIX + b"edge/at.png", png_of_size(8 * MIB, 41, 31)),
                    (PREFIX + b"edge/over.png", png_of_size(8 * MIB + 1, 42, 32)),
                    (PREFIX + b"last/small.png", png(5, 5))]
        pack = self.write("big.brimlow_pack", build_pack(entries))
        page, _ = self.page(pack)
        items = parts(page)["items"]
        self.assertIn("<img", items["at.png"])          # 16 x 8 MiB: the whole budget
        self.assertNotIn("<img", items["over.png"])     # one byte over 8 MiB
        self.assertIn("8.0 MiB, 42 \u00d7 32 px", items["over.png"])
        self.assertIn("larger than the page shows", items["over.png"])
        self.assertNotIn("<img", items["small.png"])    # past 128 MiB
        self.assertIn("5 \u00d7 5 px", items["small.png"])
        self.assertEqual(page.count("<img"), 16)

    def test_cut_short_and_damaged(self):
        data = build_pack([META, (PREFIX + b"a.png", png(4, 4)), (PREFIX + b"b.png", png(6, 6))])
        pack = self.write("cut.brimlow_pack", data[:-40])
        page, _ = self.page(pack, status=1)
        p = parts(page)
        self.assertIn("it is cut short", page)
        self.assertIn("download or copy the pack again", page)
        self.assertIn("no data in the pack", p["items"]["b.png"])
        self.assertIn("<img", p["items"]["a.png"])
        self.assertIn("brimlow-unpack refuses the pack", p["verdict"])

    def test_failures(self):
        pack = self.write("ok.brimlow_pack", build_pack([META, (PREFIX + b"a.png", png())]))
        # Standard output full: the page is the product, its loss a failure.
        if os.path.exists("/dev/full"):
            with open("/dev/full", "wb") as full:
                r = subprocess.run(command(INSPECT, ["-html", pack]), stdout=full,
                                   stderr=subprocess.PIPE)
            self.assertEqual(r.returncode, 1)
            self.assertIn(b"could not write standard output", r.stderr)
        # Not a pack: the Fatal line goes where the log goes, no page.
        other = self.write("x.brimlow_pack", png())
        r = run(INSPECT, ["-html", native(other)])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"failed to read package", r.stderr)

    @unittest.skipUnless(LINUX, "sparse files and an address-space limit")
    def test_huge_entry_and_table_in_bounded_memory(self):
        """A 4 GiB entry and a table of 200,000 entries: the page is whole
        and memory stays within 16 MiB + 100 bytes an entry."""
        count = 200_000
        entries = [META] + [(PREFIX + b"d%03d/%06d.png" % (i % 500, i), b"") for i in range(count)]
        pack = self.write("many.brimlow_pack", build_pack(entries))
        size = 4 << 30
        head = build_head([META, (PREFIX + b"huge.png", size), (PREFIX + b"huge.json", size)])
        huge = self.path("huge.brimlow_pack")
        with open(huge, "wb") as f:
            f.write(head + PACK_JSON)
            f.truncate(len(head) + len(PACK_JSON) + 2 * size)
        for target, entries_n in [(pack, count + 1), (huge, 3)]:
            limit = 16 * MIB + 100 * entries_n + 24 * MIB  # the program's own mappings
            if not limit_usable(INSPECT, limit):
                self.skipTest("no address-space limit")
            out = self.path("page.html")
            with open(out, "wb") as f:
                r = subprocess.run(command(INSPECT, ["-html", target]), stdout=f,
                                   stderr=subprocess.PIPE, preexec_fn=limits(memory=limit))
            self.assertIn(r.returncode, (0, 1), r.stderr[-500:])
            with open(out, "rb") as f:
                f.seek(-16, os.SEEK_END)
                self.assertTrue(f.read().endswith(b"</html>\n"))
            self.assertNotIn(b"memory", r.stderr)


if __name__ == "__main__":
    unittest.main()
