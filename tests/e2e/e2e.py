#!/usr/bin/env python3
"""End-to-end checks of the real program, driven by the scripts beside this file.

    e2e.py BINARY CASE OUTDIR

Runs BINARY (build/planecare) in OUTDIR with the case's script, a fresh store and seed 1, then
checks its exit status, its standard error, the dumps it wrote and, for shots, the pixels: a
frame must not be blank, and the pictures of the named nodes must show where the dump puts them
(sampled where the picture is opaque and even, skipping spots that anything drawn later may
cover). Exits 0 when every check holds; otherwise prints what failed and exits 1. The files of
the run stay in OUTDIR for a look."""

import json
import math
import os
import random
import re
import resource
import shutil
import stat
import struct
import subprocess
import sys
import time
import zlib

import pngread

HERE = os.path.dirname(os.path.abspath(__file__))
failures = []

# The time limits below only catch a run that hangs. A sanitizer build does the same work several
# times slower, and on a loaded 2-core machine with the other tests beside it slower again (the
# tour among big pictures, 45 s alone there, took over 180 s): it is given three times as long.
PATIENCE = 3 if os.environ.get("PLANECARE_SANITIZED") else 1


def hang_limit(seconds):
    return seconds * PATIENCE


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(binary, outdir, script, *options, store=True, env=None, clean=True, timeout=300):
    if clean:
        fresh(outdir)
    args = [binary, *options, "--seed", "1"]
    if store:
        args += ["--store", os.path.join(outdir, "store")]
    if script:
        args += ["--script", os.path.join(HERE, script)]
    env = dict(env if env is not None else os.environ, SDL_AUDIODRIVER="dummy")
    done = subprocess.run(args, cwd=outdir, capture_output=True, text=True,
                          timeout=hang_limit(timeout), env=env, errors="replace")
    # A failed ENGINE_ASSERT only logs in an optimised build; a test run fails on it all the same.
    check("E/assert: " not in done.stderr, f"a coding error was reported:\n{done.stderr}")
    return done.returncode, done.stdout, done.stderr


def fresh(outdir):
    if os.path.isdir(outdir):
        shutil.rmtree(outdir)
    os.makedirs(outdir)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def load_dump(outdir, name):
    path = os.path.join(outdir, name)
    if not check(os.path.exists(path), f"{name} was not written"):
        return None
    with open(path) as f:
        return json.load(f)


def find(node, name):
    if node.get("name") == name:
        return node
    for child in node["children"]:
        found = find(child, name)
        if found:
            return found
    return None


# --- geometry: the engine's transforms, from the dump's fields -------------------------------

def multiply(m, n):
    a, b, c, d, tx, ty = m
    e, f, g, h, ux, uy = n
    return (a * e + c * f, b * e + d * f, a * g + c * h, b * g + d * h,
            a * ux + c * uy + tx, b * ux + d * uy + ty)


def apply(m, x, y):
    a, b, c, d, tx, ty = m
    return a * x + c * y + tx, b * x + d * y + ty


def node_to_parent(node, position_is_corner):
    ax = node["anchor"][0] * node["size"][0]
    ay = node["anchor"][1] * node["size"][1]
    px, py = node["pos"]
    if position_is_corner:
        px, py = px + ax, py + ay
    r = math.radians(node["rotation"])  # clockwise positive on screen, y up
    rotate = (math.cos(r), -math.sin(r), math.sin(r), math.cos(r), 0, 0)
    sx, sy = node["scale"]
    m = multiply((1, 0, 0, 1, px, py), rotate)
    m = multiply(m, (sx, 0, 0, sy, 0, 0))
    return multiply(m, (1, 0, 0, 1, -ax, -ay))


def drawn_in_order(tree):
    """(node, node-to-world, shown) for every node, in drawing order."""
    out = []

    def walk(node, parent, depth, shown):
        corner = node["type"] in ("Scene", "Layer") or depth == 1
        m = multiply(parent, node_to_parent(node, corner))
        shown = shown and node["visible"]
        behind = [c for c in node["children"] if c["z"] < 0]
        front = [c for c in node["children"] if c["z"] >= 0]
        for child in behind:
            walk(child, m, depth + 1, shown)
        out.append((node, m, shown, depth))
        for child in front:
            walk(child, m, depth + 1, shown)

    walk(tree, (1, 0, 0, 1, 0, 0), 0, True)
    return out


def landscape_picture(w, h):
    """Where the landscape 16:9 picture goes in a window of w x h: (x, y, width, height)."""
    if w * 9 > h * 16:
        return (w - h * 16 / 9) / 2, 0, h * 16 / 9, h
    return 0, (h - w * 9 / 16) / 2, w, w * 9 / 16


class View:
    """Design units to the shot's pixels: the landscape design, exactly fitted into the picture."""
    def __init__(self, shot):
        self.x, self.y, self.w, self.h = landscape_picture(shot.width, shot.height)
        self.dw, self.dh = 1024, 768

    def __call__(self, x, y):
        return self.x + x * self.w / self.dw, self.y + (self.dh - y) * self.h / self.dh


def view_box(node, m, view):
    w, h = node["size"]
    xs, ys = [], []
    for x, y in ((0, 0), (w, 0), (0, h), (w, h)):
        vx, vy = view(*apply(m, x, y))
        xs.append(vx)
        ys.append(vy)
    return min(xs), min(ys), max(xs), max(ys)


# --- pixel checks ----------------------------------------------------------------------------

def distinct_colours(shot, step=4):
    seen = set()
    for y in range(0, shot.height, step):
        for x in range(0, shot.width, step):
            seen.add(shot.pixel(x, y)[:3])
    return len(seen)


_pictures = {}


def picture(assets, name):
    if name not in _pictures:
        _pictures[name] = pngread.read(os.path.join(assets, name))
    return _pictures[name]


def even_spots(pic, count=16, reach=4):
    """Picture pixels whose surroundings are opaque and of one colour."""
    spots = []
    for gy in range(1, count + 1):
        for gx in range(1, count + 1):
            u = gx * pic.width // (count + 1)
            v = gy * pic.height // (count + 1)
            centre = pic.pixel(u, v)
            if centre[3] != 255:
                continue
            even = True
            for dy in (-reach, 0, reach):
                for dx in (-reach, 0, reach):
                    x, y = u + dx, v + dy
                    if not (0 <= x < pic.width and 0 <= y < pic.height):
                        even = False
                        continue
                    p = pic.pixel(x, y)
                    if p[3] != 255 or max(abs(p[i] - centre[i]) for i in range(3)) > 6:
                        even = False
            if even:
                spots.append((u, v, centre))
    return spots


def check_shows(shot, dump, assets, name, tolerance=40):
    """The named sprite's picture shows where the dump puts it."""
    view = View(shot)
    order = drawn_in_order(dump["tree"])
    index = next((i for i, e in enumerate(order) if e[0].get("name") == name), None)
    if not check(index is not None, f"no node named {name} in the dump"):
        return
    node, m, shown, _ = order[index]
    if not check(shown and node["opacity"] == 255 and "image" in node,
                 f"{name}: not an opaque visible sprite ({node['opacity']}, {shown})"):
        return
    covers = []
    for other, om, oshown, depth in order[index + 1:]:
        if oshown and depth > 1 and other["type"] not in ("Layer", "Node") and other["opacity"] > 0:
            covers.append(view_box(other, om, view))
    pic = picture(assets, node["image"])
    total = matched = 0
    misses = []
    for u, v, colour in even_spots(pic):
        vx, vy = view(*apply(m, u + 0.5, pic.height - (v + 0.5)))
        x, y = int(vx), int(vy)
        if not (2 <= x < shot.width - 2 and 2 <= y < shot.height - 2):
            continue
        if any(b[0] - 2 <= vx <= b[2] + 2 and b[1] - 2 <= vy <= b[3] + 2 for b in covers):
            continue
        total += 1
        got = shot.pixel(x, y)
        if max(abs(got[i] - colour[i]) for i in range(3)) <= tolerance:
            matched += 1
        else:
            misses.append(f"({x},{y}) shows {got[:3]}, the picture has {colour[:3]}")
    if check(total >= 6, f"{name}: only {total} uncovered spots on screen to sample"):
        check(matched >= 0.9 * total,
              f"{name}: {matched} of {total} spots show the picture; " + "; ".join(misses[:5]))


def view_centre(dump, shot, name):
    view = View(shot)
    for node, m, _, _ in drawn_in_order(dump["tree"]):
        if node.get("name") == name:
            x0, y0, x1, y1 = view_box(node, m, view)
            return (x0 + x1) / 2, (y0 + y1) / 2
    return None


def check_shot(outdir, assets, png, json_name, scene, names):
    dump = load_dump(outdir, json_name)
    path = os.path.join(outdir, png)
    if not dump or not check(os.path.exists(path), f"{png} was not written"):
        return None, None
    check(dump["scene"] == scene, f"{png}: scene {dump['scene']!r}, expected {scene!r}")
    check(not dump["transition"], f"{png}: taken during a fade")
    shot = pngread.read(path)
    colours = distinct_colours(shot)
    check(colours >= 500, f"{png}: only {colours} distinct colours: blank?")
    for name in names:
        check_shows(shot, dump, assets, name)
    return dump, shot


# --- the cases -------------------------------------------------------------------------------

def expect_ok(rc, err):
    check(rc == 0, f"exit status {rc}, expected 0; standard error:\n{err}")


def case_menu_dump(binary, outdir, assets):
    rc, out, err = run(binary, outdir, "menu_dump.script", "--headless")
    expect_ok(rc, err)
    check(out == "", f"nothing on standard output without a dump line, got {out[:200]!r}")
    dump = load_dump(outdir, "menu.json")
    if not dump:
        return
    check(dump["time"] == 3, f"time {dump['time']}")
    check(dump["log"][:1] == ["D/main: native library loaded, starting the game"],
          f"the log starts with the start hook's line: {dump['log'][:3]}")
    check(dump["scene"] == "MainScreen", f"scene {dump['scene']!r}")
    check(dump["globals"] == {"whichLevel": 0, "SFX": 0, "Music": 1, "isIphone5": True},
          f"globals {dump['globals']}")
    check(dump["store"].get("AdScaleRatio") == 1, f"store {dump['store']}")
    check(dump["audio"]["music"] == {"file": "Indian Sound.mp3", "volume": 0.8},
          f"music {dump['audio']['music']}")
    check(dump["input"]["enabled"] and len(dump["input"]["listeners"]) == 2 and
          all(x["enabled"] for x in dump["input"]["listeners"]),
          f"the menu listens after 2 s: {dump['input']}")
    check(dump["tree"]["type"] == "Scene" and dump["tree"]["children"][0]["type"] == "MainScreen",
          "tree: a scene holding the MainScreen layer")
    check(find(dump["tree"], "playButton") is not None, "the play button is in the tree")


def case_bad_line(binary, outdir, assets):
    rc, out, err = run(binary, outdir, "bad_line.script", "--headless")
    check(rc == 2, f"exit status {rc}, expected 2")
    lines = err.strip().splitlines()
    script = os.path.join(HERE, "bad_line.script")
    check(lines == [f"{script}:3: cannot parse 'tapp 1 2'"], f"standard error: {err!r}")
    check(not os.path.exists(os.path.join(outdir, "early.json")),
          "nothing runs before a bad line is found")


def case_bad_input(binary, outdir, assets):
    rc, _, err = run(binary, outdir, None, "--headless", "--script", "missing.script")
    check(rc == 2 and err.strip() == "missing.script: cannot read the script",
          f"unreadable script: status {rc}, {err!r}")
    for bad in (["--frobnicate"], ["--window", "big"], ["--seed", "-3"], ["--script"],
                ["--headless", "--offscreen"]):
        rc, _, err = run(binary, outdir, None, *bad)
        check(rc == 2 and "usage: planecare" in err, f"{bad}: status {rc}, {err!r}")


def case_bad_bounds(binary, outdir, assets):
    fresh(outdir)
    for lines, expected in (
            (["wait 1", "wait 10000000"], "2: cannot run 'wait 10000000': a wait lasts at most 3600 s"),
            (["drag 0 0 1 1 0 1000000"], "1: cannot run 'drag 0 0 1 1 0 1000000': "
                                         "a drag has at most 1000 moves"),
            (["tap 1" + "0" * 40 + " 1"], "1: cannot run 'tap 1" + "0" * 40 + " 1': "
                                          "coordinates lie within -10000..10000"),
            (["down 1 2", "down 3 4 10"], "2: cannot run 'down 3 4 10': a finger is 0 to 9"),
            (["drag 1 2 3 4 1 5 x"], "1: cannot parse 'drag 1 2 3 4 1 5 x'")):
        script = write(os.path.join(outdir, "bounds.script"), "\n".join(lines) + "\n")
        rc, _, err = run(binary, outdir, None, "--headless", "--script", script, clean=False,
                         timeout=20)
        check(rc == 2 and err.splitlines() == [f"{script}:{expected}"],
              f"{lines[-1][:40]}: status {rc}, {err[:300]!r}")
    # A line of 20 MB with raw bytes is quoted in 80 characters, control bytes escaped.
    script = write(os.path.join(outdir, "binary.script"),
                   b"wait 1\ntapp \x1b[31m" + b"\x00\xff ab" * (2 << 20) + b"\n")
    rc, _, err = run(binary, outdir, None, "--headless", "--script", script, clean=False,
                     timeout=20)
    lines = err.splitlines()
    check(rc == 2 and len(lines) == 1 and len(lines[0]) < 500 and
          lines[0].startswith(f"{script}:2: cannot parse 'tapp \\x1B[31m\\x00\\xFF ab") and
          lines[0].endswith("...'") and "\x1b" not in err,
          f"a long binary line: status {rc}, {err[:300]!r}")
    rc, _, err = run(binary, outdir, None, "--headless", "--window", "8193x100", clean=False)
    check(rc == 2 and err.startswith("planecare: --window needs WxH from 1x1 to 8192x8192"),
          f"--window 8193x100: status {rc}, {err!r}")
    script = write(os.path.join(outdir, "quit.script"), "quit\n")
    rc, _, err = run(binary, outdir, None, "--headless", "--window", "8192x8192", "--script",
                     script, clean=False)
    check(rc == 0, f"--window 8192x8192: status {rc}, {err!r}")


def case_hostile_store(binary, outdir, assets):
    fresh(outdir)
    script = write(os.path.join(outdir, "quit.script"), "wait 0.1\nquit\n")
    folder = os.path.join(outdir, "folder")
    os.makedirs(os.path.join(folder, "kept"))
    fifo = os.path.join(outdir, "fifo")
    os.mkfifo(fifo)
    null = os.path.join(outdir, "null")
    os.symlink("/dev/null", null)
    for path, kind in ((folder, "a directory"), (fifo, "a FIFO"), (null, "a character device")):
        rc, _, err = run(binary, outdir, None, "--headless", "--store", path, "--script", script,
                         store=False, clean=False, timeout=20)
        check(rc == 2 and err.splitlines() == [f"planecare: --store {path}: {kind}, "
                                               "not a regular file"],
              f"--store {kind}: status {rc}, {err!r}")
    check(os.path.isdir(os.path.join(folder, "kept")) and os.path.islink(null) and
          not any(name.endswith(".corrupt") for name in os.listdir(outdir)),
          f"nothing was moved: {sorted(os.listdir(outdir))}")
    check(os.path.exists("/dev/null") and not os.path.isfile("/dev/null"), "/dev/null is a device")
    # At the default path the game plays without saving, and says so once.
    data = os.path.join(outdir, "data")
    os.makedirs(os.path.join(data, "planecare", "store", "kept"))
    env = dict(os.environ, XDG_DATA_HOME=data)
    rc, _, err = run(binary, outdir, None, "--headless", "--script", script, store=False,
                     clean=False, env=env, timeout=20)
    store_lines = [line for line in err.splitlines() if "/store: " in line]
    check(rc == 0 and len(store_lines) == 1 and "is a directory" in store_lines[0] and
          "playing without saving" in store_lines[0],
          f"a directory at the default path: status {rc}, {store_lines!r}")
    check(os.listdir(os.path.join(data, "planecare")) == ["store"] and
          os.path.isdir(os.path.join(data, "planecare", "store", "kept")),
          "the directory at the default path is left as it was")


# A file-size limit (ulimit -f) below the store's size: the launch's save fails with one line, the
# old store stays as it was and no temporary file is left; the game is not killed (SIGXFSZ).
def case_file_size_limit(binary, outdir, assets):
    fresh(outdir)
    script = write(os.path.join(outdir, "quit.script"), "wait 0.5\nquit\n")
    store = os.path.join(outdir, "store")
    old = "planecare-store 1\nfloat AdScaleRatio 0.5\nbool VideoLock_1 true\n"
    write(store, old)
    limit = len(old) // 2
    done = subprocess.run(
        [binary, "--headless", "--seed", "1", "--store", store, "--script", script], cwd=outdir,
        capture_output=True, text=True, timeout=hang_limit(60),
        env=dict(os.environ, SDL_AUDIODRIVER="dummy"),
        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
    store_lines = [line for line in done.stderr.splitlines() if "/store: " in line]
    check(done.returncode == 0, f"status {done.returncode} under ulimit -f: {done.stderr[-500:]}")
    check(len(store_lines) == 1 and "File too large" in store_lines[0],
          f"the failed save is one line: {store_lines!r}")
    with open(store) as f:
        check(f.read() == old, "the old store is kept")
    check(sorted(os.listdir(outdir)) == ["quit.script", "store", "store.lock"],
          f"left beside the store: {sorted(os.listdir(outdir))}")


# dump and shot to a FIFO with no reader (or to a device) write nothing and never wait: one line
# each, and the run goes on to its end.
def case_fifo_outputs(binary, outdir, assets):
    fresh(outdir)
    targets = {"dump.fifo": "dump", "shot.fifo.png": "shot", "null": "dump"}
    os.mkfifo(os.path.join(outdir, "dump.fifo"))
    os.mkfifo(os.path.join(outdir, "shot.fifo.png"))
    os.symlink("/dev/null", os.path.join(outdir, "null"))
    script = write(os.path.join(outdir, "outputs.script"), "wait 0.5\n" + "".join(
        f"{kind} {name}\n" for name, kind in targets.items()) + "dump after.json\n")
    try:
        rc, _, err = run(binary, outdir, None, "--offscreen", "--script", script, clean=False,
                         timeout=30)
    except subprocess.TimeoutExpired:
        check(False, "the run waits on a FIFO")
        return
    expect_ok(rc, err)
    for name in targets:
        said = [line for line in err.splitlines() if name in line]
        check(len(said) == 1 and "not a regular file" in said[0], f"{name}: {said!r}")
    check(os.path.exists(os.path.join(outdir, "after.json")), "the run went on after them")
    check(all(stat.S_ISFIFO(os.stat(os.path.join(outdir, n)).st_mode)
              for n in ("dump.fifo", "shot.fifo.png")), "the FIFOs are left as they were")


# Faults that libraries also report on standard error in their own words (ALSA without a sound
# card, libwayland without XDG_RUNTIME_DIR): every line there is the game's, one for the fault.
OWN_LINE = re.compile(r"^[VDIWE]/[\w-]+: ")


def case_library_lines(binary, outdir, assets):
    fresh(outdir)
    script = write(os.path.join(outdir, "quit.script"), "wait 0.5\nquit\n")
    base = {k: v for k, v in os.environ.items() if k not in (
        "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "AUDIODEV", "SDL_VIDEODRIVER")}
    # A sanitizer build lists the suppressions it used (libdbus's, tests/desktop/lsan.supp).
    if "LSAN_OPTIONS" in base:
        base["LSAN_OPTIONS"] += ":print_suppressions=0"
    runs = (
        ("no sound card", {"SDL_VIDEODRIVER": "offscreen", "SDL_AUDIODRIVER": "alsa",
                           "AUDIODEV": "hw:97"}, 0, "/audio: no sound device"),
        ("a display that does not answer", {"DISPLAY": ":97", "SDL_AUDIODRIVER": "dummy"}, 1,
         "/desktop: no display"),
    )
    for name, env, status, fault in runs:
        done = subprocess.run([binary, "--store", os.path.join(outdir, "store"), "--script",
                               script], cwd=outdir, env=dict(base, **env), capture_output=True,
                              text=True, timeout=hang_limit(60), errors="replace")
        lines = done.stderr.splitlines()
        check(done.returncode == status, f"{name}: status {done.returncode}: {done.stderr!r}")
        check(all(OWN_LINE.match(line) for line in lines),
              f"{name}: lines that are not the game's: {[l for l in lines if not OWN_LINE.match(l)]}")
        check(len([line for line in lines if fault in line]) == 1, f"{name}: {lines!r}")


# Asset folders at their limits, made here from the game's own: every picture 4096 x 4096, every
# sound a 10-minute recording. The game stays within MEMORY_MB: pictures past the pictures'
# memory budget are made smaller (one line each), effects play their first 10 s (one line each);
# the autoplay, whose taps lead nowhere new among pictures that size, ends instead of going round
# the menus for ever. A sanitizer build's own memory is not the game's: there the bound is not
# held (PLANECARE_SANITIZED).
MEMORY_MB = 200


def png_of_side(side):
    row = b"\0" + bytes([200, 120, 40, 255]) * side
    pack = zlib.compressobj(9)
    data = b"".join(pack.compress(row) for _ in range(side)) + pack.flush()

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def assets_with(assets, folder, suffix, content):
    shutil.copytree(assets, folder)
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(suffix):
                write(os.path.join(root, name), content)
    return folder


def peak_run(args, cwd, env, timeout):
    """Runs args; returns (status, standard error, peak resident MB)."""
    with open(os.path.join(cwd, "stderr.txt"), "w+") as err:
        game = subprocess.Popen(args, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.time() + hang_limit(timeout)
        while True:
            pid, status, usage = os.wait4(game.pid, os.WNOHANG)
            if pid:
                break
            if time.time() > deadline:
                game.kill()
                pid, status, usage = os.wait4(game.pid, 0)
                status = -1
                break
            time.sleep(0.05)
        err.seek(0)
        return (os.waitstatus_to_exitcode(status) if status != -1 else None, err.read(),
                usage.ru_maxrss // 1024)


def check_memory(what, peak):
    if os.environ.get("PLANECARE_SANITIZED"):
        return
    check(peak < MEMORY_MB, f"{what}: {peak} MB at the peak, the bound is {MEMORY_MB} MB")


def once_each(what, err, mark):
    said = [line for line in err.splitlines() if mark in line]
    named = [line.split(" ")[2] for line in said]
    check(len(named) == len(set(named)), f"{what}: a file named twice in {said!r}")
    return said


def case_hostile_assets(binary, outdir, assets):
    fresh(outdir)
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="offscreen")
    big = assets_with(assets, os.path.join(outdir, "big_pictures"), ".png", png_of_side(4096))
    tour = os.path.join(HERE, "hostile_tour.script")
    store = os.path.join(outdir, "store")

    status, err, peak = peak_run([binary, "--headless", "--autoplay", "--seed", "1", "--assets",
                                  big, "--store", store + ".autoplay"], outdir, env, 120)
    check(status == 1 and len([l for l in err.splitlines() if "made no progress" in l]) == 1,
          f"the autoplay among big pictures: status {status}, {err[-500:]!r}")

    # A smaller window than the default draws faster; its pictures still pass the budget.
    status, err, peak = peak_run([binary, "--offscreen", "--window", "640x360", "--seed", "1",
                                  "--assets", big, "--store", store, "--script", tour], outdir,
                                 env, 180)
    check(status == 0, f"the tour among big pictures: status {status}, {err[-500:]!r}")
    smaller = once_each("big pictures", err, "the pictures' memory budget")
    check(smaller, "no picture was made smaller")
    check_memory("big pictures", peak)
    print(f"big pictures: {peak} MB at the peak, {len(smaller)} made smaller")

    long = os.path.join(outdir, "long.mp3")
    made = subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-C", "8", long, "synth", "600",
                           "sine", "440", "vol", "0.1"], capture_output=True, text=True)
    if not check(made.returncode == 0, f"sox cannot make a long sound: {made.stderr}"):
        return
    with open(long, "rb") as f:
        sounds = assets_with(assets, os.path.join(outdir, "long_sounds"), ".mp3", f.read())
    status, err, peak = peak_run([binary, "--seed", "1", "--assets", sounds, "--store",
                                  store + ".sounds", "--script", tour], outdir, env, 120)
    check(status == 0, f"the tour among long sounds: status {status}, {err[-500:]!r}")
    cut = once_each("long sounds", err, "playing only its first")
    check(cut, "no sound was cut")
    check_memory("long sounds", peak)
    print(f"long sounds: {peak} MB at the peak, {len(cut)} cut")


def case_play(binary, outdir, assets):
    rc, _, err = run(binary, outdir, "play.script", "--headless")
    expect_ok(rc, err)
    dump = load_dump(outdir, "level_select.json")
    if dump:
        check(dump["scene"] == "LevelScreen", f"after play: scene {dump['scene']!r}")
        check(dump["globals"]["whichLevel"] == 0, "level select opens on no level")
        check(any(e["file"] == "sparkle.mp3" for e in dump["audio"]["effects"]),
              "the play button sparkled")


def case_shot_menu(binary, outdir, assets):
    rc, _, err = run(binary, outdir, "shot_menu.script", "--offscreen")
    expect_ok(rc, err)
    _, shot = check_shot(outdir, assets, "menu.png", "menu.json", "MainScreen",
                         ["background", "title", "playButton", "plane"])
    # The same pictures from the same folder named from the working directory.
    relative = os.path.join(outdir, "relative")
    os.makedirs(relative)
    rc, _, err = run(binary, relative, "shot_menu.script", "--offscreen", "--assets",
                     os.path.relpath(os.path.realpath(assets), relative), clean=False)
    expect_ok(rc, err)
    check("cannot" not in err, f"a picture was missing with a relative folder:\n{err[:400]}")
    again = pngread.read(os.path.join(relative, "menu.png"))
    check(shot is not None and again.rgba == shot.rgba,
          "the menu drawn from a relative assets folder differs")


def case_shot_level_select(binary, outdir, assets):
    rc, _, err = run(binary, outdir, "shot_level_select.script", "--offscreen")
    expect_ok(rc, err)
    dump, shot = check_shot(outdir, assets, "level_select.png", "level_select.json",
                            "LevelScreen", ["background", "locks[1]", "pageNextButton", "homeButton"])
    if dump:
        thumbnail = find(dump["tree"], "thumbnails[1]")
        check(thumbnail and thumbnail["scale"] == [1, 1], "level 2's picture is the one shown")
        check(not dump["store"].get("VideoLock_1"), "level 2 is still locked")
        cx, cy = view_centre(dump, shot, "locks[1]")
        check(abs(cx - shot.width / 2) < shot.width * 0.05 and
              abs(cy - shot.height / 2) < shot.height * 0.05,
              f"the lock badge sits in the middle, not at ({cx:.0f}, {cy:.0f})")


def case_shot_level_frame(binary, outdir, assets):
    rc, _, err = run(binary, outdir, "shot_level_frame.script", "--offscreen")
    expect_ok(rc, err)
    dump, shot = check_shot(outdir, assets, "level_frame.png", "level_frame.json",
                            "InteriorCleaning", ["background", "menuButton"])
    if dump:
        check(dump["globals"]["whichLevel"] == 1, "level 1 records its number")
        cx, cy = view_centre(dump, shot, "menuButton")
        check(cx < shot.width * 0.25 and cy < shot.height * 0.25,
              f"the menu button sits top left, not at ({cx:.0f}, {cy:.0f})")


def case_shot_menu_upright(binary, outdir, assets):
    """A window taller than wide shows the landscape design between black bars, the menu's
    pictures where the fit puts them."""
    rc, _, err = run(binary, outdir, "shot_menu.script", "--offscreen", "--window", "720x1280")
    expect_ok(rc, err)
    dump, shot = check_shot(outdir, assets, "menu.png", "menu.json", "MainScreen",
                            ["background", "title", "playButton", "plane"])
    if not dump:
        return
    check(dump["design"] == [1024, 768], f"design {dump['design']}")
    check((shot.width, shot.height) == (720, 1280), f"shot {shot.width} x {shot.height}")
    for y in (0, 200, 430, 850, 1100, 1279):
        check(all(shot.pixel(x, y)[:3] == (0, 0, 0) for x in range(0, 720, 8)),
              f"row {y} is a black bar")
    check(distinct_colours(shot) >= 500, "the picture shows between the bars")


LEVELS = ["InteriorCleaning", "Kitchen", "HiddenEx", "Eating", "Driver", "Exterior"]


def case_autoplay(binary, outdir, assets):
    """The whole game played by the autoplay, headless: every level to its end in order, checked
    from the dumps it writes at each level's end, then back to the main menu and the summary."""
    rc, _, err = run(binary, outdir, None, "--headless", "--autoplay", "--shots", "shots")
    expect_ok(rc, err)
    shots = os.path.join(outdir, "shots")
    ends = sorted(f for f in os.listdir(shots) if f.endswith("-end.json")) if os.path.isdir(shots) else []
    played = []
    for name in ends:
        with open(os.path.join(shots, name)) as f:
            dump = json.load(f)
        level = dump["scene"]
        played.append(level)
        next_button = find(dump["tree"], "nextButton")
        menu_button = find(dump["tree"], "menuButton")
        if level == "Exterior":
            check(next_button["scale"] == [0, 0] and menu_button["actions"] > 0,
                  f"{name}: the last level ends with the menu button pulsing")
        else:
            check(next_button["scale"][0] > 0, f"{name}: the next button shows")
    check(played == LEVELS, f"levels played to their end, in order: {played}")
    summary = [l for l in err.splitlines() if "autoplay: finished: " in l]
    check(len(summary) == 1 and all(level in summary[0] for level in LEVELS),
          f"one summary line naming every level: {summary}")


def case_autoplay_upright(binary, outdir, assets):
    """In a window taller than wide the whole game is landscape and plays to its end; the
    autoplay fails the run at any touch outside the picture."""
    rc, _, err = run(binary, outdir, None, "--headless", "--window", "720x1280", "--autoplay",
                     "--shots", "shots")
    expect_ok(rc, err)
    check("outside the picture" not in err, "every touch inside the picture")
    shots = os.path.join(outdir, "shots")
    dumps = sorted(f for f in os.listdir(shots) if f.endswith(".json")) if os.path.isdir(shots) else []
    played = []
    for name in dumps:
        with open(os.path.join(shots, name)) as f:
            dump = json.load(f)
        check(dump["design"] == [1024, 768], f"{name}: design {dump['design']}")
        if name.endswith("-end.json"):
            played.append(dump["scene"])
    check(played == LEVELS, f"levels played to their end, in order: {played}")


def case_autoplay_from(binary, outdir, assets):
    """--autoplay 4 starts at level 4 through level select (three pages on, a locked level) and
    plays from there to the end."""
    rc, _, err = run(binary, outdir, None, "--headless", "--autoplay", "4")
    expect_ok(rc, err)
    playing = [l.split("playing ")[1] for l in err.splitlines() if "autoplay: playing " in l]
    check(playing == LEVELS[3:], f"the levels played: {playing}")


# Runs that must repeat exactly: with the same seed every file a run writes (dumps, shots, the
# store) and its standard output are byte for byte the same, and another seed changes them. One
# row a run: (name, options, exit statuses that count as a finished run).
DETERMINISM_RUNS = [
    ("menus", ["--headless", "--script", os.path.join(HERE, "determinism.script")], (0,)),
    ("menus drawn", ["--offscreen", "--window", "320x240",
                     "--script", os.path.join(HERE, "determinism.script")], (0,)),
    # The whole game as the autoplay plays it, with the dumps of every level's moments.
    ("autoplay", ["--headless", "--autoplay", "--shots", "shots"], (0,)),
]
DETERMINISM_SEEDS = ("1", "1", "2")


def seeded_run(binary, outdir, options, statuses, seed):
    """The files a run writes under its own folder and its standard output, by name."""
    if os.path.isdir(outdir):
        shutil.rmtree(outdir)
    os.makedirs(outdir)
    # The same relative store path in every run, so that no log line names its folder.
    args = [binary, *options, "--store", "store", "--seed", seed]
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    done = subprocess.run(args, cwd=outdir, capture_output=True, timeout=hang_limit(300), env=env)
    err = done.stderr.decode(errors="replace")
    check("E/assert: " not in err, f"a coding error was reported:\n{err}")
    if not check(done.returncode in statuses,
                 f"{' '.join(args)}: exit status {done.returncode}; standard error ends:\n"
                 f"{err[-2000:]}"):
        return None
    out = {"standard output": done.stdout}
    for folder, _, files in os.walk(outdir):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, outdir)] = f.read()
    return out


def case_determinism(binary, outdir, assets):
    for name, options, statuses in DETERMINISM_RUNS:
        runs = [seeded_run(binary, os.path.join(outdir, f"{name.replace(' ', '_')}.{i}"), options,
                           statuses, seed) for i, seed in enumerate(DETERMINISM_SEEDS)]
        if None in runs:
            continue
        first, again, other = runs
        check(len(first) > 2, f"{name}: the run wrote nothing to compare")
        check(first.keys() == again.keys(), f"{name}: files {sorted(first)} then {sorted(again)}")
        for file in first:
            check(first[file] == again.get(file), f"{name}: {file} differs with the same seed")
        check(first != other, f"{name}: seed {DETERMINISM_SEEDS[2]} gives the same files as "
                              f"seed {DETERMINISM_SEEDS[0]}")


# Two games on one store: game A unlocks level 2, game B levels 4 and 6; every unlock must be in
# the store when both have ended. Headless pairs start 0 to 50 ms apart (HEADLESS_TRIALS of them,
# the offsets drawn from a fixed seed); in the windowed pair A plays in real time and B, started
# 1.5 s after it, has saved its unlocks long before A saves its own.
TWO_GAMES_HEADLESS_TRIALS = 100
UNLOCKS = {"unlock_level2.script": ["VideoLock_1"],
           "unlock_levels4_6.script": ["VideoLock_2", "VideoLock_3"]}


def unlocks_lost(store):
    try:
        with open(store) as f:
            text = f.read()
    except OSError:
        text = ""
    return [key for keys in UNLOCKS.values() for key in keys if f"bool {key} true\n" not in text]


def two_games(binary, folder, modes, delay):
    fresh(folder)
    store = os.path.join(folder, "store")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="offscreen")
    games = []
    for (script, mode), wait in zip(zip(UNLOCKS, modes), (0, delay)):
        time.sleep(wait)
        games.append(subprocess.Popen(
            [binary, *mode, "--seed", "1", "--store", store, "--script",
             os.path.join(HERE, script)], cwd=folder, env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE))
    for game in games:
        _, err = game.communicate(timeout=hang_limit(120))
        check(game.returncode == 0, f"a game ended with {game.returncode}: {err.decode()[-500:]}")
    return unlocks_lost(store)


def case_two_games(binary, outdir, assets):
    draw = random.Random(1)
    lost = 0
    for trial in range(TWO_GAMES_HEADLESS_TRIALS):
        missing = two_games(binary, os.path.join(outdir, "headless"),
                            (["--headless"], ["--headless"]), draw.uniform(0, 0.05))
        lost += len(missing)
        check(not missing, f"headless trial {trial}: {missing} lost")
    missing = two_games(binary, os.path.join(outdir, "window"), ([], ["--headless"]), 1.5)
    check(not missing, f"the windowed game erased {missing}")
    print(f"two games on one store: {TWO_GAMES_HEADLESS_TRIALS} headless trials and 1 windowed, "
          f"{lost + len(missing)} unlocks lost")


CASES = {
    "autoplay": case_autoplay,
    "two_games": case_two_games,
    "file_size_limit": case_file_size_limit,
    "fifo_outputs": case_fifo_outputs,
    "library_lines": case_library_lines,
    "hostile_assets": case_hostile_assets,
    "autoplay_from": case_autoplay_from,
    "autoplay_upright": case_autoplay_upright,
    "shot_menu_upright": case_shot_menu_upright,
    "menu_dump": case_menu_dump,
    "bad_line": case_bad_line,
    "bad_input": case_bad_input,
    "bad_bounds": case_bad_bounds,
    "hostile_store": case_hostile_store,
    "play": case_play,
    "shot_menu": case_shot_menu,
    "shot_level_select": case_shot_level_select,
    "shot_level_frame": case_shot_level_frame,
    "determinism": case_determinism,
}


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in CASES:
        print(f"usage: e2e.py BINARY {'|'.join(CASES)} OUTDIR", file=sys.stderr)
        return 2
    binary, case, outdir = sys.argv[1], sys.argv[2], sys.argv[3]
    assets = os.path.join(os.path.dirname(os.path.abspath(binary)), "assets")
    CASES[case](os.path.abspath(binary), os.path.abspath(outdir), assets)
    for failure in failures:
        print(f"{case}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
