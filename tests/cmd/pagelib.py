"""What the page tests share: real images made without any library, packs
and pack folders with the usual mistakes and hostile names, and a look at
the page's parts."""

import base64
import os
import re
import struct
import zlib

from packlib import build_pack

ID = b"abcdefgh"
PACK_JSON = b'{"name": "Stone", "id": "abcdefgh", "version": "1.0", "author": "me"}'
PREFIX = b"res://packs/" + ID + b"/"
# Lossless and lossy WebP images of one pixel.
WEBP_LOSSLESS = base64.b64decode("UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==")
WEBP_LOSSY = base64.b64decode("UklGRiIAAABXRUJQVlA4IBYAAAAwAQCdASoBAAEADsD+JaQAA3AAAAAA")
HOSTILE_NAMES = [b"<img src=x onerror=alert(1)>.png", b'say "hi".png',
                 b"</script><script>alert(2)</script>.png", b"bad-\xff-utf8.png"]


def png(width=8, height=8, seed=0, data_size=0):
    """A PNG image that loads: an RGB gradient; with `data_size`, stored
    (not compressed) image data padded to at least that many bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(((x * 255 // max(width - 1, 1) + seed) % 256,
                           (y * 255 // max(height - 1, 1)) % 256, (seed * 37) % 256))
    data = zlib.compress(bytes(rows), 0 if data_size else 9)
    idat = chunk(b"IDAT", data)
    extra = b""
    if data_size > len(idat):
        # A private ancillary chunk fills up to the size asked for.
        extra = chunk(b"teXt", b"c\0" + bytes(max(data_size - len(idat) - 14, 0)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + extra + idat + chunk(b"IEND", b""))


def png_of_size(total, width=4, height=4):
    """A PNG that loads, exactly `total` bytes long."""
    base = png(width, height)
    # IHDR ends at 33; a filler chunk of 12 + n bytes goes after it.
    n = total - len(base) - 12
    assert n >= 0
    filler = b"fiLl" + bytes(n)
    chunk = struct.pack(">I", n) + filler + struct.pack(">I", zlib.crc32(filler))
    out = base[:33] + chunk + base[33:]
    assert len(out) == total
    return out


def realistic_folder(root, jpeg=None, webp=None):
    """A pack folder of 36 files as a new map maker leaves it: images in
    nested folders, data files, and the usual mistakes (a Photoshop file
    saved as .png, a PNG cut short, a JSON file with a missing comma, a
    .jpeg and a .gif, names that differ only in letter case, notes)."""
    files = {"pack.json": PACK_JSON}
    for i in range(8):
        files["walls/stone_%d.png" % i] = png(48, 48, seed=i * 30)
    for i in range(6):
        files["tiles/floor_%d.png" % i] = png(32, 32, seed=100 + i * 20)
    for i in range(4):
        files["props/barrel_%d.png" % i] = png(24, 40, seed=200 + i * 10)
    files["props/sign.png"] = b"8BPS\x00\x01" + bytes(200)  # saved from Photoshop
    files["props/crate.png"] = png(32, 32, seed=7)[:-30]   # cut short
    files["props/Lamp.png"] = png(16, 16, seed=9)
    files["props/lamp.png"] = png(16, 16, seed=11)
    if jpeg is not None:
        files["photos/moss.jpg"] = jpeg
    if webp is not None:
        files["photos/ivy.webp"] = webp
    files["photos/old.jpeg"] = jpeg or b"\xff\xd8\xff\xe0"
    files["photos/spin.gif"] = b"GIF89a" + bytes(20)
    files["walls/stone.brimlow_wall"] = b'{"name": "Stone", "texture": "walls/stone_0.png"}'
    files["walls/moss.brimlow_wall"] = b'{"name": "Moss",\n "texture": "walls/stone_1.png"\n "height": 2}'
    files["tiles/floor.brimlow_tileset"] = b'{"name": "Floor", "tiles": [0, 1, 2]}'
    files["tags/ruins.brimlow_tags"] = b'{"tags": ["ruins", "stone"]}'
    files["notes.txt"] = b"remember to add the doors\n"
    files["concept.psd"] = b"8BPS" + bytes(100)
    for i in range(3):
        files["tiles/edge_%d.png" % i] = png(16, 16, seed=50 + i)
    for rel, data in files.items():
        path = os.path.join(root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return files


def hostile_pack(extra=()):
    """A pack whose names and bytes try to break out of the page."""
    entries = [(b"res://packs/" + ID + b".json", PACK_JSON), (PREFIX + b"pack.json", PACK_JSON)]
    for k, name in enumerate(HOSTILE_NAMES):
        entries.append((PREFIX + name, png(8, 8, seed=k * 40)))
    entries += [
        (PREFIX + b"data/</script>.json", b'{"a": "</script><script>alert(3)</script>", "b": "\\""}'),
        (PREFIX + b"data/nul.json", b'{"a": "x\x00y"}'),
        (PREFIX + b"data/broken.json", b'{"a": 1\n  "b": 2}'),
        (PREFIX + b"data/bytes.brimlow_tags", b'{"a": "\xff\xfe<b>"}'),
        (PREFIX + b"art/sign.png", b"8BPS\x00\x01" + bytes(64)),
        (PREFIX + b"art/fine.png", png(16, 16, seed=3)),
    ]
    return build_pack(list(entries) + list(extra))


def parts(page):
    """The page (str) as a dict: 'csp', 'style', 'verdict', and 'items', a
    dict from each item's name (as shown, unescaped) to its HTML."""
    import html
    out = {}
    m = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', page)
    out["csp"] = m.group(1) if m else None
    m = re.search(r"<style>(.*?)</style>", page, re.S)
    out["style"] = m.group(1) if m else None
    m = re.search(r'<p class="verdict [a-z]+" id="verdict">(.*?)</p>', page)
    out["verdict"] = html.unescape(m.group(1)) if m else None
    items = {}
    for m in re.finditer(r'<div class="item [^"]*" id="i\d+">\n(.*?)\n</div>\n(?=<div class="item|</div>)',
                         page, re.S):
        name = re.search(r'<div class="name">(.*?)</div>', m.group(1))
        items[html.unescape(name.group(1))] = m.group(0)
    out["items"] = items
    return out
