"""Running the programs under test, natively or as Windows programs.

BRIMLOW_RUNNER, when set, names a wrapper (scripts/wine-run.sh) that runs
the programs: they are then Windows programs and see this machine's files
through drive Z:. A path such as /tmp/x is not absolute on Windows, so
absolute paths handed to a program are rewritten as Z:\\tmp\\x; relative
paths work unchanged, the working folder being shared.

    run(program, args, cwd=None, text=False) -> subprocess.CompletedProcess
    native(path)    the program's spelling of a path the tests made
    log_value(v)    a field value as the log prints it
"""

import os
import re
import shlex
import subprocess

RUNNER = shlex.split(os.environ.get("BRIMLOW_RUNNER", ""))
# The programs are Windows programs (run through the wrapper or natively).
WINDOWS = bool(RUNNER) or os.name == "nt"
# Symbolic links, permission bits and a working folder that can be removed
# exist only for programs running natively on a POSIX system.
NATIVE_POSIX = not RUNNER and os.name == "posix"


def native(path):
    if RUNNER and path.startswith("/"):
        return "Z:" + path.replace("/", "\\")
    return path


def run(program, args, cwd=None, text=False, timeout=120):
    """Runs the program with standard output and error captured. Arguments
    that are absolute paths of this machine are passed in the program's
    spelling (see native)."""
    command = RUNNER + [program] + [native(a) for a in args]
    return subprocess.run(command, cwd=cwd, capture_output=True, text=text, timeout=timeout)


def log_value(value):
    if not value:
        return ""
    if re.fullmatch(r"[A-Za-z0-9\-./_@^+]+", value):
        return value
    escapes = {"\\": "\\\\", '"': '\\"', "\a": "\\a", "\b": "\\b", "\f": "\\f", "\n": "\\n",
               "\r": "\\r", "\t": "\\t", "\v": "\\v"}
    return '"' + "".join(escapes.get(c, "\\x%02x" % ord(c) if ord(c) < 0x20 or c == "\x7f"
                                     else c) for c in value) + '"'
