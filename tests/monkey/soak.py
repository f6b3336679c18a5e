#!/usr/bin/env python3
"""Runs the monkey and judges the run from outside.

    soak.py MONKEY [--events N] [--seed S] [--out DIR]

Runs MONKEY (build/.../planecare_monkey) with a fresh store in DIR, then checks its exit status,
its standard error (any sanitizer report, or anything but the monkey's own lines, fails the run)
and the store file it leaves (whole, parsable, never moved aside, no temporary left over). Prints
the monkey's figures; exits 0 when every check holds, 1 otherwise."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                   "ThreadSanitizer", "runtime error:", "SUMMARY:")
STORE_LINE = re.compile(r"^(bool \S+ (true|false)|float \S+ \S+)$")


def check_store(path, failures):
    folder = os.path.dirname(path)
    # The lock file the saves take stays; temporaries and files moved aside must not.
    mine = (os.path.basename(path), os.path.basename(path) + ".lock")
    others = sorted(n for n in os.listdir(folder) if n not in mine)
    if others:
        failures.append(f"beside the store: {others}")
    if not os.path.isfile(path):
        failures.append("no store file")
        return 0
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8", "replace").split("\n")
    if lines[0] != "planecare-store 1":
        failures.append(f"store header {lines[0]!r}")
    bad = [line for line in lines[1:] if line and not STORE_LINE.match(line)]
    if bad:
        failures.append(f"store lines {bad[:3]}")
    return len([line for line in lines[1:] if line])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("monkey")
    parser.add_argument("--events", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", default="build/soak")
    args = parser.parse_args()

    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    os.makedirs(os.path.join(args.out, "store-folder"))
    store = os.path.join(args.out, "store-folder", "store")
    command = [args.monkey, "--events", str(args.events), "--seed", str(args.seed),
               "--store", store]
    started = time.monotonic()
    with open(os.path.join(args.out, "stderr.txt"), "w+b") as err:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=err)
        err.seek(0)
        stderr = err.read().decode("utf-8", "replace")
    seconds = time.monotonic() - started
    stdout = done.stdout.decode("utf-8", "replace")
    sys.stdout.write(stdout)

    failures = []
    if done.returncode != 0:
        failures.append(f"exit status {done.returncode}")
    marks = [line for line in stderr.splitlines() if any(m in line for m in SANITIZER_MARKS)]
    if marks:
        failures.append("sanitizer output: " + "; ".join(marks[:5]))
    strays = [line for line in stderr.splitlines() if not line.startswith("monkey: ")]
    if strays and not marks:
        failures.append("standard error: " + "; ".join(strays[:5]))
    keys = check_store(store, failures)
    if "monkey: " not in stdout:
        failures.append("no figures printed")

    for failure in failures:
        print(f"soak: {failure}")
    if failures:
        print(f"soak: FAILED (seed {args.seed}; standard error in {args.out}/stderr.txt)")
        return 1
    print(f"soak: clean: exit 0, no sanitizer report, store whole ({keys} keys), "
          f"{seconds:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
