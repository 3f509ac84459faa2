#!/usr/bin/env python3
"""Times brimlow-pack and brimlow-unpack against a plain copy and against tar.

  python3 bench/run.py --profiles typical,small,huge

For each profile a pack folder is generated (bench/gen.py), then these six
commands run once untimed (warm-up, and the outputs are checked byte for byte)
and then --rounds times, interleaved, each writing into a fresh folder:

  pack    ours    brimlow-pack <folder> <fresh dir>
          limit   cat of the packed files, in pack order, into one file
          tar     tar -cf of the folder
  unpack  ours    brimlow-unpack <pack> <fresh dir>
          limit   split (bench/split.c) cutting that concatenation back into files
          tar     tar -xf into a fresh dir

Wall time is taken around each command, peak RSS from /usr/bin/time -v. The
table shows medians, best times, peak RSS and the ratios ours/limit and
ours/tar. The benchmark reports; it never fails on a slow result.
"""

import argparse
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

# Targets: ratio ours/limit of the medians, and peak RSS of our programs.
PACK_TARGET = {"typical": 1.15, "small": 1.15}
UNPACK_TARGET = {"typical": 1.15, "small": 1.3}
RSS_TARGET_MIB = 16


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

    def write_cat_list(self, path):
        with open(path, "wb") as f:
            for _, rel, _ in self.entries:
                f.write(os.fsencode(os.path.join(self.src, rel)) + b"\0")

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


# ---------------------------------------------------------------- running

def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def run_measured(cmd, log_path):
    """Runs cmd under /usr/bin/time -v; returns (wall seconds, peak RSS KiB)."""
    rusage = log_path + ".time"
    full = ["/usr/bin/time", "-v", "-o", rusage] + cmd
    with open(log_path, "wb") as log:
        t0 = time.perf_counter()
        rc = subprocess.call(full, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wall = time.perf_counter() - t0
    if rc != 0:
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
    """The six commands of one profile, their inputs and their results."""

    def __init__(self, name, base, plan, tools):
        self.name, self.base, self.plan, self.tools = name, base, plan, tools
        self.inputs = os.path.join(base, "in")
        self.runs = os.path.join(base, "run")
        os.makedirs(self.inputs, exist_ok=True)
        os.makedirs(self.runs, exist_ok=True)
        self.cat_list = os.path.join(base, "cat.list")
        self.manifest = os.path.join(base, "split.manifest")
        plan.write_cat_list(self.cat_list)
        plan.write_split_manifest(self.manifest)
        self.pack_in = os.path.join(self.inputs, "ours", plan.name + ".brimlow_pack")
        self.cat_in = os.path.join(self.inputs, "limit.cat")
        self.tar_in = os.path.join(self.inputs, "src.tar")
        self.times = {}  # (step, tool) -> [(seconds, rss KiB)]

    # Each command: returns (cmd, output path, check(output, full)).
    def pack_ours(self, out):
        return [self.tools["pack"], self.plan.src, out], \
            lambda full: check_pack(os.path.join(out, self.plan.name + ".brimlow_pack"), self.plan, full)

    def pack_limit(self, out):
        os.makedirs(out)
        target = os.path.join(out, "limit.cat")
        cmd = ["sh", "-c", 'xargs -0 cat -- < "$1" > "$2"', "sh", self.cat_list, target]

        def check(_full):
            if os.path.getsize(target) != self.plan.data_size:
                raise BenchError(f"{target}: {os.path.getsize(target)} bytes, expected {self.plan.data_size}")
        return cmd, check

    def pack_tar(self, out):
        os.makedirs(out)
        target = os.path.join(out, "src.tar")
        cmd = ["tar", "-cf", target, "-C", os.path.dirname(self.plan.src), os.path.basename(self.plan.src)]
        return cmd, lambda _full: None

    def unpack_ours(self, out):
        return [self.tools["unpack"], self.pack_in, out], \
            lambda full: check_tree(os.path.join(out, self.plan.name), self.plan, full)

    def unpack_limit(self, out):
        os.makedirs(out)
        return [self.tools["split"], self.cat_in, self.manifest, out], \
            lambda full: check_tree(os.path.join(out, self.plan.name), self.plan, full)

    def unpack_tar(self, out):
        os.makedirs(out)
        return ["tar", "-xf", self.tar_in, "-C", out], lambda _full: None

    def steps(self):
        return {"pack": [("ours", self.pack_ours), ("limit", self.pack_limit), ("tar", self.pack_tar)],
                "unpack": [("ours", self.unpack_ours), ("limit", self.unpack_limit), ("tar", self.unpack_tar)]}

    def one(self, step, tool, make, label, keep_as=None, full=False):
        out = os.path.join(self.runs, f"{step}-{tool}-{label}")
        remove(out)
        cmd, check = make(out)
        sample = run_measured(cmd, out + ".log")
        check(full)
        if keep_as:
            remove(keep_as)
            os.makedirs(os.path.dirname(keep_as), exist_ok=True)
            produced = {"ours": os.path.join(out, self.plan.name + ".brimlow_pack"),
                        "limit": os.path.join(out, "limit.cat"),
                        "tar": os.path.join(out, "src.tar")}[tool]
            os.rename(produced, keep_as)
        remove(out)
        os.sync()
        return sample

    def warm_up(self):
        """One untimed round; keeps the pack outputs as the unpack inputs and checks everything."""
        keep = {"ours": self.pack_in, "limit": self.cat_in, "tar": self.tar_in}
        for tool, make in self.steps()["pack"]:
            self.one("pack", tool, make, "warm", keep_as=keep[tool], full=True)
        for tool, make in self.steps()["unpack"]:
            self.one("unpack", tool, make, "warm", full=True)

    def timed(self, rounds, progress):
        for r in range(rounds):
            for step, tools in self.steps().items():
                k = r % len(tools)
                for tool, make in tools[k:] + tools[:k]:  # rotate who goes first
                    sample = self.one(step, tool, make, f"r{r}")
                    self.times.setdefault((step, tool), []).append(sample)
                    progress(f"  round {r + 1}/{rounds} {step:6} {tool:5} {sample[0]:8.3f} s {sample[1] / 1024:8.1f} MiB")


# ---------------------------------------------------------------- report

def summarize(profile):
    rows = {}
    for (step, tool), samples in profile.times.items():
        secs = [s for s, _ in samples]
        rows[(step, tool)] = {"median": statistics.median(secs), "best": min(secs),
                              "rss_mib": max(r for _, r in samples) / 1024, "samples": secs}
    return rows


def table(results):
    names = {"ours": None, "limit": None, "tar": "tar"}
    lines = ["ratios: median (best)",
             f"{'profile':8} {'step':6} {'tool':14} {'median s':>9} {'best s':>9} {'peak RSS':>10} "
             f"{'ours/limit':>15} {'ours/tar':>15}"]
    for prof, rows in results.items():
        for step in ("pack", "unpack"):
            if (step, "ours") not in rows["rows"]:
                continue
            names["ours"] = "brimlow-" + step
            names["limit"] = "cat" if step == "pack" else "split"
            ours = rows["rows"][(step, "ours")]
            for tool in ("ours", "limit", "tar"):
                r = rows["rows"][(step, tool)]
                ratio_l = ratio_t = ""
                if tool == "ours":
                    lim, tar = rows["rows"][(step, "limit")], rows["rows"][(step, "tar")]
                    ratio_l = f"{ours['median'] / lim['median']:.2f}x ({ours['best'] / lim['best']:.2f}x)"
                    ratio_t = f"{ours['median'] / tar['median']:.2f}x ({ours['best'] / tar['best']:.2f}x)"
                lines.append(f"{prof:8} {step:6} {names[tool]:14} {r['median']:9.3f} {r['best']:9.3f} "
                             f"{r['rss_mib']:7.1f} MiB {ratio_l:>15} {ratio_t:>15}")
    return "\n".join(lines)


def target_lines(results):
    lines = []
    for prof, rows in results.items():
        rr = rows["rows"]
        for step, targets in (("pack", PACK_TARGET), ("unpack", UNPACK_TARGET)):
            if (step, "ours") not in rr:
                continue
            ratio = rr[(step, "ours")]["median"] / rr[(step, "limit")]["median"]
            if prof in targets:
                ok = "met" if ratio <= targets[prof] else "MISSED"
                lines.append(f"{prof:8} {step:6} ours/limit {ratio:5.2f}x  target <= {targets[prof]:.2f}x  {ok}")
            rss = rr[(step, "ours")]["rss_mib"]
            ok = "met" if rss <= RSS_TARGET_MIB else "MISSED"
            lines.append(f"{prof:8} {step:6} peak RSS {rss:7.1f} MiB  target <= {RSS_TARGET_MIB} MiB  {ok}")
    return "\n".join(lines)


# ---------------------------------------------------------------- main

SOURCE_ESTIMATE = {"typical": 1.1 * 1024 ** 3, "small": 20000 * 20 * 1024, "huge": 3 * 1024 ** 3}


def build_split(work):
    exe = os.path.join(work, "split")
    src = os.path.join(HERE, "split.c")
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(src):
        subprocess.check_call([os.environ.get("CC", "cc"), "-O2", "-o", exe, src])
    return exe


def main(argv=None):
    ap = argparse.ArgumentParser(description="Benchmark brimlow-pack and brimlow-unpack.")
    ap.add_argument("--profiles", default="typical,small,huge", help="comma separated: typical,small,huge")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--scale", type=float, default=1.0, help="size of the generated folders, e.g. 0.05")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--bin-dir", default=os.path.join(REPO, "build", "release", "cmd"),
                    help="folder holding brimlow-pack and brimlow-unpack")
    ap.add_argument("--work", default=os.path.join(REPO, "build", "bench-work"),
                    help="scratch folder (emptied per profile)")
    ap.add_argument("--json", help="also write the results to this file")
    ap.add_argument("--keep", action="store_true", help="keep the generated folders and packs")
    args = ap.parse_args(argv)

    profiles = [p for p in args.profiles.split(",") if p]
    for p in profiles:
        if p not in gen.PROFILES:
            ap.error(f"unknown profile {p!r}")
    tools = {"pack": os.path.join(args.bin_dir, "brimlow-pack"),
             "unpack": os.path.join(args.bin_dir, "brimlow-unpack")}
    for t in ("pack", "unpack"):
        if not os.access(tools[t], os.X_OK):
            ap.error(f"{tools[t]} not found: build the release preset or pass --bin-dir")
    for t in ("/usr/bin/time", shutil.which("tar"), shutil.which("xargs"), shutil.which("cat")):
        if not t or not os.access(t, os.X_OK):
            ap.error("needs /usr/bin/time (Debian package 'time'), tar, xargs and cat")
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    tools["split"] = build_split(work)

    results = {}
    for prof in profiles:
        base = os.path.join(work, prof)
        remove(base)
        need = SOURCE_ESTIMATE[prof] * args.scale * 5.5
        free = shutil.disk_usage(work).free
        if free < need:
            print(f"{prof}: skipped, needs about {need / 1024 ** 3:.1f} GiB free in {work}, "
                  f"has {free / 1024 ** 3:.1f} GiB", flush=True)
            continue
        src = os.path.join(base, "src")
        t0 = time.time()
        gen.generate(prof, src, args.seed, args.scale)
        plan = Plan(src)
        print(f"{prof}: {len(plan.files)} packed files, {plan.data_size / MIB:.1f} MiB, "
              f"generated in {time.time() - t0:.0f} s", flush=True)
        profile = Profile(prof, base, plan, tools)
        try:
            profile.warm_up()
            print(f"{prof}: warm-up done, outputs checked", flush=True)
            profile.timed(args.rounds, lambda s: print(s, flush=True))
        except BenchError as e:
            print(f"{prof}: FAILED: {e}", flush=True)
            results[prof] = {"error": str(e), "rows": {}}
            continue
        finally:
            if not args.keep:
                remove(base)
        results[prof] = {"files": len(plan.files), "bytes": plan.data_size, "rows": summarize(profile)}
        print(table({prof: results[prof]}), flush=True)

    ok = {p: r for p, r in results.items() if r["rows"]}
    print()
    print(f"rounds: {args.rounds}, scale: {args.scale}")
    print(table(ok))
    print()
    print(target_lines(ok))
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
