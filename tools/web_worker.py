#!/usr/bin/env python3
"""web_worker.py DIR: writes DIR/sw.js, the browser version's service worker, from its template
(platform/web/sw.js): the files of the game in DIR (index.html and everything the page loads:
.js, .wasm, .data, the manifest and the icons) and a cache named after the build's content hash,
planecare-<first 16 hex digits of the SHA-256 of the files' names and contents>, so that a new
build gets a cache of its own. Run by the browser build after linking, and by the browser tests
to make a new build of an old one."""

import hashlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, "..", "platform", "web", "sw.js")
KINDS = (".html", ".js", ".wasm", ".data", ".webmanifest", ".png", ".svg")


def game_files(folder):
    names = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name != "sw.js" and name.endswith(KINDS) and os.path.isfile(path):
            names.append(name)
    return names


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: web_worker.py DIR")
    folder = sys.argv[1]
    names = game_files(folder)
    if "index.html" not in names:
        sys.exit(f"web_worker.py: no index.html in {folder}")
    digest = hashlib.sha256()
    for name in names:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(folder, name), "rb") as f:
            digest.update(f.read())
    with open(TEMPLATE, encoding="utf-8") as f:
        text = f.read()
    # The page is asked for as the folder ("./") as well as by its name.
    files = ["./"] + names
    text = text.replace("'@CACHE@'", json.dumps("planecare-" + digest.hexdigest()[:16]))
    text = text.replace("@FILES@", json.dumps(files))
    out = os.path.join(folder, "sw.js")
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
