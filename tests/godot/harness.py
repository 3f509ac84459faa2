"""Helpers for the engine interoperability tests: running the engine
headless, running our two programs, reading and patching pack tables, and
describing folders and textures.

Standard library only.
"""

import hashlib
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import unittest
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "cmd"))
import packlib  # noqa: E402
ENGINE_DIR = HERE / "engine"
FIXTURES = HERE / "fixtures"

# ctest treats this exit status as "skipped".
SKIP_STATUS = 77

# Extensions the packer takes from a folder (compared in lower case).
PACKED_EXTS = (".png", ".jpg", ".webp", ".brimlow_wall", ".brimlow_tileset",
               ".brimlow_tags", ".json")

DONE_LINE = "BRIMLOW_GODOT_DONE"
ENGINE_TIMEOUT = 120


def sha256(data):
    return hashlib.sha256(data).hexdigest()


# ---------------------------------------------------------------------------
# Test program entry


def run_tests(programs, requires_engine):
    """Runs the calling module's tests. Fails at once when a program path
    (env BRIMLOW_PACK / BRIMLOW_UNPACK) is missing; exits with SKIP_STATUS,
    saying why, when the engine is required but not installed."""
    missing = [name for name in programs if not os.environ.get(name)]
    if missing:
        print("program paths not given: " + ", ".join(missing))
        sys.exit(2)
    if requires_engine and engine_executable() is None:
        print("SKIP: godot3-server (Godot 3.2 headless) is not installed; "
              "the engine interoperability tests did not run")
        sys.exit(SKIP_STATUS)
    result = unittest.main(module="__main__", exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


# ---------------------------------------------------------------------------
# Our programs


def _runner():
    return shlex.split(os.environ.get("BRIMLOW_RUNNER", ""))


def run_program(env_name, args):
    """Runs BRIMLOW_PACK or BRIMLOW_UNPACK with args; returns (status, output)."""
    cmd = _runner() + [os.environ[env_name]] + [str(a) for a in args]
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def pack_folder(folder, out_dir):
    """Packs folder into out_dir and returns the path of the one pack made."""
    status, output = run_program("BRIMLOW_PACK", [folder, out_dir])
    if status != 0:
        raise AssertionError(f"brimlow-pack {folder} failed ({status}):\n{output}")
    made = sorted(Path(out_dir).glob("*.brimlow_pack"))
    if len(made) != 1:
        raise AssertionError(f"expected one pack in {out_dir}, found {made}\n{output}")
    return made[0]


def unpack(pack, dest, *options):
    status, output = run_program("BRIMLOW_UNPACK", [*options, pack, dest])
    if status != 0:
        raise AssertionError(f"brimlow-unpack {pack} failed ({status}):\n{output}")


# ---------------------------------------------------------------------------
# Folders


def write_tree(root, files):
    """Writes {relative path: bytes} below root."""
    for rel, data in files.items():
        path = Path(root) / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def read_tree(root):
    """{relative path with "/": bytes} of every file below root."""
    root = Path(root)
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


def digests(tree):
    """{path: (size, sha256)} of a {path: bytes} tree, for comparisons whose
    failure report stays short."""
    return {path: (len(data), sha256(data)) for path, data in tree.items()}


def read_pack_json(folder):
    """The (name, id) of a folder's pack.json; keys match in any case."""
    raw = json.loads((Path(folder) / "pack.json").read_text(encoding="utf-8"))
    fields = {key.lower(): value for key, value in raw.items()}
    return fields.get("name", ""), fields.get("id", "")


def expected_entries(folder):
    """{resource path: bytes} that a pack of folder must hold: the
    pack.json copy under the id, and every file of a packed extension under
    res://packs/<id>/<relative path>."""
    _, pack_id = read_pack_json(folder)
    entries = {f"res://packs/{pack_id}.json": (Path(folder) / "pack.json").read_bytes()}
    for rel, data in read_tree(folder).items():
        if os.path.splitext(rel)[1].lower() in PACKED_EXTS:
            entries[f"res://packs/{pack_id}/{rel}"] = data
    return entries


# ---------------------------------------------------------------------------
# Pack tables


def append_to_executable(stub, pack):
    """stub + pack + int64 pack size + "GDPC", the pack's offsets moved by
    len(stub) so that they stay absolute in the whole file."""
    moved = bytearray(pack)
    for entry in packlib.parse_pack(pack)[1]:
        struct.pack_into("<Q", moved, entry.offset_field, entry.offset + len(stub))
    return packlib.embed(stub, bytes(moved))


def write_pack(entries):
    """A pack with the given (stored path bytes, data) entries, in the
    plain layout: exact lengths, zero digests, no gaps."""
    return packlib.build_pack(entries, version=(3, 2, 0))


# Where the unpacker puts an entry: <pack name>/, then the resource path
# without "res://" and without the packs/<id>/ level; the metadata copy
# res://packs/<id>.json is skipped, but only when stored exactly (NUL padding
# after ".json" keeps it, under packs/). Trailing NULs leave the file name.
_ID = r"[A-Za-z0-9_\-. ]+"


def unpacked_place(stored_path, pack_name):
    """Relative output path of an entry, or None when it is skipped; for
    pack names of ASCII letters, digits, "_", "-", "." and blanks."""
    text = stored_path.decode("utf-8")
    if not text.startswith("res://"):
        raise ValueError(f"not a resource path: {text!r}")
    rest = text[len("res://"):]
    if re.fullmatch(rf"packs/{_ID}\.json", rest):
        return None
    level = re.match(rf"packs/{_ID}/", rest)
    if level:
        rest = rest[level.end():]
    return f"{pack_name}/{rest.rstrip(chr(0))}"


# ---------------------------------------------------------------------------
# Imported textures


def embedded_image(stex):
    """(extension, bytes) of the first image stored in an imported texture
    (a "GDST" file whose format word says PNG or WebP)."""
    if stex[:4] != b"GDST":
        raise ValueError("not an imported texture")
    (mipmaps,) = struct.unpack_from("<I", stex, 20)
    if mipmaps < 1:
        raise ValueError("texture without images")
    (size,) = struct.unpack_from("<I", stex, 24)
    marker = stex[28:32]
    kinds = {b"PNG ": ".png", b"WEBP": ".webp"}
    if marker not in kinds:
        raise ValueError(f"unexpected image marker {marker!r}")
    return kinds[marker], stex[32:28 + size]


def texture_size(stex):
    width, _, height, _ = struct.unpack_from("<4H", stex, 4)
    return width, height


def png(width, height):
    """A small RGBA PNG with a colour gradient."""
    def chunk(kind, body):
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    rows = b"".join(
        b"\0" + b"".join(bytes(((x * 255) // max(width - 1, 1),
                                (y * 255) // max(height - 1, 1), 96, 255))
                         for x in range(width))
        for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# The engine


def engine_executable():
    return shutil.which(os.environ.get("BRIMLOW_GODOT", "godot3-server"))


class Engine:
    """Runs the headless engine with its home and data folders inside work."""

    def __init__(self, work):
        self.exe = engine_executable()
        self.work = Path(work)
        home = self.work / "engine-home"
        home.mkdir(parents=True, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": str(home),
            "XDG_DATA_HOME": str(home / "data"),
            "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_CACHE_HOME": str(home / "cache"),
            "LANG": "en_US.UTF-8",
        })
        self.runs = 0

    def _run(self, args, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        proc = subprocess.run([self.exe, *args], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=ENGINE_TIMEOUT)
        return proc.returncode, proc.stdout.decode("utf-8", "replace")

    def run_script(self, script, plan):
        """Runs engine/<script> with the JSON plan and returns its JSON
        report. The script must end with its result line and status 0."""
        self.runs += 1
        project = self.work / f"engine-project-{self.runs}"
        project.mkdir()
        shutil.copy(ENGINE_DIR / "project.godot", project)
        plan_path = project / "plan.json"
        report_path = project / "report.json"
        plan_path.write_text(json.dumps(plan), encoding="utf-8")
        status, output = self._run(
            ["--path", str(project), "-s", str(ENGINE_DIR / script)],
            {"BRIMLOW_GODOT_PLAN": str(plan_path),
             "BRIMLOW_GODOT_REPORT": str(report_path)})
        if status != 0 or DONE_LINE not in output.splitlines():
            raise AssertionError(f"engine script {script} failed ({status}):\n{output}")
        return json.loads(report_path.read_text(encoding="utf-8"), strict=False)

    def export_pack(self, project, out):
        """Exports project (which gets our project.godot and export preset)
        as a pack; the editor imports its assets first."""
        shutil.copy(ENGINE_DIR / "project.godot", project)
        shutil.copy(ENGINE_DIR / "export_presets.cfg", project)
        status, output = self._run(["--path", str(project), "--export-pack", "pack", str(out)])
        if status != 0 or not Path(out).is_file():
            raise AssertionError(f"engine export failed ({status}):\n{output}")
