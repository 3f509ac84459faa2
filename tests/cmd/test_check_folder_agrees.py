"""brimlow-inspect -check FOLDER and brimlow-pack agree: -check FOLDER ends
with status 1 exactly when packing the folder fails, says every Warn line
packing says and the Error line packing fails on, and the pack it passes
checks as it said: the same files that will not load, names Windows cannot
use, and names that differ only in letter case, on both sides or neither.
Seeded random folders (pack names and ids packing refuses or warns about,
letter-case pairs, names Windows cannot use, left-out kinds, files that do
not load, links, pack.json files that do not parse, and on Linux a file
whose size the system gives otherwise than it reads) are checked, packed,
and the packs checked."""

import json
import os
import random
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from proglib import (FAKE_SIZE_LIB, INSPECT, NATIVE_POSIX, PACK, RUNNER, SOURCE_DIR,  # noqa: E402
                     WINDOWS, ProgramTestCase, command, needs, plain, read, write)

# Each run of a Windows program under the emulator takes a while.
COUNT = 15 if RUNNER else 250

PACK_NAMES = ["Stone"] * 6 + ["con", "x.", "Nul.txt", "P ", "com1.png", "a?b", "Caf\u00e9", "a/b",
                              "a\\b", ".."]
IDS = ["abcdefgh"] * 6 + ["\u00e9", "a+b", " x", "x.json", ".", "a/b"]
# Names of files and folders; Windows refuses some, and some are left out.
FOLDERS = ["walls", "Walls", "aux", "dot.", "sp ", "\u00c9t\u00e9", "\u00e9t\u00e9"]
FILES = ["a.png", "A.png", "a.PNG", "b.json", "B.json", "con.png", "x.png.", "c:d.png", "q?.json",
         "x\\y.png", "e.webp", "t.brimlow_tileset", "w.brimlow_wall", "g.brimlow_tags",
         "left.jpeg", "left.gif", "left.tga", "notes.txt", "caf\u00e9.png", "CAF\u00c9.png"]


def contents(rnd, name):
    """Bytes that load or do not load, by the file's kind."""
    ext = os.path.splitext(name)[1].lower()
    png = read(os.path.join(SOURCE_DIR, "examples", "walls", "mossy_stone.png"))
    good = {
        ".png": png,
        ".webp": b"RIFF\x14\x00\x00\x00WEBPVP8L\x08\x00\x00\x00\x2f\x00\x00\x00\x00\x00\x00\x00",
    }.get(ext, b'{"tiles": [1, 2]}')
    roll = rnd.random()
    if roll < 0.6:
        return good
    if roll < 0.8:
        return good[:len(good) // 2]
    return rnd.randbytes(rnd.randint(0, 12))


def make_folder(rnd, folder):
    """A random pack folder; returns the name of one of its files."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    meta = {"name": rnd.choice(PACK_NAMES), "id": rnd.choice(IDS), "version": "1.0",
            "author": "me"}
    text = json.dumps(meta, ensure_ascii=False).encode()
    roll = rnd.random()
    if roll < 0.05:
        text = text[:-1]  # no closing brace: packing refuses it
    elif roll < 0.1:
        text = json.dumps({"name": meta["name"], "id": meta["id"]}).encode()
    write(os.path.join(folder, "pack.json"), text)
    names = []
    for _ in range(rnd.randint(0, 5)):
        parts = [rnd.choice(FOLDERS) for _ in range(rnd.choice([0, 0, 1, 2]))] + [rnd.choice(FILES)]
        if WINDOWS and any(re.search(r'[\\:?]|[. ]$|^(aux|con)(\.|$)', p, re.I) for p in parts):
            continue  # no such file can be made there
        path = os.path.join(folder, *parts)
        if os.path.isdir(path) or any(os.path.isfile(os.path.join(folder, *parts[:k]))
                                      for k in range(1, len(parts))):
            continue
        write(path, contents(rnd, parts[-1]))
        names.append(parts[-1])
    if NATIVE_POSIX and names and rnd.random() < 0.1:
        os.symlink(names[0], os.path.join(folder, "link.png"))
    return rnd.choice(names) if names else None


def run_env(program, args, cwd, env):
    return subprocess.run(command(program, args), cwd=cwd, env=env, capture_output=True,
                          timeout=120)


LINE = re.compile(r"(ERRO|WARN|FATA|INFO|DEBU)\[\d{4}\] (.*?)  (.*)$")
FIELD = re.compile(r' ([A-Za-z]+)=("(?:[^"\\]|\\.)*"|[^ ]*)')


def lines(stdout):
    """(level, message, fields) of every log line."""
    found = []
    for line in plain(stdout).decode("utf-8", "replace").splitlines():
        m = LINE.match(line + "  ")
        if m:
            found.append((m.group(1), m.group(2).rstrip(), dict(FIELD.findall(" " + m.group(3)))))
    return found


def value(text):
    """A field's value as logged, unquoted."""
    if text.startswith('"'):
        return re.sub(r"\\(.)", r"\1", text[1:-1])
    return text


def said(found):
    """What a line is about: level, message, and the file it names."""
    return {(lvl, msg, f.get("filePath") or f.get("file") or f.get("packJSONPath") or "")
            for lvl, msg, f in found}


# What -check of the pack and -check of the folder say about the same things.
WINDOWS_NAMES = {"name can not be used on Windows", "name can not be unpacked on Windows",
                 "pack file name can not be unpacked on Windows",
                 "name holds a backslash, a folder separator on Windows"}
LETTER_CASE = {"names differ only in letter case",
               "resource paths differ only in letter case, Windows keeps one file"}


def about(found, messages):
    return any(msg in messages for _, msg, _ in found)


def windows_names_packed(found, folder, packed):
    """Whether -check FOLDER names a pack name, or a name in the path of a
    packed file, that Windows cannot use. A name packing changes (the
    backslash of a\\b.png becomes a folder separator in the pack) or
    leaves out (a folder that holds only files left out) is no name of the
    pack."""
    for _, msg, f in found:
        if msg != "name can not be used on Windows":
            continue
        if "packJSONPath" in f:
            return True
        if "path separator" in value(f.get("reason", "")):
            continue
        rel = os.path.relpath(value(f.get("filePath", "")), folder).replace(os.sep, "/")
        if any(p == rel or p.startswith(rel + "/") for p in packed):
            return True
    return False


def packed_paths(listing, id):
    """The paths below the pack's folder of the entries of a pack, from
    brimlow-inspect -json."""
    doc = json.loads(listing.stdout.decode("utf-8", "surrogateescape"))
    prefix = "res://packs/%s/" % id
    return [e["storedPath"][len(prefix):] for e in doc["entries"]
            if e["storedPath"].startswith(prefix)]


def files_differ_in_letter_case(found):
    """Whether two files' names differ only in letter case. Folders spelled
    in two ways (walls/a.png, Walls/b.png) are left aside: -check of the
    pack names them, the walk does not, since Windows puts both into one
    folder and no file is lost."""
    for _, msg, f in found:
        if msg == "names differ only in letter case" and "place" in f:
            if value(f.get("packedPath", "")).endswith("/" + value(f["place"])):
                return True
        elif msg in LETTER_CASE:
            return True
    return False


def will_not_load(found, odd_id):
    """The entries that will not load. Where brimlow-unpack does not
    recognise the pack id, -check of the pack cannot tell which entries
    are copies of pack.json: their members are left aside."""
    return sorted(value(f.get("packedPath", "")) for _, msg, f in found
                  if msg == "file will not load" and
                  not (odd_id and value(f.get("reason", "")).startswith("pack.json has no")))


@needs("INSPECT", "PACK")
class CheckFolderAgreesWithPackTest(ProgramTestCase):
    def test_random_folders(self):
        rnd = random.Random(20261218)
        folder = self.path("in")
        for n in range(COUNT):
            odd = make_folder(rnd, folder)
            env = dict(os.environ)
            if FAKE_SIZE_LIB and NATIVE_POSIX and odd and rnd.random() < 0.15:
                env.update(LD_PRELOAD=FAKE_SIZE_LIB, BRIMLOW_FAKE_SIZE_NAME=odd,
                           BRIMLOW_FAKE_SIZE=str(rnd.choice([0, 4096])))
                env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
            out = self.path("out-%d" % n)
            checked = run_env(INSPECT, ["-check", folder], self.tmp, env)
            packing = run_env(PACK, [folder, out], self.tmp, env)
            made = os.listdir(out) if os.path.isdir(out) else []
            pack_checked = run_env(INSPECT, ["-check", os.path.join(out, made[0])], self.tmp,
                                   env) if made else None
            shown = "folder %d %r\n-check FOLDER:\n%s\npack:\n%s\n-check PACK:\n%s" % (
                n, sorted(os.path.relpath(os.path.join(d, f), folder)
                          for d, _, fs in os.walk(folder) for f in fs),
                plain(checked.stdout).decode("utf-8", "replace"),
                plain(packing.stdout).decode("utf-8", "replace"),
                plain(pack_checked.stdout).decode("utf-8", "replace") if pack_checked else "")
            self.assertIn(checked.returncode, (0, 1), shown)
            self.assertEqual(checked.returncode, packing.returncode, shown)
            mine = lines(checked.stdout)
            theirs = lines(packing.stdout)
            # Every Warn line of packing, and the Error line it fails on.
            errors = [l for l in theirs if l[0] == "ERRO"]
            wanted = said([l for l in theirs if l[0] == "WARN"] + errors[:1])
            self.assertLessEqual(wanted, said(mine), shown)
            if packing.returncode != 0:
                self.assertEqual(made, [], shown)
                continue
            self.assertEqual(pack_checked.returncode, 0, shown)
            found = lines(pack_checked.stdout)
            odd_id = any(msg.startswith("brimlow-unpack does not recognise the pack id")
                         for _, msg, _ in mine)
            self.assertEqual(will_not_load(mine, odd_id), will_not_load(found, odd_id), shown)
            listing = run_env(INSPECT, ["-json", os.path.join(out, made[0])], self.tmp, env)
            id = json.loads(read(os.path.join(folder, "pack.json")))["id"]
            packed = packed_paths(listing, id)
            self.assertEqual(windows_names_packed(mine, folder, packed),
                             about(found, WINDOWS_NAMES), shown)
            self.assertEqual(files_differ_in_letter_case(mine), files_differ_in_letter_case(found),
                             shown)
            shutil.rmtree(out)


if __name__ == "__main__":
    unittest.main()
