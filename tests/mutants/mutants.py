#!/usr/bin/env python3
"""Planted faults: does a game test catch each one?

Each list in tests/mutants/*.txt belongs to one source file and holds faults a child would meet,
each as the exact text of the source, its faulty replacement and the rule it breaks:

    # comment
    source: levels/cabin/CabinCleaning.cpp
    tests: Levels/CabinTest.*:EachLevel*          (optional gtest filter; default every game test)

    ## an item let go elsewhere frees the hand for the next one
    <<<<
        isHolding = false;
        StopSFX();
    ====
        StopSFX();
    >>>>

An entry may have several blocks, planted together (a fault that needs an include as well).
An entry may carry a line "survives: WHY" after its rule: a fault no player can see, kept to
show it was looked at. For each fault the runner puts the replacement into the source, rebuilds
game_tests in build/mutants (a build of its own, without -Werror, at -O1) and runs it; a failing
test catches the fault. The source file is put back after each fault, whatever happens (an
exception, Ctrl-C, SIGTERM, SIGHUP), with a new time stamp, so that any build compiles it again;
a run killed outright leaves a copy in build/mutants/restore/ that the next run puts back
first. Files with changes not committed are refused: the texts are matched against what git
holds.

    tests/mutants/mutants.py [--check] [FILE ...]

FILE is a source file (levels/meal/Eating.cpp), a list (tests/mutants/Eating.txt) or a list's
name (Eating); none: every list. --check only checks that every text is found once in its
source, without building. Exit status 0 when every fault is caught or marked to survive.
"""

import argparse
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LISTS = ROOT / "tests" / "mutants"
BUILD = ROOT / "build" / "mutants"
RESTORE = BUILD / "restore"
TEST_TIMEOUT = 300  # seconds; a fault may loop for ever


@dataclass
class Mutant:
    rule: str
    line: int  # of its "##" in the list
    # (text, replacement) pairs, all planted together (a fault may need an include as well).
    blocks: list = field(default_factory=list)
    survives: str = ""


@dataclass
class MutantList:
    path: Path
    source: str = ""
    tests: str = ""
    mutants: list = field(default_factory=list)


class ListError(Exception):
    pass


def parse(path):
    result = MutantList(path)
    lines = path.read_text().split("\n")
    i = 0
    current = None
    while i < len(lines):
        line = lines[i]
        if line.startswith("## "):
            current = Mutant(line[3:].strip(), i + 1)
            result.mutants.append(current)
        elif line.startswith("survives:") and current is not None:
            current.survives = line[len("survives:"):].strip()
        elif line == "<<<<":
            if current is None:
                raise ListError(f"{path}:{i + 1}: a text block without a '## rule' line")
            block = {"<<<<": [], "====": []}
            part = "<<<<"
            i += 1
            while i < len(lines) and lines[i] != ">>>>":
                if lines[i] == "====" and part == "<<<<":
                    part = "===="
                else:
                    block[part].append(lines[i])
                i += 1
            if i == len(lines) or part != "====":
                raise ListError(f"{path}:{current.line}: block not closed by '====' and '>>>>'")
            original = "\n".join(block["<<<<"])
            if not original:
                raise ListError(f"{path}:{current.line}: empty text")
            current.blocks.append((original, "\n".join(block["===="])))
        elif line.startswith("source:"):
            result.source = line[len("source:"):].strip()
        elif line.startswith("tests:"):
            result.tests = line[len("tests:"):].strip()
        elif line.strip() and not line.startswith("#"):
            raise ListError(f"{path}:{i + 1}: cannot read this line: {line}")
        i += 1
    if not result.source:
        raise ListError(f"{path}: no 'source:' line")
    for m in result.mutants:
        if not m.blocks:
            raise ListError(f"{path}:{m.line}: '{m.rule}' has no text block")
    return result


def all_lists():
    return [parse(p) for p in sorted(LISTS.glob("*.txt"))]


def choose(args):
    lists = all_lists()
    if not args:
        return lists
    chosen = []
    for a in args:
        target = Path(a)
        found = [
            l for l in lists
            if l.source == a or l.path.stem == a or l.path.name == a
            or (target.exists() and target.resolve() in (l.path, (ROOT / l.source).resolve()))
        ]
        if not found:
            raise ListError(f"no list of faults for {a} in {LISTS.relative_to(ROOT)}")
        chosen.extend(found)
    return chosen


def check_texts(mlist, text):
    """Problems of a list against its source's text: each original must be found exactly once."""
    problems = []
    for m in mlist.mutants:
        for original, _ in m.blocks:
            n = text.count(original)
            if n != 1:
                where = "not found" if n == 0 else f"found {n} times"
                problems.append(
                    f"{mlist.path.name}:{m.line}: text {where} in {mlist.source}: {m.rule}")
    return problems


def plant(m, text):
    for original, replacement in m.blocks:
        text = text.replace(original, replacement, 1)
    return text


# --- putting the source back --------------------------------------------------------------------

class Planted:
    """One source file with a fault in it, put back on leaving the block, whatever happens."""

    def __init__(self, source):
        self.path = ROOT / source
        self.saved = RESTORE / source
        self.original = self.path.read_bytes()

    def __enter__(self):
        # A copy on disk first, for a run killed outright (the next run puts it back).
        self.saved.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(self.path, self.saved)
        return self

    def write(self, text):
        self.path.write_text(text)

    def __exit__(self, *exc):
        # Written anew, with a new time stamp: a build that compiled the faulty file meanwhile
        # (the developer's own, say) compiles it again rather than keeping the fault.
        self.path.write_bytes(self.original)
        self.saved.unlink(missing_ok=True)
        # build/mutants did see the faulty file, later than the old time stamp: its object file
        # goes, so that the next build there starts from the file as it is.
        for obj in BUILD.glob(f"CMakeFiles/*/{self.path.relative_to(ROOT)}.o"):
            obj.unlink()
        return False


def restore_leftovers():
    if not RESTORE.exists():
        return
    for saved in sorted(p for p in RESTORE.rglob("*") if p.is_file()):
        source = ROOT / saved.relative_to(RESTORE)
        source.write_bytes(saved.read_bytes())
        saved.unlink()
        for obj in BUILD.glob(f"CMakeFiles/*/{source.relative_to(ROOT)}.o"):
            obj.unlink()
        print(f"mutants: put back {source.relative_to(ROOT)} from a run that was killed")


def take_lock():
    """One run at a time: a second would take the first one's faults for the source."""
    BUILD.mkdir(parents=True, exist_ok=True)
    lock = open(BUILD / ".lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        sys.exit("mutants: another run is under way in build/mutants")
    return lock


def on_signal(signum, _frame):
    raise SystemExit(128 + signum)


# --- building and testing -----------------------------------------------------------------------

def run(cmd, **kw):
    return subprocess.run(cmd, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kw)


# -O1 without debug information: a level file builds about as fast as at -O0, and the tests run
# three times as fast.
FLAGS = "-O1 -g0"


def configure():
    cache = BUILD / "CMakeCache.txt"
    if (BUILD / "build.ninja").exists() and cache.exists() and \
            f"CMAKE_CXX_FLAGS_DEBUG:STRING={FLAGS}\n" in cache.read_text():
        return
    r = run(["cmake", "-S", ".", "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
             f"-DCMAKE_CXX_FLAGS_DEBUG={FLAGS}", "-DPLANECARE_TESTS=ON",
             "-DPLANECARE_JVM_TESTS=OFF", "-DPLANECARE_WERROR=OFF"])
    if r.returncode:
        sys.exit(f"mutants: cmake failed\n{r.stdout}")


def build():
    return run(["ninja", "-C", str(BUILD), "game_tests"])


def test(filter_):
    cmd = [str(BUILD / "game_tests"), "--gtest_brief=1"]
    if filter_:
        cmd.append(f"--gtest_filter={filter_}")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    try:
        r = run(cmd, env=env, timeout=TEST_TIMEOUT)
    except subprocess.TimeoutExpired:
        return False, ["(timed out)"]
    failed = re.findall(r"^\[  FAILED  \] ([\w/.]+)", r.stdout, re.M)
    return r.returncode == 0, sorted(set(failed))


def dirty(source):
    r = run(["git", "status", "--porcelain", "--", source])
    return bool(r.stdout.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="only find every text, no build")
    parser.add_argument("files", nargs="*")
    opts = parser.parse_args()
    try:
        lists = choose(opts.files)
    except ListError as e:
        sys.exit(f"mutants: {e}")

    if not opts.check:
        lock = take_lock()  # noqa: F841 (held until the process ends)
        restore_leftovers()
    problems = []
    for l in lists:
        if not (ROOT / l.source).exists():
            problems.append(f"{l.path.name}: {l.source} does not exist")
        else:
            problems += check_texts(l, (ROOT / l.source).read_text())
    if problems:
        print("\n".join(problems), flush=True)
        sys.exit("mutants: the lists do not match the sources")
    if opts.check:
        print(f"mutants: {sum(len(l.mutants) for l in lists)} faults, every text found once")
        return 0
    busy = [l.source for l in lists if dirty(l.source)]
    if busy:
        sys.exit("mutants: not on a file with changes git does not hold (commit or stash them): "
                 + ", ".join(busy))

    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)
    configure()
    print("mutants: building game_tests in build/mutants", flush=True)
    b = build()
    if b.returncode:
        sys.exit(f"mutants: the unchanged sources do not build\n{b.stdout[-3000:]}")
    for l in lists:
        ok, failed = test(l.tests)
        if not ok:
            sys.exit(f"mutants: the game tests fail without any fault ({l.path.name}): "
                     + " ".join(failed))

    started = time.time()
    totals = {"caught": 0, "survived": 0, "expected": 0, "broken": 0}
    bad = []
    for l in lists:
        print(f"\n{l.source} ({len(l.mutants)} faults, tests: {l.tests or 'all'})", flush=True)
        for m in l.mutants:
            with Planted(l.source) as planted:
                planted.write(plant(m, planted.original.decode()))
                b = build()
                if b.returncode:
                    verdict, detail = "broken", "does not build: " + (
                        next((x for x in b.stdout.splitlines() if "error" in x), "?"))
                else:
                    ok, failed = test(l.tests)
                    if not ok:
                        verdict, detail = "caught", ", ".join(failed[:3]) + (
                            f" and {len(failed) - 3} more" if len(failed) > 3 else "")
                    elif m.survives:
                        verdict, detail = "expected", m.survives
                    else:
                        verdict, detail = "survived", ""
            totals[verdict] += 1
            label = {"caught": "caught  ", "survived": "SURVIVED", "expected": "survives",
                     "broken": "BROKEN  "}[verdict]
            print(f"  {label} {m.rule}" + (f"\n           {detail}" if detail else ""), flush=True)
            if verdict in ("survived", "broken"):
                bad.append(f"{l.path.name}:{m.line}: {m.rule}")
            elif verdict == "caught" and m.survives:
                print(f"           (marked to survive, but a test catches it now: drop the mark)")

    print(f"\nmutants: {totals['caught']} caught, {totals['survived']} survived, "
          f"{totals['expected']} survive as marked, {totals['broken']} did not build "
          f"({time.time() - started:.0f} s)")
    for b in bad:
        print(f"  {b}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
