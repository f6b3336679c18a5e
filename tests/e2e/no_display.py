#!/usr/bin/env python3
"""The windowed program without a display: it exits 1 at once with one line on standard error
that names --offscreen and --headless, and never runs unseen on SDL's offscreen or dummy video
driver. Checked with no display at all and with a display that does not answer.

    no_display.py BINARY"""

import os
import subprocess
import sys
import tempfile


def main():
    binary = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        base.update(HOME=home, XDG_DATA_HOME=home, SDL_AUDIODRIVER="dummy")
        for name, extra in (("no display", {}), ("a display that does not answer",
                                                 {"DISPLAY": ":97"})):
            try:
                done = subprocess.run([binary], env=dict(base, **extra), capture_output=True,
                                      text=True, timeout=20)
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: still running after 20 s")
                continue
            ours = [l for l in done.stderr.splitlines() if "--offscreen" in l]
            if done.returncode != 1:
                failures.append(f"{name}: exit status {done.returncode}, expected 1")
            if len(ours) != 1 or "--headless" not in ours[0] or "display" not in ours[0]:
                failures.append(f"{name}: no single line naming the display, --offscreen and "
                                f"--headless: {done.stderr!r}")
            if not extra and done.stderr.strip().splitlines() != ours:
                failures.append(f"{name}: more than that one line: {done.stderr!r}")
            if "window" in done.stderr and "renderer" in done.stderr:
                failures.append(f"{name}: a window was opened: {done.stderr!r}")
    for f in failures:
        print(f"no_display: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
