#!/usr/bin/env bash
# music.sh OUT.wav: the menu and background music, a calm lullaby in D major pentatonic (3/4, 16
# bars, 28.8 s) over a soft drone that swells with each four-bar phrase. It is made to loop: every
# note has died away and the drone is at rest at the end, exactly where the tune starts from
# silence again, so the join has no click even where a decoder adds a few silent frames.
# Called by tools/build_assets.sh through the recipe line `Indian Sound.mp3 | @music.sh`; it does
# not encode (the build does). Needs bash, sox, awk.
set -euo pipefail

out=$1
readonly kBeat=0.6   # seconds a beat
readonly kBeats=48   # 16 bars of 3
readonly kRate=44100
# calc EXPR: arithmetic on seconds, four decimals.
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
length=$(calc "$kBeat * $kBeats")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=()
pids=()
count=0

# note START_BEAT PITCH BEATS LEVEL VOICE: one note, already placed at its start time.
note() {
    local start=$1 pitch=$2 beats=$3 level=$4 voice=$5 at len decay file
    at=$(calc "$start * $kBeat")
    # A note rings a little past its written length, but never past the end of the loop.
    len=$(calc "($beats * $kBeat + 0.9 < $length - $at) ? $beats * $kBeat + 0.9 : $length - $at")
    # It dies away exponentially (`fade l` falls 100 dB over `decay`), 50 dB down when it is cut,
    # and the last 50 ms taper to zero so the cut makes no click.
    decay=$(calc "2 * $len")
    count=$((count + 1))
    file="$work/$count.wav"
    case "$voice" in
    bell) # a music-box tone: a sine with a little plucked string for the attack
        sox -R -r $kRate -n -c 1 "$file" synth "$decay" sine "$pitch" pluck "$pitch" \
            remix 1v0.6,2v0.4 lowpass 3500 fade l 0.005 "$decay" "$decay" trim 0 "$len" \
            fade t 0 "$len" 0.05 vol "$level" pad "$at" &
        ;;
    harp) # a low plucked note on each bar
        sox -R -r $kRate -n -c 1 "$file" synth "$decay" pluck "$pitch" \
            lowpass 1800 fade l 0.005 "$decay" "$decay" trim 0 "$len" \
            fade t 0 "$len" 0.05 vol "$level" pad "$at" &
        ;;
    esac
    pids+=($!)
    parts+=("$file")
}

# drone START_BEAT LOW HIGH: a four-bar (12 beat) swell of two soft tones.
drone() {
    local at len file
    at=$(calc "$1 * $kBeat")
    len=$(calc "12 * $kBeat")
    count=$((count + 1))
    file="$work/$count.wav"
    sox -R -r $kRate -n -c 1 "$file" synth "$len" triangle "$2" sine "$3" remix 1v0.5,2v0.5 \
        lowpass 700 fade h 2.6 "$len" 2.6 vol 0.35 pad "$at" &
    pids+=($!)
    parts+=("$file")
}

# The melody: start beat, pitch, beats.
melody=(
    0 F#5 2   2 A5 1    3 B5 2    5 A5 1    6 F#5 1   7 E5 1    8 D5 1    9 E5 3
    12 F#5 2  14 A5 1   15 B5 2   17 D6 1   18 B5 1   19 A5 1   20 F#5 1  21 A5 3
    24 B5 2   26 D6 1   27 E6 2   29 D6 1   30 B5 1   31 A5 1   32 B5 1   33 F#5 3
    36 E5 1   37 F#5 1  38 A5 1   39 B5 2   41 A5 1   42 F#5 1  43 E5 1   44 E5 1   45 D5 3
)
for ((i = 0; i < ${#melody[@]}; i += 3)); do
    note "${melody[i]}" "${melody[i + 1]}" "${melody[i + 2]}" 0.8 bell
done

# One low note a bar, on its first beat.
bass=(D4 B3 D4 A3  D4 B3 A3 A3  B3 E4 B3 F#3  A3 B3 A3 D4)
for ((bar = 0; bar < 16; bar++)); do
    note $((bar * 3)) "${bass[bar]}" 2 0.35 harp
done

drone 0 D3 A3
drone 12 D3 A3
drone 24 B2 F#3
drone 36 D3 A3

# The notes are made in parallel; a failed one fails the whole tune.
for pid in "${pids[@]}"; do
    wait "$pid"
done
sox -R -m "${parts[@]}" -r $kRate -c 1 -b 16 "$out" trim 0 "$length" norm -6
