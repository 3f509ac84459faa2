"""The page of brimlow-inspect -html in a real browser: headless Chromium
driven through chromedriver (Debian's chromium, chromium-driver and
python3-selenium), opening pages from file:// with the network off. Every
image -check passes is drawn, every one it flags is shown flagged with its
reason, nothing is logged as an error, no request leaves the page and
nothing from the pack runs. A screenshot of the page of a realistic folder
is kept in the build tree (BRIMLOW_ARTIFACTS). Skipped (exit status 77)
when the browser or its driver is missing."""

import base64
import json
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagelib import (HOSTILE_NAMES, PREFIX, WEBP_LOSSLESS, WEBP_LOSSY, hostile_pack,  # noqa: E402
                     realistic_folder)
from proglib import INSPECT, PACK, RUNNER, ProgramTestCase, native, plain, run  # noqa: E402

SKIP = 77
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
except ImportError:
    # Debian's python3-selenium, when the tests run under another Python.
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        from selenium import webdriver
    except ImportError:
        webdriver = None
if webdriver is not None:
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service

ARTIFACTS = os.environ.get("BRIMLOW_ARTIFACTS", "")


def new_browser(profile):
    opts = webdriver.ChromeOptions()
    opts.binary_location = CHROMIUM
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--disable-extensions", "--user-data-dir=" + profile,
                "--window-size=1280,1000"]:
        opts.add_argument(arg)
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(DRIVER), options=opts)
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    return driver


# What the page shows, read from its DOM.
READ_PAGE = r"""
const items = [];
for (const item of document.querySelectorAll('.item')) {
  const img = item.querySelector('img');
  items.push({
    name: item.querySelector('.name').textContent,
    img: img ? {complete: img.complete, width: img.naturalWidth, src: img.src.slice(0, 40)} : null,
    badges: Array.from(item.querySelectorAll('.badge')).map(b => b.textContent),
    why: Array.from(item.querySelectorAll('.why')).map(b => b.textContent),
  });
}
const handlers = [];
for (const el of document.querySelectorAll('*')) {
  for (const a of el.attributes) if (a.name.startsWith('on')) handlers.push(el.tagName + ' ' + a.name);
}
return {items: items, scripts: document.scripts.length, handlers: handlers,
        verdict: document.getElementById('verdict').textContent,
        styled: getComputedStyle(document.querySelector('.verdict')).fontWeight};
"""


@unittest.skipUnless(INSPECT and not RUNNER, "needs the Linux brimlow-inspect")
class BrowserTest(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.TemporaryDirectory(prefix="brimlow-chromium-")
        cls.driver = new_browser(cls.profile.name)
        # Real JPEG images, as the browser itself encodes them.
        cls.driver.get("data:text/html,<canvas id=c width=64 height=48></canvas>")
        cls.jpeg = base64.b64decode(cls.driver.execute_script(r"""
            const c = document.getElementById('c').getContext('2d');
            const g = c.createLinearGradient(0, 0, 64, 48);
            g.addColorStop(0, '#2a5'); g.addColorStop(1, '#863');
            c.fillStyle = g; c.fillRect(0, 0, 64, 48);
            return document.getElementById('c').toDataURL('image/jpeg', 0.9).split(',')[1];"""))
        cls.driver.get_log("browser")
        cls.driver.get_log("performance")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.profile.cleanup()

    def open_page(self, target, name):
        r = run(INSPECT, ["-html", native(target)])
        self.assertIn(r.returncode, (0, 1), r.stderr)
        page = self.path(name + ".html")
        with open(page, "wb") as f:
            f.write(r.stdout)
        check = plain(run(INSPECT, ["-check", native(target)]).stdout.decode("utf-8", "replace"))
        url = "file://" + page
        self.driver.get_log("browser")  # what an earlier page left
        self.driver.get_log("performance")
        self.driver.get(url)
        shown = self.driver.execute_script(READ_PAGE)
        try:
            alert = self.driver.switch_to.alert
            self.fail("a script of the pack ran: " + alert.text)
        except NoAlertPresentException:
            pass
        errors = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        requests = []
        for e in self.driver.get_log("performance"):
            m = json.loads(e["message"])["message"]
            if m["method"] == "Network.requestWillBeSent":
                requests.append(m["params"]["request"]["url"])
        self.assertEqual([u for u in requests if u != url and not u.startswith("data:")], [])
        self.assertEqual(shown["scripts"], 0)
        self.assertEqual(shown["handlers"], [])
        self.assertEqual(shown["styled"], "700")  # the style sheet applies
        return shown, check

    def assert_verdicts(self, shown, check, flagged):
        """Every image -check passes is drawn; every file it flags shows
        the badge and the reason of -check."""
        reasons = {}
        for m in re.finditer(r'file will not load.*?(?:filePath|packedPath)=("(?:[^"\\]|\\.)*"|\S+)'
                             r'.*?reason=("(?:[^"\\]|\\.)*"|\S+)', check):
            name = m.group(1).strip('"').rsplit("/", 1)[-1]
            reasons[name] = m.group(2).strip('"').replace('\\"', '"')
        self.assertEqual(set(reasons), flagged)
        by_name = {i["name"]: i for i in shown["items"]}
        for name, item in by_name.items():
            if name in reasons:
                self.assertIn("will not load", item["badges"], name)
                self.assertTrue(any(reasons[name] in w for w in item["why"]), (name, item))
                self.assertIsNone(item["img"], name)
            elif name.endswith((".png", ".jpg", ".webp")):
                self.assertIsNotNone(item["img"], name)
                self.assertTrue(item["img"]["complete"] and item["img"]["width"] > 0, (name, item))

    def test_hostile_pack(self):
        pack = self.write("hostile.brimlow_pack", hostile_pack(extra=[
            (PREFIX + b"webp/lossless.webp", WEBP_LOSSLESS),
            (PREFIX + b"webp/lossy.webp", WEBP_LOSSY),
            (PREFIX + b"jpeg/grad.jpg", self.jpeg)]))
        shown, check = self.open_page(pack, "hostile")
        self.assert_verdicts(shown, check, {"sign.png", "broken.json", "bytes.brimlow_tags"})
        names = {i["name"] for i in shown["items"]}
        for name in HOSTILE_NAMES:
            # As the log shows names: a byte that is not UTF-8 as \xff.
            self.assertIn(name.decode("utf-8", "backslashreplace").rsplit("/", 1)[-1], names)

    def test_realistic_folder_and_its_pack(self):
        folder = self.path("Ruins")
        realistic_folder(folder, jpeg=self.jpeg, webp=WEBP_LOSSY)
        out = self.path("out")
        os.makedirs(out)
        self.assertEqual(run(PACK, [native(folder), native(out)]).returncode, 0)
        flagged = {"sign.png", "crate.png", "moss.brimlow_wall"}
        shown, check = self.open_page(folder, "folder")
        self.assert_verdicts(shown, check, flagged)
        self.assertTrue(shown["verdict"].startswith("3 files will not load in brimlow"),
                        shown["verdict"])
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            height = self.driver.execute_script("return document.body.scrollHeight")
            self.driver.set_window_size(1280, min(max(height + 40, 800), 6000))
            self.driver.save_screenshot(os.path.join(ARTIFACTS, "page-realistic-folder.png"))
            shutil.copy(self.path("folder.html"), os.path.join(ARTIFACTS, "page-realistic-folder.html"))
            self.driver.set_window_size(1280, 1000)
        shown, check = self.open_page(os.path.join(out, "Stone.brimlow_pack"), "pack")
        self.assert_verdicts(shown, check, flagged)


if __name__ == "__main__":
    if not (CHROMIUM and DRIVER and webdriver is not None):
        print("SKIP: chromium, chromium-driver or python3-selenium is not installed; "
              "scripts/setup.sh --test installs them")
        sys.exit(SKIP)
    unittest.main()
