#!/usr/bin/env python3
"""What `./run.sh play` needs, checked without a fresh machine.

    setup_test.py SOURCE_DIR WORK_DIR

1. `./run.sh packages play` names what the game needs and none of the packages only the tests,
   benchmarks and tools use; `./run.sh packages test` adds those.
2. A fresh build folder configured as `./run.sh play` does (PLANECARE_TESTS off) succeeds with
   GoogleTest, Benchmark, Java and Python hidden from CMake, and builds no test or benchmark.
Exits 0 when both hold; otherwise prints what failed and exits 1."""

import os
import shutil
import subprocess
import sys

GAME = {"cmake", "ninja-build", "g++", "libsdl2-dev", "libsdl2-mixer-dev", "libsdl2-image-dev",
        "libpng-dev", "librsvg2-bin", "pngquant", "sox", "libsox-fmt-mp3"}
TEST_ONLY = {"googletest", "libgtest-dev", "libgmock-dev", "libbenchmark-dev",
             "openjdk-17-jdk-headless", "clang-format", "xvfb", "xauth", "imagemagick"}
HIDDEN = ["GTest", "benchmark", "Java", "JNI", "Python3"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def packages(source, command):
    done = subprocess.run([os.path.join(source, "run.sh"), "packages", command],
                          capture_output=True, text=True)
    check(done.returncode == 0, f"./run.sh packages {command}: status {done.returncode}, "
                                f"{done.stderr.strip()!r}")
    return set(done.stdout.split())


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, work = sys.argv[1], sys.argv[2]

    play, test = packages(source, "play"), packages(source, "test")
    check(GAME <= play, f"play lacks {sorted(GAME - play)}")
    check(not (play & TEST_ONLY), f"play installs test packages {sorted(play & TEST_ONLY)}")
    check(play | TEST_ONLY <= test, f"test lacks {sorted((play | TEST_ONLY) - test)}")

    if os.path.isdir(work):
        shutil.rmtree(work)
    hide = [f"-DCMAKE_DISABLE_FIND_PACKAGE_{name}=ON" for name in HIDDEN]
    done = subprocess.run(["cmake", "-S", source, "-B", work, "-G", "Ninja",
                           "-DPLANECARE_TESTS=OFF", *hide], capture_output=True, text=True)
    if check(done.returncode == 0, "the game alone does not configure without the test "
                                   f"packages:\n{done.stdout[-1500:]}{done.stderr[-1500:]}"):
        targets = subprocess.run(["ninja", "-C", work, "-t", "targets", "all"],
                                 capture_output=True, text=True).stdout
        built = {line.split(":")[0] for line in targets.splitlines()}
        check("planecare" in built, "no planecare target")
        extra = sorted(t for t in built if t.endswith(("_tests", "_bench")))
        check(not extra, f"tests or benchmarks in the game's build: {extra}")
    shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print(f"setup: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
