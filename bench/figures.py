#!/usr/bin/env python3
"""The whole-game figures of two builds side by side, run in turn on this machine.

    figures.py [--runs N] [--window] [--idle] A_BINARY A_ASSETS B_BINARY B_ASSETS

For each build (A, then B, N times in turn) it runs the whole-game autoplay offscreen at
1280 x 720 (--seed 1, a fresh store) and reports the peak resident memory and every frame over
16.7 ms (each SDL_RenderPresent timed against the one before by bench/present_times.c, built
here and preloaded). --window does the same in the real window under Xvfb (real time: some four
minutes a run). --idle opens the window under Xvfb on each menu and each level, leaves it alone
for 8 s and reports the CPU time it takes a second of that (from /proc, between two dumps the
script writes), naming the scene it measured. Needs cc and, for --window and --idle, Xvfb."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW = "1280x720"
SLOW_MS = 1000.0 / 60.0
IDLE_SECONDS = 8
# A script's waits in the window are game time now; in older builds they were real time, in
# which the first pictures' loading (seconds on a loaded machine) passed before the main menu
# listened, and taps after 2 s were lost.
MENU_LISTENS = "wait 6"
TO_LEVEL_SELECT = [MENU_LISTENS, "tap 929 346", "wait 3"]

# Level select's page n (1 to 6) from launch: play, then n - 1 pages on.
def to_level(n):
    lines = list(TO_LEVEL_SELECT)
    for _ in range(n - 1):
        lines += ["tap 1094 384", "wait 1.6"]
    return lines + ["tap 512 384", "wait 4"]

# Each screen, the way there, and the scenes it may not be (a level is neither menu).
MENUS = ("MainScreen", "LevelScreen")
SCREENS = [("main menu", [MENU_LISTENS], ("LevelScreen",)),
           ("level select", TO_LEVEL_SELECT, ("MainScreen",))]
SCREENS += [(f"level {n}", to_level(n), MENUS) for n in range(1, 7)]


class Xvfb:
    """An X server of the window's size for the real window's runs, on a display it picks."""

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      f"{WINDOW}x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        self.display = ":" + os.read(read, 16).decode().strip()
        os.close(read)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def build_shim(work):
    lib = os.path.join(work, "present_times.so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", lib,
                    os.path.join(HERE, "present_times.c"), "-ldl"], check=True)
    return lib


def run(cmd, env=None):
    """Runs cmd to its end; its status and peak resident memory (MB) as the kernel counted it."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss / 1024.0, time.monotonic() - start


def autoplay(name, binary, assets, shim, work, display):
    log = os.path.join(work, f"{name}.frames")
    store = os.path.join(work, f"{name}.store")
    if os.path.exists(store):
        os.remove(store)
    env = dict(os.environ, LD_PRELOAD=shim, PLANECARE_FRAME_LOG=log, SDL_AUDIODRIVER="dummy")
    cmd = [binary, "--autoplay", "--seed", "1", "--store", store, "--assets", assets,
           "--window", WINDOW]
    if display:
        env["DISPLAY"] = display
    else:
        cmd.insert(1, "--offscreen")
    status, peak, wall = run(cmd, env)
    frames = [float(v) for v in open(log).read().split()] if os.path.exists(log) else []
    slow = sorted((f for f in frames if f > SLOW_MS), reverse=True)
    return status, peak, wall, len(frames), slow


def idle_cpu(binary, assets, lines, work, display):
    store = os.path.join(work, "idle.store")
    if os.path.exists(store):
        os.remove(store)
    start, end = os.path.join(work, "idle-start.json"), os.path.join(work, "idle-end.json")
    for f in (start, end):
        if os.path.exists(f):
            os.remove(f)
    script = os.path.join(work, "idle.script")
    with open(script, "w") as out:
        out.write("\n".join(lines + [f"dump {start}", f"wait {IDLE_SECONDS}", f"dump {end}",
                                     "quit"]) + "\n")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", DISPLAY=display)
    proc = subprocess.Popen([binary, "--script", script, "--store", store, "--assets", assets,
                             "--window", WINDOW], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)

    def game_cpu():
        fields = open(f"/proc/{proc.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wait_for(path):
        while not os.path.exists(path):
            if proc.poll() is not None:
                return None
            time.sleep(0.01)
        return time.monotonic(), game_cpu()

    first = wait_for(start)
    second = wait_for(end) if first else None
    proc.wait()
    if not first or not second:
        return None, None
    scene = json.load(open(start)).get("scene")
    return (second[1] - first[1]) / (second[0] - first[0]), scene


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--window", action="store_true")
    parser.add_argument("--idle", action="store_true")
    parser.add_argument("a_binary")
    parser.add_argument("a_assets")
    parser.add_argument("b_binary")
    parser.add_argument("b_assets")
    args = parser.parse_args()
    builds = [("A", args.a_binary, args.a_assets), ("B", args.b_binary, args.b_assets)]
    with tempfile.TemporaryDirectory() as work:
        shim = build_shim(work)
        modes = [("offscreen", False)] + ([("window", True)] if args.window else [])
        for mode, window in modes:
            for i in range(args.runs):
                for name, binary, assets in builds:
                    if window:
                        with Xvfb() as x:
                            result = autoplay(name, binary, assets, shim, work, x.display)
                    else:
                        result = autoplay(name, binary, assets, shim, work, None)
                    status, peak, wall, frames, slow = result
                    shown = ", ".join(f"{f:.1f}" for f in slow[:8])
                    print(f"{mode} autoplay {name} run {i + 1}: status {status}, peak "
                          f"{peak:.1f} MB, {wall:.1f} s wall, {frames} frames, {len(slow)} over "
                          f"{SLOW_MS:.1f} ms ({shown}{', ...' if len(slow) > 8 else ''})",
                          flush=True)
        if args.idle:
            for screen, lines, not_there in SCREENS:
                for name, binary, assets in builds:
                    with Xvfb() as x:
                        cpu, scene = idle_cpu(binary, assets, lines, work, x.display)
                    if cpu is None:
                        figure = "did not run"
                    elif scene in not_there:
                        figure = f"did not get there (on {scene})"
                    else:
                        figure = f"{cpu:.3f} CPU-s/s ({scene})"
                    print(f"idle {screen} {name}: {figure}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
