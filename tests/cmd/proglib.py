"""Running the programs under test, natively or as Windows programs, and the
pieces every end-to-end test case needs.

BRIMLOW_RUNNER, when set, names a wrapper (scripts/wine-run.sh) that runs
the programs: they are then Windows programs and see this machine's files
through drive Z:. A path such as /tmp/x is not absolute on Windows, so
absolute paths handed to a program are rewritten as Z:\\tmp\\x; relative
paths work unchanged, the working folder being shared.

    PACK, UNPACK, INSPECT   the programs (BRIMLOW_PACK, ...), "" when not set
    needs(*names)           skips a test case unless the named programs are set
    ProgramTestCase         a test case with its own temporary folder
    run(program, args, cwd=None, text=False, ...) -> subprocess.CompletedProcess
    command(program, args)  the command line that runs the program
    native(path)            the program's spelling of a path the tests made
    limits(memory, file_size), limit_usable(program, memory)
                            address-space and file-size limits for a run
    write(path, data, size=None), read(path), sparse(path, size)
    holds_open(pid, folder) whether a process has a file below folder open
    plain(text)             the text without colour escapes
    log_value(v)            a field value as the log prints it
"""

import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import unittest

RUNNER = shlex.split(os.environ.get("BRIMLOW_RUNNER", ""))
# The programs are Windows programs (run through the wrapper or natively).
WINDOWS = bool(RUNNER) or os.name == "nt"
# Symbolic links, permission bits and a working folder that can be removed
# exist only for programs running natively on a POSIX system.
NATIVE_POSIX = not RUNNER and os.name == "posix"
# The programs run natively on Linux (/proc, O_TMPFILE, preloaded faults).
LINUX = not RUNNER and sys.platform.startswith("linux")

PACK = os.environ.get("BRIMLOW_PACK", "")
UNPACK = os.environ.get("BRIMLOW_UNPACK", "")
INSPECT = os.environ.get("BRIMLOW_INSPECT", "")
SOURCE_DIR = os.environ.get("BRIMLOW_SOURCE_DIR", "")
# A library that, preloaded, makes one seek fail (Linux only).
FAIL_SEEK_LIB = os.environ.get("BRIMLOW_FAIL_SEEK_LIB", "")
# A library that, preloaded, gives folder listings without file types
# (Linux only).
NO_FILE_TYPES_LIB = os.environ.get("BRIMLOW_NO_FILE_TYPES_LIB", "")
# A library that, preloaded, gives the file named BRIMLOW_FAKE_SIZE_NAME the
# size BRIMLOW_FAKE_SIZE whatever it holds, as files of /proc and /sys have
# (Linux only).
FAKE_SIZE_LIB = os.environ.get("BRIMLOW_FAKE_SIZE_LIB", "")

# Colour escapes of the log, in text and in bytes.
ANSI = re.compile(r"\x1b\[[0-9;]*m")
_ANSI_BYTES = re.compile(rb"\x1b\[[0-9;]*m")
# A field value left open in a log line pattern: quoted or a bare word.
ANY = re.compile(r'(?:"(?:[^"\\]|\\.)*"|[^ "]*)')


def needs(*names):
    """Skips the decorated test case (or class) unless each program named
    ("PACK", "UNPACK", "INSPECT") is set."""
    missing = ["BRIMLOW_" + n for n in names if not globals()[n]]
    return unittest.skipUnless(not missing, " and ".join(missing) + " not set")


def native(path):
    if RUNNER and path.startswith("/"):
        return "Z:" + path.replace("/", "\\")
    return path


def command(program, args):
    """The command line that runs the program with `args`, absolute paths
    in the program's spelling (see native)."""
    return RUNNER + [program] + [native(a) for a in args]


def limits(memory=0, file_size=0):
    """A function for preexec_fn that limits the child's address space to
    `memory` bytes and the files it writes to `file_size` bytes (0: no
    limit)."""
    def apply():
        import resource
        if memory:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        if file_size:
            # A write past the limit then fails instead of ending the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
    return apply


def run(program, args, cwd=None, text=False, timeout=120, memory=0, file_size=0, errors=None):
    """Runs the program with standard output and error captured. Arguments
    that are absolute paths of this machine are passed in the program's
    spelling (see native). `memory` and `file_size` set limits (see limits)
    on programs that run natively on a POSIX system; Wine needs more
    address space than any limit a test would set."""
    preexec = limits(memory, file_size) if (memory or file_size) and NATIVE_POSIX else None
    return subprocess.run(command(program, args), cwd=cwd, capture_output=True, text=text,
                          errors=errors, timeout=timeout, preexec_fn=preexec)


def limit_usable(program, memory):
    """Whether the program runs natively under an address-space limit of
    `memory` bytes (sanitizer builds reserve terabytes at start)."""
    if not program or not NATIVE_POSIX:
        return False
    try:
        return run(program, ["-h"], memory=memory).returncode == 2
    except (OSError, subprocess.SubprocessError):
        return False


def write(path, data, size=None):
    """Writes `data` (bytes, or text as UTF-8), making missing parent
    folders; `size` extends the file sparsely with zeros."""
    parent = os.path.dirname(path)
    if parent:
        os.makedirs(parent, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
        if size is not None:
            f.truncate(size)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sparse(path, size):
    """A file of `size` zero bytes that takes no room on disk."""
    return write(path, b"", size)


def holds_open(pid, folder):
    """Whether the process has a file below `folder` open."""
    fds = "/proc/%d/fd" % pid
    try:
        names = os.listdir(fds)
    except OSError:
        return False
    for n in names:
        try:
            if os.readlink(os.path.join(fds, n)).startswith(folder + os.sep):
                return True
        except OSError:
            pass
    return False


# The seconds a log line gives: a run on a loaded machine may take a second
# or more, so plain() reads every line as written in the first.
_SECONDS = re.compile(r"^(PANI|FATA|ERRO|WARN|INFO|DEBU|TRAC)\[\d{4,}\]", re.M)
_SECONDS_BYTES = re.compile(_SECONDS.pattern.encode(), re.M)


def plain(text):
    """The text (str or bytes) without the log's colour escapes, every log
    line's seconds written as [0000]."""
    if isinstance(text, bytes):
        return _SECONDS_BYTES.sub(rb"\1[0000]", _ANSI_BYTES.sub(b"", text))
    return _SECONDS.sub(r"\1[0000]", ANSI.sub("", text))


def log_value(value):
    if not value:
        return ""
    if re.fullmatch(r"[A-Za-z0-9\-./_@^+]+", value):
        return value
    escapes = {"\\": "\\\\", '"': '\\"', "\a": "\\a", "\b": "\\b", "\f": "\\f", "\n": "\\n",
               "\r": "\\r", "\t": "\\t", "\v": "\\v"}
    return '"' + "".join(escapes.get(c, "\\x%02x" % ord(c) if ord(c) < 0x20 or c == "\x7f"
                                     else c) for c in value) + '"'


class ProgramTestCase(unittest.TestCase):
    """A test case with a fresh temporary folder, self.tmp, removed with
    everything in it when the case ends (whatever the case left there)."""

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="brimlow-e2e-", ignore_cleanup_errors=True)
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def write(self, name, data, size=None):
        """Writes the file `name` below self.tmp (see write); returns
        its path."""
        return write(self.path(name), data, size)

    def read(self, name):
        return read(self.path(name))
