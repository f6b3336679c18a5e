#!/usr/bin/env bash
# web_sources.sh DEST: the C libraries the browser build compiles itself (zlib, libpng, pugixml),
# as Debian's source packages, unpacked in DEST (DEST/zlib-*, DEST/libpng1.6-*, DEST/pugixml-*). The browser cannot use
# the machine's compiled libraries, and emscripten's own copies would be downloaded, so `apt-get
# source` fetches them with a source list made here from the machine's own Debian archive list
# (its "deb" entries as "deb-src", the security archive left out as it keeps no older sources), in
# a package state of DEST's own: the machine's apt set-up is not changed. Does nothing when DEST
# already holds all three. Needs apt-get and dpkg-source (dpkg-dev).
set -euo pipefail

dest=${1:?usage: web_sources.sh DEST}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
have() { compgen -G "$dest/$1-*/$2" >/dev/null; }
all() { have zlib zlib.h && have libpng1.6 png.h && have pugixml src/pugixml.cpp; }
if all; then
    exit 0
fi

apt="$dest/apt"
rm -rf "$apt"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
# deb822 lists (.sources) and one-line lists alike.
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /Types:[^\n]*deb/ && !/security/' "$f" |
        sed 's/^Types:.*/Types: deb-src/' >>"$apt/parts/debian-src.sources"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb\s' "$f" | grep -v security | sed 's/^deb\s/deb-src /' >>"$apt/parts/debian-src.list" || true
done
options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
echo "web_sources: fetching the sources of zlib, libpng and pugixml"
apt-get "${options[@]}" -qq update
cd "$dest"
apt-get "${options[@]}" -qq source zlib libpng1.6 pugixml >/dev/null
rm -f ./*.dsc ./*.tar.* ./*.diff.gz
all
