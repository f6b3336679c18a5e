#!/usr/bin/env python3
"""xmouse.py: plays the game in its real window with the real mouse, as a child would.

    xvfb-run -s '-screen 0 1280x720x24' tools/xmouse.py PLAY.py [--out DIR] [--game PROGRAM]
        [--window WxH] [--seed N] [--minutes M] [-- GAME OPTIONS...]

It opens the game (build/planecare by default) in the X display it is given, with a script that
only writes a dump every 0.2 s (a ring of four files in DIR/dumps/), finds the game's window and
hands PLAY.py's play(g) a Game object that reads where things are from the newest dump and moves
the X pointer with xdotool: presses, drags of many small moves, releases, keys, screenshots of the
whole screen (ImageMagick's import). The game is closed when play(g) returns; a failed play (an
exception, a game that exits early) takes a last screenshot and exits 1. xdotool, xvfb and
imagemagick are Debian packages; this tool is for looking at the game by hand, not part of
./run.sh test.

Everything a play file deals in is in the design units of the running screen's layer (the units of
the game's positions and of script lines), mapped to screen pixels through the layer's transform
in the dump and the window's exact fit:

    def play(g):
        g.wait_scene("MainScreen"); g.wait(2.5)
        g.tap(g.centre("playButton"))
        g.wait_scene("LevelScreen"); g.tap(g.centre("thumbnails[0]"))
        g.wait_touchable("InteriorCleaning")
        item = g.centre("dustbinItems[0]")
        g.press(item); g.glide(item, (70, 150), seconds=0.8); g.release()
        g.shot("one item in the bin")

Shots go to DIR (default build/xmouse/PLAY-name/) numbered in order; the game's output to
DIR/game.log. Boxes of nodes below the layer's direct children are composed assuming unrotated
parents (good enough for aiming; hint arrows turn but sit at their parent's centre).
"""

import argparse
import json
import math
import os
import re
import runpy
import shutil
import subprocess
import sys
import time

RING = 4          # dump files written in turn
DUMP_EVERY = 0.2  # seconds between dumps
MOVE_STEP = 1 / 60  # seconds between two pointer moves of a glide (a frame)


class PlayError(Exception):
    pass


class Game:
    def __init__(self, proc, out, window):
        self.proc = proc
        self.out = out
        self.win = window  # (x, y, w, h) on the screen
        self.shots = 0
        self.down = False
        self.at = None  # last pointer position, in screen pixels
        self._dump = None
        self._dump_mtime = 0.0
        self.t0 = time.monotonic()
        self.faults = []

    # --- reading the game -------------------------------------------------------------------

    def say(self, text):
        print(f"[{time.monotonic() - self.t0:7.2f}] {text}", flush=True)

    def fault(self, text):
        """Notes what looks wrong and plays on; a play with faults exits 1."""
        self.faults.append(text)
        self.say(f"FAULT: {text}")

    def check(self, ok, text):
        if not ok:
            self.fault(text)
        return ok

    def _alive(self):
        if self.proc.poll() is not None:
            raise PlayError(f"the game ended with exit {self.proc.returncode}")

    def look(self, fresh=True):
        """The newest whole dump; with fresh, one written after this call."""
        since = time.time()
        deadline = time.monotonic() + 5.0
        while True:
            self._alive()
            files = []
            for k in range(RING):
                path = os.path.join(self.out, "dumps", f"d{k}.json")
                try:
                    files.append((os.stat(path).st_mtime, path))
                except FileNotFoundError:
                    pass
            for mtime, path in sorted(files, reverse=True):
                if fresh and mtime <= since:
                    break
                try:
                    with open(path, encoding="utf-8") as f:
                        dump = json.load(f)
                except (ValueError, OSError):
                    continue  # being written; the next older one is whole
                self._dump, self._dump_mtime = dump, mtime
                return dump
            if time.monotonic() > deadline:
                raise PlayError("no fresh dump from the game for 5 s")
            time.sleep(0.05)

    def dump(self):
        return self._dump if self._dump is not None else self.look()

    def scene(self):
        return self.dump().get("scene", "")

    def layer(self):
        tree = self.dump()["tree"]
        for child in tree.get("children", []):
            if child.get("type") == self.scene():
                return child
        kids = tree.get("children", [])
        return kids[0] if kids else tree

    @staticmethod
    def _local_to_parent(node):
        bx, by, bw, bh = node["box"]
        sw, sh = node.get("size", [0, 0])
        if sw == 0 or sh == 0 or bw == 0 or bh == 0:
            px, py = node["pos"]
            return lambda p: (px, py)
        return lambda p: (bx + p[0] * bw / sw, by + p[1] * bh / sh)

    def find(self, name, fresh=False):
        """The dump's node named `name` under the layer, with "layerBox" (its box in the layer's
        units) and "layerPos" added; None when there is none."""
        if fresh:
            self.look()
        ident = lambda p: p

        def walk(node, to_layer):
            for child in node.get("children", []):
                if child.get("name") == name:
                    x, y, w, h = child["box"]
                    x0, y0 = to_layer((x, y))
                    x1, y1 = to_layer((x + w, y + h))
                    found = dict(child)
                    found["layerBox"] = [x0, y0, x1 - x0, y1 - y0]
                    found["layerPos"] = list(to_layer(tuple(child["pos"])))
                    return found
                inner = self._local_to_parent(child)
                hit = walk(child, lambda p, f=inner: to_layer(f(p)))
                if hit:
                    return hit
            return None

        return walk(self.layer(), ident)

    def node(self, name, fresh=False):
        n = self.find(name, fresh)
        if n is None:
            raise PlayError(f"no node {name!r} in {self.scene()}")
        return n

    def centre(self, name, fresh=False):
        x, y, w, h = self.node(name, fresh)["layerBox"]
        return (x + w / 2, y + h / 2)

    def box(self, name, fresh=False):
        return self.node(name, fresh)["layerBox"]

    def touchable(self):
        d = self.dump()
        listeners = d.get("input", {}).get("listeners", [])
        touch = [l for l in listeners if l.get("kind") == "touch"]
        return (not d.get("transition") and d.get("input", {}).get("enabled", False)
                and bool(touch) and all(l.get("enabled") for l in touch))

    def effects(self):
        """The sound effects played so far, as the dump lists them (file names in order)."""
        return [e.get("file", "") for e in self.dump().get("audio", {}).get("effects", [])]

    def log_lines(self, pattern):
        rx = re.compile(pattern)
        return [l for l in self.dump().get("log", []) if rx.search(l)]

    def wait_until(self, test, what, timeout=30.0):
        deadline = time.monotonic() + timeout
        while True:
            self.look()
            if test(self):
                return
            if time.monotonic() > deadline:
                raise PlayError(f"waited {timeout} s for {what}")

    def wait_scene(self, scene, timeout=30.0):
        self.wait_until(lambda g: g.scene() == scene and not g.dump().get("transition"),
                        f"the scene {scene}", timeout)

    def wait_touchable(self, scene, timeout=30.0):
        self.wait_until(lambda g: g.scene() == scene and g.touchable(),
                        f"{scene} to take touches", timeout)

    # --- the mouse --------------------------------------------------------------------------

    def to_screen(self, p):
        """A point in the running layer's units in screen pixels."""
        layer = self.layer()
        sx, sy = self._local_to_parent(layer)(p)
        dw, dh = self.dump()["tree"]["box"][2:4]
        wx, wy, ww, wh = self.win
        return (round(wx + sx * ww / dw), round(wy + (dh - sy) * wh / dh))

    def _xdo(self, *args):
        self._alive()
        subprocess.run(["xdotool", *[str(a) for a in args]], check=True)

    def hover(self, p):
        self.at = self.to_screen(p)
        self._xdo("mousemove", *self.at)

    def press(self, p):
        self.hover(p)
        time.sleep(0.05)
        self._xdo("mousedown", 1)
        self.down = True
        time.sleep(MOVE_STEP)

    def release(self):
        self._xdo("mouseup", 1)
        self.down = False
        time.sleep(MOVE_STEP)

    def tap(self, p):
        self.press(p)
        time.sleep(0.08)
        self.release()

    def through(self, points, step=MOVE_STEP):
        """Moves the pointer through the points (layer units), one frame apart."""
        args = []
        for p in points:
            self.at = self.to_screen(p)
            args += ["mousemove", *self.at, "sleep", f"{step:.4f}"]
        for i in range(0, len(args), 400):  # one xdotool run for many small moves
            self._xdo(*args[i:i + 400])

    def glide(self, a, b, seconds=0.6):
        """From a to b in small straight moves over `seconds`."""
        n = max(2, round(seconds / MOVE_STEP))
        self.through([(a[0] + (b[0] - a[0]) * i / n, a[1] + (b[1] - a[1]) * i / n)
                      for i in range(1, n + 1)])

    def rub(self, at, radius=14.0, seconds=1.5, turns=None):
        """Small circles round `at` for `seconds`, a move each frame (a rubbing hand)."""
        n = max(1, round(seconds / MOVE_STEP))
        turns = turns if turns is not None else seconds * 2.5
        self.through([(at[0] + radius * math.cos(2 * math.pi * turns * i / n),
                       at[1] + radius * math.sin(2 * math.pi * turns * i / n) * 0.6)
                      for i in range(n)])

    def key(self, name):
        self._xdo("key", name)

    def wait(self, seconds):
        self._alive()
        time.sleep(seconds)

    def shot(self, label):
        self.shots += 1
        safe = re.sub(r"[^A-Za-z0-9]+", "-", label).strip("-")
        path = os.path.join(self.out, f"{self.shots:02d}-{safe}.png")
        subprocess.run(["import", "-window", "root", path], check=True)
        self.say(f"shot {path}")
        return path


def find_window(proc, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise PlayError(f"the game ended with exit {proc.returncode} before its window showed")
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]],
                                 capture_output=True, text=True, check=True).stdout
            v = dict(line.split("=", 1) for line in geo.split() if "=" in line)
            return (int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"]))
        time.sleep(0.2)
    raise PlayError("the game's window did not show")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("play")
    ap.add_argument("--out")
    ap.add_argument("--game", default="build/planecare")
    ap.add_argument("--window")
    ap.add_argument("--seed", default="1")
    ap.add_argument("--minutes", type=float, default=20.0)
    ap.add_argument("game_args", nargs="*")
    a = ap.parse_args()
    for tool in ("xdotool", "import"):
        if not shutil.which(tool):
            sys.exit(f"xmouse: {tool} is missing (apt-get install xdotool imagemagick)")
    if not os.environ.get("DISPLAY"):
        sys.exit("xmouse: no X display; run it under xvfb-run -s '-screen 0 1280x720x24'")

    name = os.path.splitext(os.path.basename(a.play))[0]
    out = os.path.abspath(a.out or os.path.join("build", "xmouse", name))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "dumps"))
    script = os.path.join(out, "dumps.script")
    with open(script, "w", encoding="utf-8") as f:
        for i in range(int(a.minutes * 60 / DUMP_EVERY)):
            f.write(f"wait {DUMP_EVERY}\ndump {os.path.join(out, 'dumps', f'd{i % RING}.json')}\n")
    cmd = [a.game, "--script", script, "--store", os.path.join(out, "store"), "--seed", a.seed]
    if a.window:
        cmd += ["--window", a.window]
    cmd += a.game_args
    log = open(os.path.join(out, "game.log"), "wb")
    proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
    status = 0
    g = None
    try:
        g = Game(proc, out, find_window(proc))
        g.say(f"window at {g.win}, writing to {out}")
        runpy.run_path(a.play)["play"](g)
        g.say("played to the end")
        if g.faults:
            status = 1
            print("xmouse: faults:\n  " + "\n  ".join(g.faults), file=sys.stderr)
    except (PlayError, subprocess.CalledProcessError, KeyError) as e:
        status = 1
        print(f"xmouse: {e}", file=sys.stderr)
        if g is not None and proc.poll() is None:
            try:
                g.shot("failure")
            except Exception:  # the screenshot is a courtesy; the failure is already reported
                pass
    finally:
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
        log.close()
    sys.exit(status)


if __name__ == "__main__":
    main()
