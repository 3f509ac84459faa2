"""Checks of the manual pages the Linux packages install.

    check_man.py warnings PAGE...
        Each page renders without a warning from man(1) (groff's macro,
        escape and line-breaking diagnostics). Exit status 77 (skipped)
        when man is not installed.
    check_man.py options PROGRAM PAGE
        The tags of the page's OPTIONS section name exactly the options the
        program's -h lists (and -h, -help): an option added to a program,
        or renamed, is not left out of its page, and the page lists no
        option the program lacks.
"""

import os
import re
import shutil
import subprocess
import sys

SKIPPED = 77


def warnings(pages):
    man = shutil.which("man")
    if man is None:
        print("man not installed: skipped")
        return SKIPPED
    failed = False
    # A fixed width and locale: the line breaking, and with it what groff
    # warns about, depends on both.
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    for page in pages:
        proc = subprocess.run([man, "--warnings", "-l", page], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, timeout=60)
        if proc.returncode != 0 or proc.stderr:
            failed = True
            print(f"{page}: man exited {proc.returncode}\n{proc.stderr}")
    return 1 if failed else 0


def usage_options(program):
    """The option names (without the dash) of the program's option list."""
    proc = subprocess.run([program, "-h"], capture_output=True, text=True, timeout=60)
    names = set(re.findall(r"^  -([A-Za-z]+)", proc.stderr, re.MULTILINE))
    if proc.returncode != 2 or not names:
        raise SystemExit(f"{program} -h: status {proc.returncode}, no option list:\n{proc.stderr}")
    return names


def page_options(page):
    """The option names in the tags of the page's OPTIONS section."""
    with open(page, encoding="utf-8") as f:
        lines = f.read().splitlines()
    names, inside = set(), False
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            inside = line == ".SH OPTIONS"
        elif inside and line == ".TP" and i + 1 < len(lines):
            names.update(re.findall(r"\\-([A-Za-z]+)", lines[i + 1]))
    return names


def options(program, page):
    want = usage_options(program) | {"h", "help"}
    have = page_options(page)
    if want == have:
        return 0
    missing = " ".join("-" + n for n in sorted(want - have))
    extra = " ".join("-" + n for n in sorted(have - want))
    print(f"{page}: options of {program} missing from the page: {missing or 'none'}; "
          f"on the page but not in the program: {extra or 'none'}")
    return 1


def main(argv):
    if len(argv) >= 2 and argv[0] == "warnings":
        return warnings(argv[1:])
    if len(argv) == 3 and argv[0] == "options":
        return options(argv[1], argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
