#!/usr/bin/env bash
# sound_stats.sh DIR: one line per sound in DIR (mp3, wav) with its length, peak and loudness, to
# check by numbers that sounds are as short and soft as intended: peaks near -3 dBFS or lower,
# never 0 dBFS (clipping). It does not judge the sounds, it only measures them. Needs sox, soxi.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: sound_stats.sh DIR" >&2; exit 2; }
shopt -s nullglob
printf '%-22s %8s %10s %10s\n' "sound" "seconds" "peak dBFS" "RMS dBFS"
for f in "$1"/*.mp3 "$1"/*.wav; do
    seconds=$(soxi -D "$f")
    sox "$f" -n stats 2>&1 | awk -v name="$(basename "$f")" -v s="$seconds" '
        /^Pk lev dB/ { pk = $4 } /^RMS lev dB/ { rms = $4 }
        END { printf "%-22s %8.3f %10s %10s\n", name, s, pk, rms }'
done
