#!/usr/bin/env python3
"""asset_figures.py: the figures of the assets' size and look, side by side with an earlier build.

    tools/asset_figures.py [--web DIR] [--baseline-web DIR]
                           [--shots DIR | --binary PROGRAM] [--baseline-shots DIR]

- Download: what a browser fetches of the page in DIR (default build/web), gzipped as a static
  server sends it (gzip -6, as tools/serve_web.py does): the page, its script, the program, the
  data files, the manifest, the icons and the worker; with --baseline-web the same of another
  build beside it.
- Shots: each level's offscreen shots (./run.sh shots: the autoplay, seed 1, from a first
  launch), taken with --binary PROGRAM (default build/planecare) into a scratch folder or read
  from --shots DIR, against the shots of the same names in --baseline-shots DIR: the mean
  difference per channel (R, G and B, 0 to 255) of each, by ImageMagick's compare.
Exits 1 when the download passes 2.5 MB or a shot differs by more than 2 on average, else 0.
Not a test: a figure to look at after changing the asset build. Needs python3, gzip (the
module) and, for the shots, ImageMagick."""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PAGE_KINDS = (".html", ".js", ".wasm", ".data", ".webmanifest", ".png", ".svg")
MAX_DOWNLOAD_MB = 2.5
MAX_MEAN_DIFFERENCE = 2.0


def download(folder):
    """{file: gzipped bytes} of what the page in `folder` loads."""
    sizes = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(PAGE_KINDS) and os.path.isfile(path):
            with open(path, "rb") as f:
                sizes[name] = len(gzip.compress(f.read(), compresslevel=6))
    return sizes


def make_shots(binary, folder):
    store = tempfile.mkdtemp(prefix="planecare-figures-store-")
    try:
        done = subprocess.run([binary, "--offscreen", "--autoplay", "--seed", "1", "--store",
                               os.path.join(store, "store"), "--shots", folder],
                              capture_output=True, text=True,
                              env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        if done.returncode != 0:
            sys.exit(f"asset_figures: {binary} --autoplay ended with {done.returncode}:\n"
                     f"{done.stderr[-2000:]}")
    finally:
        shutil.rmtree(store, ignore_errors=True)


def mean_difference(a, b):
    """The mean difference per channel (0..255) of two pictures of one size, alpha left out."""
    done = subprocess.run(["compare", "-alpha", "off", "-metric", "MAE", a, b, "null:"],
                          capture_output=True, text=True)
    found = re.search(r"\(([0-9.eE+-]+)\)", done.stderr)
    if done.returncode > 1 or not found:
        sys.exit(f"asset_figures: cannot compare {a} and {b}: {done.stderr.strip()}")
    return float(found.group(1)) * 255


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--web", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--baseline-web")
    parser.add_argument("--shots")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "planecare"))
    parser.add_argument("--baseline-shots")
    args = parser.parse_args()
    ok = True

    builds = [("this build", args.web)] + ([("baseline", args.baseline_web)]
                                           if args.baseline_web else [])
    sized = [(label, download(folder)) for label, folder in builds]
    names = sorted({n for _, sizes in sized for n in sizes})
    print("download, gzipped (kB):")
    print(f"  {'file':<24}" + "".join(f"{label:>14}" for label, _ in sized))
    for name in names:
        print(f"  {name:<24}" + "".join(
            f"{sizes[name] / 1000:>14.1f}" if name in sizes else f"{'-':>14}"
            for _, sizes in sized))
    totals = [sum(sizes.values()) / 1e6 for _, sizes in sized]
    print(f"  {'total (MB)':<24}" + "".join(f"{t:>14.2f}" for t in totals))
    if totals[0] > MAX_DOWNLOAD_MB:
        print(f"  more than {MAX_DOWNLOAD_MB} MB")
        ok = False

    if args.baseline_shots:
        scratch = None
        shots = args.shots
        if not shots:
            scratch = tempfile.mkdtemp(prefix="planecare-figures-shots-")
            shots = scratch
            make_shots(args.binary, shots)
        try:
            pairs = sorted(n for n in os.listdir(shots) if n.endswith(".png") and
                           os.path.isfile(os.path.join(args.baseline_shots, n)))
            if not pairs:
                sys.exit("asset_figures: no shots of the same names to compare")
            print(f"shots against {args.baseline_shots}: mean difference per channel (0-255)")
            worst = 0.0
            total = 0.0
            for name in pairs:
                d = mean_difference(os.path.join(shots, name),
                                    os.path.join(args.baseline_shots, name))
                worst = max(worst, d)
                total += d
                print(f"  {name:<52}{d:>8.2f}")
            print(f"  {len(pairs)} shots: mean {total / len(pairs):.2f}, largest {worst:.2f}")
            if worst > MAX_MEAN_DIFFERENCE:
                print(f"  a shot differs by more than {MAX_MEAN_DIFFERENCE}")
                ok = False
        finally:
            if scratch:
                shutil.rmtree(scratch, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
