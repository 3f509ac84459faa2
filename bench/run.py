#!/usr/bin/env python3
"""Times brimlow-pack, brimlow-unpack and brimlow-inspect -check against plain
copies, tar and md5sum.

  python3 bench/run.py --profiles typical,small,huge,many
  python3 bench/run.py --profiles many@0.1,many      (growth from 20,000 to 200,000 files)

For each profile a pack folder is generated (bench/gen.py), then these eight
commands run once untimed (warm-up, and the outputs are checked byte for byte)
and then --rounds times, interleaved, each writing into a fresh folder:

  pack    ours     brimlow-pack <folder> <fresh dir>
          walkcat  concat --walk (bench/concat.c): walks the folder as the packer
                   does and concatenates the packed files into one file
                   with read/write
          kwalkcat concat -k --walk: the same with copy_file_range
          cat      concat --list: the same concatenation, given the list
          tar      tar -cf of the folder
  unpack  ours     brimlow-unpack <pack> <fresh dir>
          split    split (bench/split.c) cutting that concatenation back into
                   files with read/write
          ksplit   split -k: the same cut with copy_file_range
          tar      tar -xf into a fresh dir
  check   ours     brimlow-inspect -check <pack>, on a copy of our pack with
                   every entry's md5 filled in (as the Godot engine writes them)
          md5sum   md5sum of that same pack file
  scan    ours     brimlow-inspect -check <pack> on our own pack (no md5s): what
                   costs is looking inside the images and JSON documents
          md5sum   md5sum of that pack file
  compare ours     brimlow-inspect -compare <folder> <pack>
          cmp      cmp of the pack file with a copy of it (the same bytes read)
  update  ours     brimlow-inspect -compare <pack> <update>: the pack against a
                   copy of it with a byte changed in three files
          cat      cat <pack> <update> > /dev/null: both read once
  page    ours     brimlow-inspect -html <pack> > /dev/null: the check of scan,
                   then the page, its images read again and Base64-encoded
          base64   base64 <pack> > /dev/null

With --before-bin-dir DIR every step also runs the programs of DIR (another
build, "(before)" in the table) in the same rounds, right after ours: a
change is measured side by side with the code it changes.

Wall time is taken around each command, peak RSS from /usr/bin/time -v. The
table shows medians, best times, peak RSS, the cost per file and per byte,
and how ours compares with each other command. The benchmark reports; it
never fails on a slow result.
"""

import argparse
import hashlib
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import gen  # noqa: E402

VALID_EXTS = (".png", ".jpg", ".webp", ".brimlow_wall", ".brimlow_tileset", ".brimlow_tags", ".json")
HEADER_SIZE = 88
MIB = 1024 * 1024

# Targets: ratio of the medians ours/reference, per step and profile, as
# (reference tools, highest ratio). With two references the faster of them
# (the lower median) is the one: packing and unpacking are held to the
# better of the machine's two ways to copy, read/write and in-kernel.
_COPY_TARGET = 1.05
TARGETS = {
    "pack": {prof: (("walkcat", "kwalkcat"), _COPY_TARGET) for prof in ("typical", "small", "huge", "many")},
    "unpack": {prof: (("split", "ksplit"), _COPY_TARGET) for prof in ("typical", "small", "huge", "many")},
    "check": {"typical": (("md5sum",), 1.10)},
    "scan": {"typical": (("md5sum",), 1.20)},
    "compare": {"typical": (("cmp",), 1.20)},
    "update": {"typical": (("cat",), 1.20)},
    "page": {"typical": (("base64",), 1.50)},
}
# Peak RSS of each of our programs: a fixed part and a part per pack entry
# (the file table held in memory).
RSS_TARGET_BASE_MIB = 16
RSS_TARGET_PER_FILE = 100
# -compare of two packs holds both tables: per entry of the two.
RSS_TARGET_PER_ENTRY_OF_TWO = 200

STEP_TOOLS = {"pack": ("ours", "before", "walkcat", "kwalkcat", "cat", "tar"),
              "unpack": ("ours", "before", "split", "ksplit", "tar"),
              "check": ("ours", "before", "md5sum"),
              "scan": ("ours", "before", "md5sum"),
              "compare": ("ours", "before", "cmp"),
              "update": ("ours", "before", "cat"),
              "page": ("ours", "before", "base64")}
TOOL_NAMES = {("pack", "ours"): "brimlow-pack", ("pack", "walkcat"): "walk+concat",
              ("pack", "kwalkcat"): "walk+concat -k",
              ("pack", "cat"): "concat (list)", ("pack", "tar"): "tar -cf",
              ("unpack", "ours"): "brimlow-unpack", ("unpack", "split"): "cut r/w",
              ("unpack", "ksplit"): "cut in-kernel", ("unpack", "tar"): "tar -xf",
              ("check", "ours"): "brimlow-inspect", ("check", "md5sum"): "md5sum",
              ("scan", "ours"): "brimlow-inspect", ("scan", "md5sum"): "md5sum",
              ("compare", "ours"): "brimlow-inspect", ("compare", "cmp"): "cmp",
              ("update", "ours"): "brimlow-inspect", ("update", "cat"): "cat OLD NEW",
              ("page", "ours"): "brimlow-inspect -html", ("page", "base64"): "base64"}
# With --before-bin-dir: the same programs of another build, run in the same
# rounds, so that a change is measured against what it changes.
for _step in STEP_TOOLS:
    TOOL_NAMES[(_step, "before")] = "(before)"


class BenchError(Exception):
    pass


# ---------------------------------------------------------------- folder walk

def packed_files(root):
    """The files the packer takes, in its order: [(relative path, size)].

    Depth first, the entries of each folder in byte order of their names,
    symbolic links not followed, regular files whose lower-cased extension
    is one of VALID_EXTS.
    """
    out = []

    def visit(folder, rel):
        for name in sorted(os.listdir(folder), key=os.fsencode):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if os.path.stat.S_ISDIR(st.st_mode):
                visit(path, rel + name + "/")
                continue
            dot = name.rfind(".")
            ext = name[dot:].lower() if dot >= 0 else ""
            if ext in VALID_EXTS and os.path.stat.S_ISREG(st.st_mode):
                out.append((rel + name, st.st_size))

    visit(root, "")
    return out


class Plan:
    """What a correct pack of one generated folder holds."""

    def __init__(self, src):
        self.src = src
        with open(os.path.join(src, "pack.json"), encoding="utf-8") as f:
            doc = json.load(f)
        self.name = doc["name"]
        self.id = doc["id"]
        self.files = packed_files(src)
        meta_size = os.path.getsize(os.path.join(src, "pack.json"))
        # (resource path, source relative path, size); the metadata copy first.
        self.entries = [(f"res://packs/{self.id}.json", "pack.json", meta_size)]
        self.entries += [(f"res://packs/{self.id}/{rel}", rel, size) for rel, size in self.files]
        self.table_size = sum(4 + len(res.encode()) + 32 for res, _, _ in self.entries)
        self.data_size = sum(size for _, _, size in self.entries)
        self.pack_size = HEADER_SIZE + self.table_size + self.data_size

    def rss_target_mib(self):
        return RSS_TARGET_BASE_MIB + RSS_TARGET_PER_FILE * len(self.entries) / MIB

    def write_concat_manifest(self, path):
        with open(path, "wb") as f:
            for _, rel, size in self.entries:
                f.write(f"{size}\t".encode() + os.fsencode(os.path.join(self.src, rel)) + b"\n")

    def write_split_manifest(self, path):
        with open(path, "w", encoding="utf-8") as f:
            for i, (_, rel, size) in enumerate(self.entries):
                f.write(f"{size}\t{'-' if i == 0 else self.name + '/' + rel}\n")


# ---------------------------------------------------------------- checks

def same_bytes(a, a_offset, b_path, size):
    with open(b_path, "rb") as b:
        a.seek(a_offset)
        left = size
        while left > 0:
            n = min(left, 4 * MIB)
            if a.read(n) != b.read(n):
                return False
            left -= n
    return True


def check_pack(path, plan, full):
    """Checks layout, table and (if full) every data byte of a pack."""
    length = os.path.getsize(path)
    if length != plan.pack_size:
        raise BenchError(f"{path}: {length} bytes, expected 88 + {plan.table_size} + "
                         f"{plan.data_size} = {plan.pack_size}")
    if not full:
        return
    with open(path, "rb") as f:
        head = f.read(HEADER_SIZE)
        fields = struct.unpack("<4sIIII64sI", head)
        if fields[:5] != (b"GDPC", 1, 3, 1, 0) or fields[5] != bytes(64):
            raise BenchError(f"{path}: bad header {head[:20].hex()}")
        if fields[6] != len(plan.entries):
            raise BenchError(f"{path}: FileCount {fields[6]}, expected {len(plan.entries)}")
        offset = HEADER_SIZE + plan.table_size
        table = []
        for res, rel, size in plan.entries:
            (plen,) = struct.unpack("<i", f.read(4))
            got = f.read(plen)
            e_off, e_size, md5 = struct.unpack("<QQ16s", f.read(32))
            if got != res.encode() or e_off != offset or e_size != size or md5 != bytes(16):
                raise BenchError(f"{path}: entry {got!r} @{e_off}+{e_size}, expected {res!r} @{offset}+{size}")
            table.append((offset, rel, size))
            offset += size
        for off, rel, size in table:
            if not same_bytes(f, off, os.path.join(plan.src, rel), size):
                raise BenchError(f"{path}: data of {rel} differs from the source")


def check_concat(path, plan, full):
    """Checks that path holds the data of every entry, in pack order."""
    length = os.path.getsize(path)
    if length != plan.data_size:
        raise BenchError(f"{path}: {length} bytes, expected {plan.data_size}")
    if not full:
        return
    with open(path, "rb") as f:
        offset = 0
        for _, rel, size in plan.entries:
            if not same_bytes(f, offset, os.path.join(plan.src, rel), size):
                raise BenchError(f"{path}: data of {rel} at {offset} differs from the source")
            offset += size


def check_tree(root, plan, full):
    """Checks that root holds exactly the packed files (metadata copy excluded)."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            p = os.path.join(folder, name)
            found[os.path.relpath(p, root).replace(os.sep, "/")] = os.lstat(p).st_size
    want = dict(plan.files)
    if found.keys() != want.keys():
        missing = sorted(want.keys() - found.keys())[:3]
        extra = sorted(found.keys() - want.keys())[:3]
        raise BenchError(f"{root}: missing {missing} extra {extra}")
    for rel, size in want.items():
        if found[rel] != size:
            raise BenchError(f"{root}/{rel}: {found[rel]} bytes, expected {size}")
    if full:
        for rel, size in want.items():
            with open(os.path.join(root, rel), "rb") as f:
                if not same_bytes(f, 0, os.path.join(plan.src, rel), size):
                    raise BenchError(f"{root}/{rel}: bytes differ from the source")


def fill_md5s(pack, out, plan, wrong_last=False):
    """Copies pack to out with every entry's md5 filled in from its data, the
    way the Godot engine writes them; with wrong_last, the last entry's md5
    has one bit flipped. Returns the md5 of the whole new file."""
    shutil.copyfile(pack, out)
    with open(out, "r+b") as f:
        pos = HEADER_SIZE
        for i, (_, _, size) in enumerate(plan.entries):
            f.seek(pos)
            (plen,) = struct.unpack("<i", f.read(4))
            f.seek(pos + 4 + plen)
            offset, length = struct.unpack("<QQ", f.read(16))
            if length != size:
                raise BenchError(f"{out}: entry {i} holds {length} bytes, expected {size}")
            h = hashlib.md5()
            f.seek(offset)
            left = length
            while left > 0:
                chunk = f.read(min(left, 4 * MIB))
                if not chunk:
                    raise BenchError(f"{out}: entry {i} ends early")
                h.update(chunk)
                left -= len(chunk)
            digest = bytearray(h.digest())
            if wrong_last and i == len(plan.entries) - 1:
                digest[0] ^= 1
            f.seek(pos + 4 + plen + 16)
            f.write(digest)
            pos += 4 + plen + 32
    h = hashlib.md5()
    with open(out, "rb") as f:
        while chunk := f.read(4 * MIB):
            h.update(chunk)
    return h.hexdigest()


def read_log(path):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace")


# ---------------------------------------------------------------- running

def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def run_measured(cmd, log_path, status=0):
    """Runs cmd under /usr/bin/time -v; returns (wall seconds, peak RSS KiB).
    Another exit status than `status` is a failure."""
    rusage = log_path + ".time"
    full = ["/usr/bin/time", "-v", "-o", rusage] + cmd
    with open(log_path, "wb") as log:
        t0 = time.perf_counter()
        rc = subprocess.call(full, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wall = time.perf_counter() - t0
    if rc != status:
        with open(log_path, "rb") as log:
            tail = log.read()[-2000:].decode(errors="replace")
        raise BenchError(f"exit {rc}: {' '.join(cmd)}\n{tail}")
    rss = None
    with open(rusage, encoding="utf-8", errors="replace") as f:
        for line in f:
            if "Maximum resident set size" in line:
                rss = int(line.rsplit(":", 1)[1])
    if rss is None:
        raise BenchError(f"no peak RSS in {rusage}")
    return wall, rss


class Profile:
    """The eight commands of one profile, their inputs and their results."""

    def __init__(self, name, base, plan, tools, copy_buffer, steps=tuple(STEP_TOOLS)):
        self.name, self.base, self.plan, self.tools = name, base, plan, tools
        self.selected = steps
        self.buffer = str(copy_buffer)
        self.inputs = os.path.join(base, "in")
        self.runs = os.path.join(base, "run")
        os.makedirs(self.inputs, exist_ok=True)
        os.makedirs(self.runs, exist_ok=True)
        self.cat_list = os.path.join(base, "concat.manifest")
        self.manifest = os.path.join(base, "split.manifest")
        plan.write_concat_manifest(self.cat_list)
        plan.write_split_manifest(self.manifest)
        self.pack_in = os.path.join(self.inputs, "ours", plan.name + ".brimlow_pack")
        self.cat_in = os.path.join(self.inputs, "limit.cat")
        self.tar_in = os.path.join(self.inputs, "src.tar")
        self.md5_in = os.path.join(self.inputs, "md5", plan.name + ".brimlow_pack")
        self.pack_copy = os.path.join(self.inputs, "copy.brimlow_pack")
        self.update_in = os.path.join(self.inputs, "update.brimlow_pack")
        self.update_lines = None  # what -compare must say of it
        self.md5_of_md5_in = None  # md5 of the whole file, from hashlib
        self.times = {}  # (step, tool) -> [(seconds, rss KiB)]

    # Each command: returns (cmd, output path, check(output, full)).
    def pack_ours(self, out, key="pack"):
        return [self.tools[key], self.plan.src, out], \
            lambda full: check_pack(os.path.join(out, self.plan.name + ".brimlow_pack"), self.plan, full)

    def pack_walkcat(self, out):
        os.makedirs(out)
        target = os.path.join(out, "limit.cat")
        cmd = [self.tools["concat"], "-b", self.buffer, "-o", target,
               "--walk", self.plan.src, "--first", "pack.json"]
        return cmd, lambda full: check_concat(target, self.plan, full)

    def pack_kwalkcat(self, out):
        os.makedirs(out)
        target = os.path.join(out, "limit.cat")
        cmd = [self.tools["concat"], "-k", "-o", target, "--walk", self.plan.src, "--first", "pack.json"]
        return cmd, lambda full: check_concat(target, self.plan, full)

    def pack_cat(self, out):
        os.makedirs(out)
        target = os.path.join(out, "limit.cat")
        cmd = [self.tools["concat"], "-b", self.buffer, "-o", target, "--list", self.cat_list]
        return cmd, lambda full: check_concat(target, self.plan, full)

    def pack_tar(self, out):
        os.makedirs(out)
        target = os.path.join(out, "src.tar")
        cmd = ["tar", "-cf", target, "-C", os.path.dirname(self.plan.src), os.path.basename(self.plan.src)]
        return cmd, lambda _full: None

    def unpack_ours(self, out, key="unpack"):
        return [self.tools[key], self.pack_in, out], \
            lambda full: check_tree(os.path.join(out, self.plan.name), self.plan, full)

    def unpack_split(self, out):
        os.makedirs(out)
        return [self.tools["split"], "-b", self.buffer, self.cat_in, self.manifest, out], \
            lambda full: check_tree(os.path.join(out, self.plan.name), self.plan, full)

    def unpack_ksplit(self, out):
        os.makedirs(out)
        return [self.tools["split"], "-k", self.cat_in, self.manifest, out], \
            lambda full: check_tree(os.path.join(out, self.plan.name), self.plan, full)

    def unpack_tar(self, out):
        os.makedirs(out)
        return ["tar", "-xf", self.tar_in, "-C", out], lambda _full: None

    def check_ours(self, out, key="inspect"):
        # -check prints nothing for a sound pack but the names of files too
        # small to be images (the many profile).
        def check(_full):
            for line in read_log(out + ".log").splitlines():
                if "file will not load" not in line:
                    raise BenchError(f"brimlow-inspect -check {self.md5_in}: {line}")
        return [self.tools[key], "-check", self.md5_in], check

    def check_md5sum(self, out):
        def check(_full):
            got = read_log(out + ".log").split(" ", 1)[0]
            if got != self.md5_of_md5_in:
                raise BenchError(f"md5sum {self.md5_in}: {got}, expected {self.md5_of_md5_in}")
        return ["md5sum", self.md5_in], check

    def scan_ours(self, out, key="inspect"):
        # Files too small to be images (the many profile) are named; nothing else.
        def check(_full):
            for line in read_log(out + ".log").splitlines():
                if "file will not load" not in line:
                    raise BenchError(f"brimlow-inspect -check {self.pack_in}: {line}")
        return [self.tools[key], "-check", self.pack_in], check

    def page_ours(self, out, key="inspect"):
        # The log (the check's lines) goes to standard error, the page away.
        def check(_full):
            for line in read_log(out + ".log").splitlines():
                if "FATA" in line:
                    raise BenchError(f"brimlow-inspect -html {self.pack_in}: {line}")
        return ["sh", "-c", 'exec "$0" -html "$1" > /dev/null', self.tools[key], self.pack_in], check

    def page_base64(self, out):
        return ["sh", "-c", 'exec base64 "$0" > /dev/null', self.pack_in], lambda _full: None

    def scan_md5sum(self, out):
        return ["md5sum", self.pack_in], lambda _full: None

    def compare_ours(self, out, key="inspect"):
        def check(_full):
            text = read_log(out + ".log")
            if not text.startswith("no differences"):
                raise BenchError(f"brimlow-inspect -compare {self.plan.src}: {text[:2000]}")
        return [self.tools[key], "-compare", self.plan.src, self.pack_in], check

    def compare_cmp(self, out):
        if not os.path.exists(self.pack_copy):
            shutil.copyfile(self.pack_in, self.pack_copy)
        return ["cmp", self.pack_in, self.pack_copy], lambda _full: None

    def update_ours(self, out, key="inspect"):
        def check(_full):
            text = read_log(out + ".log")
            if text.splitlines() != self.update_lines:
                raise BenchError(f"brimlow-inspect -compare {self.pack_in} {self.update_in}: "
                                 f"{text[:2000]}")
        # A change found ends with status 1.
        return [self.tools[key], "-compare", self.pack_in, self.update_in], check, 1

    def update_cat(self, out):
        return (["sh", "-c", 'exec cat "$0" "$1" > /dev/null', self.pack_in, self.update_in],
                lambda _full: None)

    def prepare_update(self):
        """A copy of our pack with one byte changed in three files (the
        first, the middle one and the last), as an update of a few files
        leaves it, and the lines -compare must give."""
        shutil.copyfile(self.pack_in, self.update_in)
        packed = [rel for rel, size in self.plan.files if size > 0 and rel != "pack.json"]
        changed = {packed[0], packed[len(packed) // 2], packed[-1]}
        lines = []
        with open(self.update_in, "r+b") as f:
            pos = HEADER_SIZE
            for i, (_, rel, size) in enumerate(self.plan.entries):
                f.seek(pos)
                (plen,) = struct.unpack("<i", f.read(4))
                f.seek(pos + 4 + plen)
                offset, _ = struct.unpack("<QQ", f.read(16))
                pos += 4 + plen + 32
                if i > 0 and rel in changed:  # not the metadata copy
                    at = size // 2
                    f.seek(offset + at)
                    b = f.read(1)[0]
                    f.seek(offset + at)
                    f.write(bytes([b ^ 1]))
                    lines.append((rel, at))
        lines.sort()
        self.update_lines = [f"content differs: {rel} (first at byte {at})" for rel, at in lines] + [
            f"{len(lines)} changes: 0 added, 0 removed, {len(lines)} changed"]

    def steps(self):
        steps = {"pack": [("ours", self.pack_ours), ("walkcat", self.pack_walkcat),
                          ("kwalkcat", self.pack_kwalkcat), ("cat", self.pack_cat), ("tar", self.pack_tar)],
                 "unpack": [("ours", self.unpack_ours), ("split", self.unpack_split),
                            ("ksplit", self.unpack_ksplit), ("tar", self.unpack_tar)],
                 "check": [("ours", self.check_ours), ("md5sum", self.check_md5sum)],
                 "scan": [("ours", self.scan_ours), ("md5sum", self.scan_md5sum)],
                 "compare": [("ours", self.compare_ours), ("cmp", self.compare_cmp)],
                 "update": [("ours", self.update_ours), ("cat", self.update_cat)],
                 "page": [("ours", self.page_ours), ("base64", self.page_base64)]}
        if "pack-before" in self.tools:
            # The build before goes right after ours: the rotation of the
            # rounds puts each of them first in turn all the same.
            for step, key in (("pack", "pack-before"), ("unpack", "unpack-before"),
                              ("check", "inspect-before"), ("scan", "inspect-before"),
                              ("compare", "inspect-before"), ("update", "inspect-before"),
                              ("page", "inspect-before")):
                ours = steps[step][0][1]
                steps[step].insert(1, ("before", lambda out, f=ours, k=key: f(out, k)))
        return steps

    def prepare_check(self):
        """Makes the pack with md5s for the check step; first with the last
        entry's md5 wrong, which -check has to find."""
        os.makedirs(os.path.dirname(self.md5_in), exist_ok=True)
        fill_md5s(self.pack_in, self.md5_in, self.plan, wrong_last=True)
        out = os.path.join(self.runs, "check-wrong")
        cmd, _ = self.check_ours(out)
        with open(out + ".log", "wb") as log:
            rc = subprocess.call(cmd, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        text = read_log(out + ".log")
        last = self.plan.entries[-1][0]
        # A wrong md5 is an ERRO line: -check ends with status 1.
        if rc != 1 or "md5 does not match the file data" not in text or last not in text:
            raise BenchError(f"brimlow-inspect -check missed the wrong md5 of {last} (exit {rc}): "
                             f"{text[:2000]}")
        self.md5_of_md5_in = fill_md5s(self.pack_in, self.md5_in, self.plan)

    def one(self, step, tool, make, label, keep_as=None, full=False):
        out = os.path.join(self.runs, f"{step}-{tool}-{label}")
        remove(out)
        cmd, check, *status = make(out)
        sample = run_measured(cmd, out + ".log", *status)
        check(full)
        if keep_as:
            remove(keep_as)
            os.makedirs(os.path.dirname(keep_as), exist_ok=True)
            produced = {"ours": os.path.join(out, self.plan.name + ".brimlow_pack"),
                        "cat": os.path.join(out, "limit.cat"),
                        "tar": os.path.join(out, "src.tar")}[tool]
            os.rename(produced, keep_as)
        remove(out)
        os.sync()
        return sample

    def warm_up(self):
        """One untimed round; keeps the pack outputs as the unpack inputs and
        checks everything. The pack step always runs: it makes the inputs."""
        keep = {"ours": self.pack_in, "cat": self.cat_in, "tar": self.tar_in}
        for tool, make in self.steps()["pack"]:
            self.one("pack", tool, make, "warm", keep_as=keep.get(tool), full=True)
        if "check" in self.selected:
            self.prepare_check()
        if "update" in self.selected:
            self.prepare_update()
        for step in ("unpack", "check", "scan", "compare", "update"):
            if step not in self.selected:
                continue
            for tool, make in self.steps()[step]:
                self.one(step, tool, make, "warm", full=True)

    def timed(self, rounds, progress):
        for r in range(rounds):
            for step, tools in self.steps().items():
                if step not in self.selected:
                    continue
                k = r % len(tools)
                for tool, make in tools[k:] + tools[:k]:  # rotate who goes first
                    sample = self.one(step, tool, make, f"r{r}")
                    self.times.setdefault((step, tool), []).append(sample)
                    progress(f"  round {r + 1}/{rounds} {step:6} {tool:7} {sample[0]:8.3f} s {sample[1] / 1024:8.1f} MiB")


# ---------------------------------------------------------------- report

def summarize(profile):
    rows = {}
    for (step, tool), samples in profile.times.items():
        secs = [s for s, _ in samples]
        rows[(step, tool)] = {"median": statistics.median(secs), "best": min(secs),
                              "rss_mib": max(r for _, r in samples) / 1024, "samples": secs}
    return rows


def step_volume(res, step):
    """(files, bytes) one command of the step moves: the pack holds the
    metadata copy, the unpacked folder does not; the check reads the whole
    pack file."""
    if step == "pack":
        return res["entries"], res["bytes"]
    if step in ("check", "scan", "compare"):
        return res["entries"], res.get("pack_bytes", res["bytes"])
    if step == "update":  # two packs
        return 2 * res["entries"], 2 * res.get("pack_bytes", res["bytes"])
    return res["files"], res["file_bytes"]


def ratio_text(a, b):
    return f"{a['median'] / b['median']:.2f}x ({a['best'] / b['best']:.2f}x)"


def table(results):
    lines = ["us/file and MiB/s from the median; ours/this: ratio of the medians (of the best times)",
             f"{'profile':10} {'step':6} {'tool':15} {'median s':>9} {'best s':>9} {'peak RSS':>10} "
             f"{'us/file':>9} {'MiB/s':>8} {'ours/this':>15}"]
    for prof, res in results.items():
        rows = res["rows"]
        for step, tools in STEP_TOOLS.items():
            if (step, "ours") not in rows:
                continue
            files, size = step_volume(res, step)
            ours = rows[(step, "ours")]
            for tool in tools:
                if (step, tool) not in rows:
                    continue
                r = rows[(step, tool)]
                per_file = r["median"] / max(1, files) * 1e6
                rate = size / MIB / r["median"] if r["median"] > 0 else float("inf")
                ratio = "" if tool == "ours" else ratio_text(ours, r)
                lines.append(f"{prof:10} {step:6} {TOOL_NAMES[(step, tool)]:15} {r['median']:9.3f} "
                             f"{r['best']:9.3f} {r['rss_mib']:7.1f} MiB {per_file:9.1f} {rate:8.0f} "
                             f"{ratio:>15}")
    return "\n".join(lines)


def target_lines(results):
    lines = []
    for prof, res in results.items():
        rr = res["rows"]
        base = res["profile"]
        for step in STEP_TOOLS:
            if (step, "ours") not in rr:
                continue
            if base in TARGETS[step]:
                refs, limit = TARGETS[step][base]
                ref = min(refs, key=lambda t: rr[(step, t)]["median"])
                ratio = rr[(step, "ours")]["median"] / rr[(step, ref)]["median"]
                ok = "met" if ratio <= limit else "MISSED"
                which = "the faster, " if len(refs) > 1 else ""
                lines.append(f"{prof:10} {step:6} ours/{which}{TOOL_NAMES[(step, ref)]:13} {ratio:5.2f}x  "
                             f"target <= {limit:.2f}x  {ok}")
            rss = rr[(step, "ours")]["rss_mib"]
            target = res["rss_target_mib"]
            per, entries = RSS_TARGET_PER_FILE, res["entries"]
            if step == "update":  # two tables
                per, entries = RSS_TARGET_PER_ENTRY_OF_TWO, 2 * res["entries"]
                target = RSS_TARGET_BASE_MIB + per * entries / MIB
            ok = "met" if rss <= target else "MISSED"
            lines.append(f"{prof:10} {step:6} peak RSS {rss:7.1f} MiB  target <= {target:.1f} MiB "
                         f"({RSS_TARGET_BASE_MIB} MiB + {per} B x {entries} entries)  {ok}")
    return "\n".join(lines)


def growth_lines(results):
    """For a profile run at several scales: how our cost per file and our
    peak RSS grow from the smallest run to each larger one."""
    lines = []
    by_profile = {}
    for label, res in results.items():
        by_profile.setdefault(res["profile"], []).append((res["files"], label, res))
    for prof, runs in by_profile.items():
        if len(runs) < 2:
            continue
        runs.sort(key=lambda t: t[0])
        _, small_label, small = runs[0]
        for _, label, big in runs[1:]:
            for step in STEP_TOOLS:
                if (step, "ours") not in small["rows"] or (step, "ours") not in big["rows"]:
                    continue
                fs_, _ = step_volume(small, step)
                fb, _ = step_volume(big, step)
                a, b = small["rows"][(step, "ours")], big["rows"][(step, "ours")]
                pa, pb = a["median"] / fs_ * 1e6, b["median"] / fb * 1e6
                slope = (b["rss_mib"] - a["rss_mib"]) * MIB / (fb - fs_) if fb != fs_ else 0.0
                lines.append(f"{prof:10} {step:6} {small_label} -> {label}: {fs_} -> {fb} files, "
                             f"{pa:.1f} -> {pb:.1f} us/file ({pb / pa:.2f}x), peak RSS "
                             f"{a['rss_mib']:.1f} -> {b['rss_mib']:.1f} MiB ({slope:.0f} B/file)")
    return "\n".join(lines)


# ---------------------------------------------------------------- main

# Bytes on disk of one copy of a profile's folder at scale 1 (small files
# take a whole block each).
SOURCE_ESTIMATE = {"typical": 1.1 * 1024 ** 3, "small": 20000 * 20 * 1024, "huge": 3 * 1024 ** 3,
                   "many": 200000 * 4 * 1024}


def build_c(work, name):
    exe = os.path.join(work, name)
    src = os.path.join(HERE, name + ".c")
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(src):
        subprocess.check_call([os.environ.get("CC", "cc"), "-O2", "-o", exe, src])
    return exe


def parse_profiles(text, default_scale):
    """"small,many@0.1" -> [(label, profile, scale)]."""
    out = []
    for item in (p for p in text.split(",") if p):
        name, _, scale = item.partition("@")
        if name not in gen.PROFILES:
            raise ValueError(f"unknown profile {name!r}")
        if scale:
            try:
                value = float(scale)
            except ValueError:
                raise ValueError(f"bad scale in {item!r}") from None
            if value <= 0:
                raise ValueError(f"bad scale in {item!r}")
        else:
            value = default_scale
        if any(label == item for label, _, _ in out):
            raise ValueError(f"profile {item!r} given twice")
        out.append((item, name, value))
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description="Benchmark brimlow-pack, brimlow-unpack and brimlow-inspect.")
    ap.add_argument("--profiles", default="typical,small,huge",
                    help="comma separated: typical,small,huge,many; a profile may carry its own "
                         "scale, e.g. many@0.1")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--scale", type=float, default=1.0,
                    help="size of the generated folders, e.g. 0.05 (for profiles without @scale)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--copy-buffer", type=int, default=MIB,
                    help="buffer size in bytes of the read/write references (concat, split)")
    ap.add_argument("--bin-dir", default=os.path.join(REPO, "build", "release", "cmd"),
                    help="folder holding brimlow-pack, brimlow-unpack and brimlow-inspect")
    ap.add_argument("--work", default=os.path.join(REPO, "build", "bench-work"),
                    help="scratch folder (emptied per profile)")
    ap.add_argument("--steps", default=",".join(STEP_TOOLS),
                    help="comma separated steps to time: " + ",".join(STEP_TOOLS))
    ap.add_argument("--before-bin-dir",
                    help="also time the programs of this folder (another build), in the same rounds")
    ap.add_argument("--json", help="also write the results to this file")
    ap.add_argument("--keep", action="store_true", help="keep the generated folders and packs")
    args = ap.parse_args(argv)

    try:
        profiles = parse_profiles(args.profiles, args.scale)
    except ValueError as e:
        ap.error(str(e))
    if args.copy_buffer <= 0:
        ap.error("--copy-buffer must be positive")
    steps = tuple(p for p in args.steps.split(",") if p)
    if not steps or any(p not in STEP_TOOLS for p in steps):
        ap.error("--steps takes " + ",".join(STEP_TOOLS))
    tools = {"pack": os.path.join(args.bin_dir, "brimlow-pack"),
             "unpack": os.path.join(args.bin_dir, "brimlow-unpack"),
             "inspect": os.path.join(args.bin_dir, "brimlow-inspect")}
    if args.before_bin_dir:
        for t, name in (("pack", "brimlow-pack"), ("unpack", "brimlow-unpack"),
                        ("inspect", "brimlow-inspect")):
            tools[t + "-before"] = os.path.join(args.before_bin_dir, name)
    for t in tools:
        if not os.access(tools[t], os.X_OK):
            ap.error(f"{tools[t]} not found: build the release preset or pass --bin-dir")
    for t in ("/usr/bin/time", shutil.which("tar"), shutil.which("md5sum")):
        if not t or not os.access(t, os.X_OK):
            ap.error("needs /usr/bin/time (Debian package 'time'), tar and md5sum")
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    tools["split"] = build_c(work, "split")
    tools["concat"] = build_c(work, "concat")

    results = {}
    for prof, kind, scale in profiles:
        base = os.path.join(work, prof.replace("@", "-"))
        remove(base)
        need = SOURCE_ESTIMATE[kind] * scale * 7.5
        free = shutil.disk_usage(work).free
        if free < need:
            print(f"{prof}: skipped, needs about {need / 1024 ** 3:.1f} GiB free in {work}, "
                  f"has {free / 1024 ** 3:.1f} GiB", flush=True)
            continue
        src = os.path.join(base, "src")
        t0 = time.time()
        gen.generate(kind, src, args.seed, scale)
        plan = Plan(src)
        print(f"{prof}: {len(plan.files)} packed files, {plan.data_size / MIB:.1f} MiB, "
              f"generated in {time.time() - t0:.0f} s", flush=True)
        profile = Profile(prof, base, plan, tools, args.copy_buffer, steps)
        try:
            profile.warm_up()
            print(f"{prof}: warm-up done, outputs checked", flush=True)
            profile.timed(args.rounds, lambda s: print(s, flush=True))
        except BenchError as e:
            print(f"{prof}: FAILED: {e}", flush=True)
            results[prof] = {"profile": kind, "scale": scale, "error": str(e), "rows": {}}
            continue
        finally:
            if not args.keep:
                remove(base)
        results[prof] = {"profile": kind, "scale": scale, "files": len(plan.files),
                         "file_bytes": sum(size for _, size in plan.files), "entries": len(plan.entries),
                         "bytes": plan.data_size, "pack_bytes": plan.pack_size,
                         "rss_target_mib": plan.rss_target_mib(),
                         "rows": summarize(profile)}
        print(table({prof: results[prof]}), flush=True)

    ok = {p: r for p, r in results.items() if r["rows"]}
    print()
    print(f"rounds: {args.rounds}, scale: " + ", ".join(f"{p} {r['scale']}" for p, r in results.items())
          + f", read/write buffer: {args.copy_buffer} bytes")
    print(table(ok))
    print()
    print(target_lines(ok))
    growth = growth_lines(ok)
    if growth:
        print()
        print(growth)
    for p, r in results.items():
        if "error" in r:
            print(f"{p:8} FAILED: {r['error'].splitlines()[0]}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({p: {**r, "rows": {f"{s}/{t}": v for (s, t), v in r["rows"].items()}}
                       for p, r in results.items()}, f, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
