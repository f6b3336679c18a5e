#!/usr/bin/env python3
"""web_pack.py ASSETS STAGE PAGE_LIST MENUS_LIST MENUS_PACK LEVELS_PACK: splits the built assets
(ASSETS, a desktop build's build/assets) for the browser version, which starts with the first
screen's pictures and sounds and fetches the rest after.
- The names in PAGE_LIST (the main menu's) are copied into the folder STAGE, which the page
  preloads; STAGE keeps nothing else.
- The names in MENUS_LIST (level select's, with its loading curtain) go into the file MENUS_PACK,
  fetched first once the game has started.
- Every other file of ASSETS (but its .assets/ and icons/ folders: the levels' pictures, sounds and
  particle files, and the music) goes into LEVELS_PACK, fetched next.
A pack is a little-endian 32-bit length, a JSON list of [name, bytes] of that length, then the
files' bytes in that order. A list line is a name or a '#' comment. A name that ASSETS lacks, or
that both lists hold, fails the build."""

import json
import os
import shutil
import struct
import sys

SKIPPED = {".assets", "icons"}


def names_in(listing, assets):
    with open(listing, encoding="utf-8") as f:
        names = [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]
    missing = [n for n in names if not os.path.isfile(os.path.join(assets, n))]
    if missing:
        sys.exit(f"web_pack.py: {listing} names what {assets} lacks: {', '.join(missing)}")
    return names


def write_pack(assets, names, pack):
    index = [[n, os.path.getsize(os.path.join(assets, n))] for n in names]
    header = json.dumps(index).encode()
    with open(pack + ".tmp", "wb") as out:
        out.write(struct.pack("<I", len(header)))
        out.write(header)
        for name in names:
            with open(os.path.join(assets, name), "rb") as f:
                out.write(f.read())
    os.replace(pack + ".tmp", pack)


def main():
    if len(sys.argv) != 7:
        sys.exit("usage: web_pack.py ASSETS STAGE PAGE_LIST MENUS_LIST MENUS_PACK LEVELS_PACK")
    assets, stage, page_list, menus_list, menus_pack, levels_pack = sys.argv[1:]
    page = names_in(page_list, assets)
    menus = names_in(menus_list, assets)
    both = sorted(set(page) & set(menus))
    if both:
        sys.exit(f"web_pack.py: in both {page_list} and {menus_list}: {', '.join(both)}")

    os.makedirs(stage, exist_ok=True)
    for name in os.listdir(stage):
        if name not in page:
            path = os.path.join(stage, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    for name in page:
        shutil.copy2(os.path.join(assets, name), os.path.join(stage, name))

    write_pack(assets, menus, menus_pack)
    taken = set(page) | set(menus)
    rest = sorted(n for n in os.listdir(assets) if n not in taken and n not in SKIPPED and
                  os.path.isfile(os.path.join(assets, n)))
    write_pack(assets, rest, levels_pack)


if __name__ == "__main__":
    main()
