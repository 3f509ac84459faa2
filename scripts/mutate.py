#!/usr/bin/env python3
"""Put one-token faults into C++ files, one at a time, and show which ones no test notices.

    scripts/mutate.py --since 63b093c --lines --max 40        # new lines since a commit
    scripts/mutate.py pkg/unpack/read_ahead.cpp --list          # only show the faults
    scripts/mutate.py pkg/inspect/compare.cpp -R 'inspect|e2e_compare'
    scripts/mutate.py --retry slipped.txt                        # only the faults listed there

Every boundary fault of the chosen lines is tried: each comparison both ways (< and <=, > and >=,
== and !=), each + 1 or - 1 on a number, a named constant or an index, each member's assignment
or reset dropped. The other kinds (a condition negated or dropped, && for ||, a return, break,
continue or other assignment removed) are sampled when --max is given.

Each fault is written into the file, the build dir rebuilt incrementally, and the ctest entries
that cover the file run (the unit test of its folder first, then the unit tests of the layers
above it and the end-to-end tests; -R names them instead). The file is always put back from a
copy taken before, also on Ctrl+C. A fault the tests let through is printed with its place and
both lines: either add the test that stops it or, when no input at all can tell it apart, list
it in scripts/mutate-equivalents.txt with the reason; listed faults are not tried again, so a
run prints only new survivors. A tool for the developer, not a gate: there is no score to reach.
"""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_DIRS = ("cmd", "pkg", "internal")
EQUIVALENTS = ROOT / "scripts" / "mutate-equivalents.txt"


def git(*args):
    return subprocess.run(["git", "-C", str(ROOT), *args], check=True, capture_output=True,
                          text=True).stdout


def changed_files(since):
    names = git("diff", "--name-only", "--diff-filter=AMR", since, "--", *SOURCE_DIRS).split()
    return [n for n in names if n.endswith(".cpp") or n.endswith(".h")]


def changed_lines(since, name):
    """Line numbers of the file that commits after `since` wrote (by blame, so a commit listed
    in .git-blame-ignore-revs, such as a pure re-layout, does not count as writing them)."""
    args = ["blame", "-C", "--porcelain", f"{since}..HEAD"]
    if (ROOT / ".git-blame-ignore-revs").exists():
        args += ["--ignore-revs-file", str(ROOT / ".git-blame-ignore-revs")]
    lines, boundary, commit = set(), set(), None
    for line in git(*args, "--", name).splitlines():
        m = re.match(r"^([0-9a-f]{40}) \d+ (\d+)", line)
        if m:
            commit = m.group(1)
            lines.add((commit, int(m.group(2))))
        elif line == "boundary":
            boundary.add(commit)
    return {n for c, n in lines if c not in boundary}


def code_mask(line):
    """The line with string and character literals and comments blanked out, same length."""
    out, i, quote = [], 0, None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            if c == quote:
                quote = None
            out.append(" " if quote else c)
        elif line.startswith("//", i):
            return "".join(out) + " " * (len(line) - i)
        elif c in "\"'":
            quote = c
            out.append(c)
        else:
            out.append(c)
        i += 1
    return "".join(out)[:len(line)].ljust(len(line))


# Binary operators stand between spaces in this code base (clang-format), template brackets
# and shifts do not, so " < " is always a comparison.
SWAPS = [(" == ", " != ", "== -> !="), (" != ", " == ", "!= -> =="),
         (" < ", " <= ", "< -> <="), (" <= ", " < ", "<= -> <"),
         (" > ", " >= ", "> -> >="), (" >= ", " > ", ">= -> >"),
         (" && ", " || ", "&& -> ||"), (" || ", " && ", "|| -> &&"),
         (" + 1", "", "+ 1 removed"), (" - 1", "", "- 1 removed"),
         (" + 1", " - 1", "+ 1 -> - 1"), (" - 1", " + 1", "- 1 -> + 1")]
CONDITION = re.compile(r"\b(if|while) \(")
STATEMENT = re.compile(r"(?:^\s*|\) )((?:continue|break|return)\b[^;]*;)\s*$")
ASSIGNMENT = re.compile(r"^\s*((?:\+\+|--)?[\w.\->\[\]*]+(?: [-+|&]?= [^;]+|\+\+|--|\.clear\(\)"
                        r"|\.reset\(\)|\.resize\([^;]*\));)\s*$")
ADD_ONE = re.compile(r"^(\s*[\w.\->\[\]]+ [-+]?= )([\w.]+(?:\(\))?);\s*$")
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F]+|\d+)([uUlLzZ]*)(?![\w.'])")
CONSTANT = re.compile(r"(?<![\w:])((?:\w+::)*k[A-Z]\w*)\b(?!\s*(?:=[^=]|\{|\(|,\s*$))")
INDEX = re.compile(r"(?<=[\w)\]])\[([^\[\]]+)\]")

# The kinds tried exhaustively: faults at a boundary, where one test row either side of it
# tells them apart. The rest are sampled under --max.
BOUNDARY = {"== -> !=", "!= -> ==", "< -> <=", "<= -> <", "> -> >=", ">= -> >", "+ 1 removed",
            "- 1 removed", "+ 1 -> - 1", "- 1 -> + 1", "+ 1 added", "number + 1", "number - 1",
            "constant + 1", "constant - 1", "index + 1", "index - 1", "member assignment removed"}


def matching_paren(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        depth += {"(": 1, ")": -1}.get(text[i], 0)
        if depth == 0:
            return i
    return None


def text_constants(text):
    """The kName constants a file declares as text (string_view, char arrays): no + 1 for them."""
    return set(re.findall(r"\b(k[A-Z]\w*)(?:\[\])?\s*=\s*[^;]*[\"']", text)) | set(
        re.findall(r"string(?:_view)?\s+(k[A-Z]\w*)", text))


def mutants_of_line(line, texts=frozenset()):
    """(mutated line, what was done) for every fault of the usual kinds the line allows;
    `texts` are the names of constants that are no numbers."""
    code = code_mask(line)
    if code.lstrip().startswith(("#", "*", "/*")):
        return []
    found = []
    for old, new, what in SWAPS:
        for m in re.finditer(re.escape(old), code):
            if old.endswith("1") and re.match(r"[\w.]", code[m.end():m.end() + 1]):
                continue  # " + 16" is not " + 1"
            found.append((line[:m.start()] + new + line[m.end():], what))
    for m in CONDITION.finditer(code):
        close = matching_paren(code, m.end() - 1)
        cond = code[m.end():close] if close else ""
        if not cond or cond in ("true", "false") or re.search(r"(?<![=!<>])=(?!=)|;", cond):
            continue  # spans lines, declares a variable or is a constant
        inner = line[m.end():close]
        found.append((line[:m.end()] + f"!({inner})" + line[close:], f"{m.group(1)} negated"))
        if m.group(1) == "if":
            found.append((line[:m.end()] + "false" + line[close:], "if dropped (never taken)"))
    m = STATEMENT.search(code)
    if m:
        word = m.group(1).split()[0].rstrip(";")
        found.append((line[:m.start(1)] + "{}" + line[m.end(1):], f"{word} removed"))
    m = ASSIGNMENT.match(code)
    if m and not code.lstrip().startswith(("return", "continue", "break")):
        target = re.split(r" [-+|&]?= |\+\+|--|\.(?:clear|reset|resize)\(", m.group(1).lstrip("+-"))[0]
        member = target.endswith("_") or "." in target or "->" in target
        found.append((line[:m.start(1)] + "{}" + line[m.end(1):],
                      "member assignment removed" if member else "assignment removed"))
    m = ADD_ONE.match(code)
    if m and m.group(2) not in ("true", "false", "nullptr"):
        found.append((line[:m.end(2)] + " + 1" + line[m.end(2):], "+ 1 added"))
    return found + off_by_one(line, code, texts)


def off_by_one(line, code, texts):
    """Each number, named constant (kName) and index of the line one more and one less."""
    found = []
    if re.match(r"\s*(?:static_assert|template|enum|case\b)", code):
        return found
    for m in NUMBER.finditer(code):
        digits, suffix = m.group(1), m.group(2)
        hexa = digits[:2].lower() == "0x"
        value = int(digits, 16 if hexa else 10)
        for step, what in ((1, "number + 1"), (-1, "number - 1")):
            if value + step < 0:
                continue
            text = (hex(value + step) if hexa else str(value + step)) + suffix
            found.append((line[:m.start()] + text + line[m.end():], what))
    for m in CONSTANT.finditer(code):
        if m.group(1).split("::")[-1] in texts:
            continue
        if re.search(r"\b(?:constexpr|const|int|size_t|int64_t|uint64_t|auto)\s+$", code[:m.start()]):
            continue  # its own declaration
        for op, what in ((" + 1", "constant + 1"), (" - 1", "constant - 1")):
            found.append((line[:m.start()] + "(" + line[m.start():m.end()] + op + ")"
                          + line[m.end():], what))
    for m in INDEX.finditer(code):
        inner = m.group(1).strip()
        if not inner or NUMBER.fullmatch(inner) or code[m.start() - 1:m.start()] == "[":
            continue  # a number is faulted above; [[attributes]]
        for op, what in ((" + 1", "index + 1"), (" - 1", "index - 1")):
            found.append((line[:m.end(1)] + op + line[m.end(1):], what))
    return found


def read_faults(path):
    """Faults written as the survivors are printed, or as entries of the equivalents file:
        file[:line]: what[: reason]
          - the line as written
          + the line with the fault
    as a dict from (file, what, line, faulted line) to the reason (empty when none)."""
    faults, head, old = {}, None, None
    if not path.exists():
        return faults
    for raw in path.read_text().split("\n"):
        if not raw.strip() or raw.startswith("#"):
            continue
        if raw.startswith("  - "):
            old = raw[4:].strip()
        elif raw.startswith("  + ") and head and old is not None:
            faults[(head[0], head[1], old, raw[4:].strip())] = head[2]
            head, old = None, None
        else:
            name, _, rest = raw.partition(": ")
            what, _, reason = rest.partition(": ")
            head, old = (name.split(":")[0], what.strip(), reason.strip()), None
    return faults


def key(mutant):
    name, _, line, new, what = mutant
    return (name, what, line.strip(), new.strip())


def tests_for(name, ctest_names):
    """Regexes of the ctest entries that can see a fault in `name`, in the order to run them:
    its folder's unit test (fast, and the likeliest to fail), then the unit tests of the layers
    above and the end-to-end tests. Unit tests are named after their folder's last part
    (pkg/pack -> pack_test, internal/base -> base_test)."""
    folder = Path(name).parent
    order = ["internal/base", "internal/platform", "internal/utils", "internal/structures", "pkg"]
    level = next((i for i, f in enumerate(order) if str(folder).startswith(f)), len(order))
    picked = []
    for t in ctest_names:
        if not t.endswith("_test"):
            picked.append(t)  # end to end, engine, manual pages
            continue
        owner = next((f for f in order[:-1] if Path(f).name + "_test" == t), None)
        if owner is None:  # a pkg/<x> test
            if level < len(order) - 1 or folder.name + "_test" == t:
                picked.append(t)
        elif order.index(owner) >= level:
            picked.append(t)
    near = [t for t in picked if t == folder.name + "_test"]
    rest = [t for t in picked if t not in near]
    return [group_regex(g) for g in (near, rest) if g]


def group_regex(names):
    return "^(" + "|".join(re.escape(t) for t in names) + ")$"


def run(cmd, timeout):
    """The exit status of cmd, or None when it ran past `timeout` seconds (a fault that makes
    a loop endless): then the whole process group, the tests it started included, is ended."""
    with subprocess.Popen(cmd, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True) as proc:
        try:
            return proc.wait(timeout=timeout)
        except BaseException:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            if isinstance(sys.exc_info()[1], subprocess.TimeoutExpired):
                return None
            raise


def try_one(a, mutant, build, ctest_names):
    """Build and test one fault; the file is written back from the saved bytes whatever
    happens (a failed build, a test run cut short, Ctrl+C)."""
    name, n, line, new, what = mutant
    path = ROOT / name
    saved = path.read_bytes()
    try:
        lines = saved.decode().split("\n")
        lines[n - 1] = new
        path.write_text("\n".join(lines))
        if run(build, 1800) != 0:
            return "did not compile"
        for regex in a.regex or tests_for(name, ctest_names):
            status = run(["ctest", "--test-dir", a.build_dir, "-j", a.jobs, "-R", regex,
                          "--stop-on-failure"], a.timeout)
            if status is None:
                return "caught (timed out)"
            if status != 0:
                return "caught"
        return "slipped"
    finally:
        path.write_bytes(saved)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("files", nargs="*", help="files to fault (default: changed since --since)")
    p.add_argument("--since", default="HEAD~1", help="commit the changes are counted from")
    p.add_argument("--lines", action="store_true", help="only lines written since --since")
    p.add_argument("--build-dir", default="build/release")
    p.add_argument("-R", dest="regex", action="append",
                   help="ctest regex instead of the tests that cover the file; given again, "
                        "a further set run when the ones before all pass")
    p.add_argument("--target", action="append",
                   help="build only this target (again for more), not the whole tree")
    p.add_argument("--max", type=int, default=0,
                   help="try at most N faults of the kinds not at a boundary, sampled")
    p.add_argument("--boundary", action="store_true", help="only the faults at a boundary")
    p.add_argument("--retry", type=Path, help="only the faults listed in this file")
    p.add_argument("--slipped", type=Path, help="also write the faults that slip to this file")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--list", action="store_true", help="only list the faults")
    p.add_argument("-j", dest="jobs", default="2")
    p.add_argument("--timeout", type=int, default=300,
                   help="seconds the tests of one fault may take before it counts as caught")
    a = p.parse_args()

    retry = read_faults(a.retry) if a.retry else None
    if retry is not None and not a.files:
        a.files = list(dict.fromkeys(name for name, _, _, _ in retry))
    files = a.files or changed_files(a.since)
    mutants = []
    for name in files:
        text = (ROOT / name).read_text()
        wanted = changed_lines(a.since, name) if a.lines else None
        texts = text_constants(text)
        for n, line in enumerate(text.split("\n"), 1):
            if wanted is None or n in wanted:
                mutants += [(name, n, line, new, what)
                            for new, what in mutants_of_line(line, texts)]
    equivalents = read_faults(EQUIVALENTS)
    listed = [m for m in mutants if key(m) in equivalents]
    mutants = [m for m in mutants if key(m) not in equivalents]
    if retry is not None:
        mutants = [m for m in mutants if key(m) in retry]
    boundary = [m for m in mutants if m[4] in BOUNDARY]
    others = [] if a.boundary else [m for m in mutants if m[4] not in BOUNDARY]
    if a.max and len(others) > a.max:
        others = random.Random(a.seed).sample(others, a.max)
    order = {name: i for i, name in enumerate(files)}  # the files in the order named
    mutants = sorted(boundary + others, key=lambda m: (order[m[0]], m[1]))
    if listed:
        print(f"{len(listed)} faults left out: listed in {EQUIVALENTS.relative_to(ROOT)}")
    if a.list:
        for name, n, line, new, what in mutants:
            print(f"{name}:{n}: {what}\n  - {line.strip()}\n  + {new.strip()}")
        print(f"{len(mutants)} faults in {len(files)} files, {len(boundary)} of them at a boundary")
        return 0

    build = ["cmake", "--build", a.build_dir, "-j", a.jobs]
    if a.target:
        build += ["--target", *a.target]
    if not mutants:
        return 0
    if run(build, 1800) != 0:
        sys.exit(f"{a.build_dir} does not build before any fault: fix that first")
    known = subprocess.run(["ctest", "--test-dir", a.build_dir, "-N"], cwd=ROOT,
                           capture_output=True, text=True).stdout
    ctest_names = re.findall(r"Test +#\d+: (\S+)", known)
    if a.slipped:
        a.slipped.write_text("")  # written as they slip: an interrupted run keeps them
    verdicts = {"caught": [], "caught (timed out)": [], "slipped": [], "did not compile": []}
    try:
        for i, mutant in enumerate(mutants, 1):
            started = time.monotonic()
            verdict = try_one(a, mutant, build, ctest_names)
            verdicts[verdict].append(mutant)
            if verdict == "slipped" and a.slipped:
                name, n, line, new, what = mutant
                with a.slipped.open("a") as f:
                    f.write(f"{name}:{n}: {what}\n  - {line.strip()}\n  + {new.strip()}\n")
            print(f"[{i}/{len(mutants)}] {mutant[0]}:{mutant[1]} {mutant[4]}: {verdict} "
                  f"({time.monotonic() - started:.0f} s)", flush=True)
    except KeyboardInterrupt:
        print("\ninterrupted: the file is back as it was", file=sys.stderr)
    run(build, 1800)  # the build dir back to the files as they are

    slipped, no_compile = verdicts["slipped"], verdicts["did not compile"]
    for title, group in (("Slipped (no test failed)", slipped),
                         ("Did not compile", no_compile)):
        if group:
            print(f"\n{title}:")
            for name, n, line, new, what in group:
                print(f"{name}:{n}: {what}\n  - {line.strip()}\n  + {new.strip()}")
    print(f"\n{sum(map(len, verdicts.values()))} of {len(mutants)} faults tried: "
          f"{len(verdicts['caught']) + len(verdicts['caught (timed out)'])} caught, {len(slipped)} slipped, "
          f"{len(no_compile)} did not compile")
    return 1 if slipped else 0


if __name__ == "__main__":
    sys.exit(main())
