#!/usr/bin/env bash
# contact_sheet.sh DIR OUT.png: every picture in DIR (*.png) on one page, each shrunk to fit its
# tile (never enlarged) on a light grey ground so white and transparent parts show, with its file
# name and real size (width x height) under it, to review the set at a glance. It does not build
# the pictures (tools/build_assets.sh does). Needs ImageMagick's montage.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: contact_sheet.sh DIR OUT.png" >&2; exit 2; }
dir=${1%/}
out=$2
shopt -s nullglob
pictures=("$dir"/*.png)
[ ${#pictures[@]} -gt 0 ] || { echo "contact_sheet: no pictures in '$dir'" >&2; exit 1; }
columns=$(awk -v n=${#pictures[@]} 'BEGIN { c = int(sqrt(n * 1.5)); if (c * c < n * 1.5) c++; if (c < 1) c = 1; print c }')
mkdir -p "$(dirname "$out")"
montage -label '%f\n%wx%h' "${pictures[@]}" \
    -tile "${columns}x" -geometry '200x200>+10+10' \
    -background '#d9d9d9' -fill '#1b2a4a' -font DejaVu-Sans -pointsize 13 \
    "$out"
