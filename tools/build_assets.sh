#!/usr/bin/env bash
# build_assets.sh SRC DST: turns the editable sources in SRC (an assets/ folder) into the files the
# game loads, in DST:
#   SRC/art/NAME.svg         -> DST/NAME.png  (rsvg-convert, 1 design unit = 1 pixel, then
#                               pngquant to a palette where that looks the same)
#   SRC/sounds/recipes       -> DST/NAME.mp3  (one sox synth recipe a line, encoded as its line
#                               says, see that file)
#   SRC/particles/*          -> DST/*         (copied as they are)
#   SRC/icon/NAME.svg        -> DST/icons/NAME-SIZE.png for the window and desktop icon sizes and
#                               the browser version's install icons (192 and 512)
# Only what changed is redone: a picture when its SVG is newer than its PNG, a sound when the hash
# of its recipe line (and of the helper script it calls) differs from its stamp, a particle file
# when its content differs. Outputs whose source is gone are removed (only files this script made,
# listed in DST/.assets/manifest). Stale work runs in parallel.
# It does not check what the pictures look like or their sizes; tests/game/AssetNamesTest.cpp
# checks that every name the code uses exists. Needs bash, rsvg-convert, pngquant, sox with mp3
# support, sha256sum, xargs.
set -euo pipefail

# Bumped when the way sounds are encoded changes, so every sound is rebuilt once.
readonly kSoundFormat="mp3 mono by kind v3"
# How each kind of sound is encoded (sox output options; every sound is mono): tones (chimes,
# pops, jingles, the music, all below 11 kHz) at 22050 Hz and 48 kbit/s; hiss (water, spray,
# rubbing: noise that reaches up high) at 44100 Hz and 64 kbit/s.
declare -A kSoundKinds=([tone]="-r 22050 -C 48" [hiss]="-r 44100 -C 64")
# A picture becomes a palette PNG only when pngquant keeps it at this quality or better (its own
# 0-100 scale; 80 kept every picture of the game above 49 dB PSNR); else it stays as it is.
readonly kPaletteQuality="80-100"

# trim TEXT: TEXT without leading and trailing blanks.
trim() {
    local text=$1
    text=${text#"${text%%[![:space:]]*}"}
    echo "${text%"${text##*[![:space:]]}"}"
}

die() {
    echo "build_assets: $*" >&2
    exit 1
}

# Worker: one picture. Writes to a temporary file first so a failed run leaves no broken PNG.
buildPicture() {
    local src=$1 out=$2 tmp err
    tmp="$out.tmp.$$.png"
    if ! err=$(rsvg-convert --format=png --output="$tmp" "$src" 2>&1); then
        rm -f "$tmp"
        echo "build_assets: cannot convert '$src': ${err//$'\n'/ }" >&2
        exit 1
    fi
    # A third of the bytes, or less, for flat colour; exit 98 (not smaller) and 99 (not as good)
    # keep the full-colour picture.
    local status=0
    pngquant --quality="$kPaletteQuality" --speed 1 --strip --skip-if-larger --force \
        --output "$tmp.pq" -- "$tmp" 2>/dev/null || status=$?
    if [ "$status" -eq 0 ]; then
        mv -f "$tmp.pq" "$tmp"
    elif [ "$status" -ne 98 ] && [ "$status" -ne 99 ]; then
        rm -f "$tmp" "$tmp.pq"
        echo "build_assets: pngquant failed on '$src' (status $status)" >&2
        exit 1
    fi
    rm -f "$tmp.pq"
    mv -f "$tmp" "$out"
}

# Worker: one icon size, SIZE x SIZE pixels.
buildIcon() {
    local src=$1 out=$2 size=$3 tmp err
    tmp="$out.tmp.$$.png"
    if ! err=$(rsvg-convert --format=png --width="$size" --height="$size" --output="$tmp" "$src" 2>&1); then
        rm -f "$tmp"
        echo "build_assets: cannot convert '$src' at $size px: ${err//$'\n'/ }" >&2
        exit 1
    fi
    mv -f "$tmp" "$out"
}

# Worker: one sound from its recipe, encoded as its kind says. A recipe is either sox arguments
# placed after 'sox -r 44100 -n OUT', or '@script args' running SRC/sounds/script with OUT (a WAV
# path) first.
buildSound() {
    local sounds=$1 out=$2 stamp=$3 hash=$4 recipe=$5 kind=$6 tmp err args encoding
    tmp="$out.tmp.$$"
    read -r -a args <<<"$recipe"
    if [[ ${args[0]} == @* ]]; then
        err=$(bash "$sounds/${args[0]#@}" "$tmp.wav" "${args[@]:1}" 2>&1) || {
            rm -f "$tmp.wav"
            echo "build_assets: cannot make '$(basename "$out")' with ${args[0]#@}: ${err//$'\n'/ }" >&2
            exit 1
        }
    else
        err=$(sox -R -r 44100 -n -c 1 -b 16 "$tmp.wav" "${args[@]}" 2>&1) || {
            rm -f "$tmp.wav"
            echo "build_assets: cannot make '$(basename "$out")': ${err//$'\n'/ }" >&2
            exit 1
        }
    fi
    # Clipping is a recipe fault: keep the peaks a few dB below full scale instead.
    if [[ $err == *clipped* ]]; then
        rm -f "$tmp.wav"
        echo "build_assets: recipe for '$(basename "$out")' clips: ${err//$'\n'/ }" >&2
        exit 1
    fi
    read -r -a encoding <<<"${kSoundKinds[$kind]}"
    if ! err=$(sox -R "$tmp.wav" "${encoding[@]}" -c 1 "$tmp.mp3" 2>&1); then
        rm -f "$tmp.wav" "$tmp.mp3"
        echo "build_assets: cannot encode '$(basename "$out")': ${err//$'\n'/ }" >&2
        exit 1
    fi
    rm -f "$tmp.wav"
    mv -f "$tmp.mp3" "$out"
    echo "$hash" >"$stamp"
}

case "${1:-}" in
--picture)
    shift
    buildPicture "$@"
    exit 0
    ;;
--sound)
    shift
    buildSound "$@"
    exit 0
    ;;
--icon)
    shift
    buildIcon "$@"
    exit 0
    ;;
esac

[ $# -eq 2 ] || die "usage: build_assets.sh SRC DST"
src=${1%/}
dst=${2%/}
[ -d "$src" ] || die "no source folder '$src'"
self=$(realpath "$0")
jobs=$(nproc 2>/dev/null || echo 4)
meta="$dst/.assets"
mkdir -p "$dst" "$meta/stamps"

manifest_new="$meta/manifest.new"
: >"$manifest_new"
pictures=()
sounds=()
copied=0
uptodate=0
failed=0

# Pictures: list the stale ones, then convert them in parallel. A picture made another way than
# now (before the palettes) is stale too.
readonly kPictureFormat="png, palette at quality $kPaletteQuality"
pictureStamp="$meta/pictures.format"
pictureFormatChanged=0
[ -f "$pictureStamp" ] && [ "$(cat "$pictureStamp")" = "$kPictureFormat" ] || pictureFormatChanged=1
shopt -s nullglob
for svg in "$src"/art/*.svg; do
    name=$(basename "$svg" .svg)
    out="$dst/$name.png"
    echo "$name.png" >>"$manifest_new"
    if [ "$pictureFormatChanged" -eq 0 ] && [ "$out" -nt "$svg" ]; then
        uptodate=$((uptodate + 1))
    else
        pictures+=("$svg" "$out")
    fi
done
if [ ${#pictures[@]} -gt 0 ]; then
    if printf '%s\0' "${pictures[@]}" | xargs -0 -n 2 -P "$jobs" "$self" --picture; then
        echo "$kPictureFormat" >"$pictureStamp"
    else
        failed=1
    fi
elif [ "$pictureFormatChanged" -ne 0 ]; then
    echo "$kPictureFormat" >"$pictureStamp"
fi

# Icons: every source at the sizes window managers and desktop files ask for.
readonly kIconSizes="16 32 48 64 128 192 256 512"
icons=()
for svg in "$src"/icon/*.svg; do
    mkdir -p "$dst/icons"
    name=$(basename "$svg" .svg)
    for size in $kIconSizes; do
        out="$dst/icons/$name-$size.png"
        echo "icons/$name-$size.png" >>"$manifest_new"
        if [ "$out" -nt "$svg" ]; then
            uptodate=$((uptodate + 1))
        else
            icons+=("$svg" "$out" "$size")
        fi
    done
done
if [ ${#icons[@]} -gt 0 ]; then
    printf '%s\0' "${icons[@]}" | xargs -0 -n 3 -P "$jobs" "$self" --icon || failed=1
fi

# Sounds: each recipe line is 'NAME | RECIPE' or 'NAME | RECIPE | KIND' (tone when none); the
# stamp holds the hash of what makes the sound.
recipes="$src/sounds/recipes"
if [ -f "$recipes" ]; then
    lineno=0
    declare -A seen=()
    while IFS= read -r line || [ -n "$line" ]; do
        lineno=$((lineno + 1))
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        [[ $line == *"|"* ]] || die "$recipes:$lineno: expected 'NAME.mp3 | recipe'"
        name=${line%%|*}
        recipe=${line#*|}
        kind=tone
        if [[ $recipe == *"|"* ]]; then
            kind=$(trim "${recipe##*|}")
            recipe=${recipe%|*}
        fi
        name=$(trim "$name")
        recipe=$(trim "$recipe")
        [ -n "${kSoundKinds[$kind]:-}" ] || die "$recipes:$lineno: '$name' has an unknown kind '$kind' (${!kSoundKinds[*]})"
        [[ $name == *.mp3 ]] || die "$recipes:$lineno: '$name' does not end in .mp3"
        [ -n "$recipe" ] || die "$recipes:$lineno: '$name' has an empty recipe"
        [ -z "${seen[$name]:-}" ] || die "$recipes:$lineno: '$name' already has a recipe on line ${seen[$name]}"
        seen[$name]=$lineno
        helper=""
        if [[ $recipe == @* ]]; then
            script=${recipe%% *}
            helper="$src/sounds/${script#@}"
            [ -f "$helper" ] || die "$recipes:$lineno: '$name' calls a missing script '$helper'"
        fi
        hash=$({
            echo "$kSoundFormat"
            echo "$kind ${kSoundKinds[$kind]}"
            echo "$recipe"
            [ -z "$helper" ] || cat "$helper"
        } | sha256sum | cut -d' ' -f1)
        out="$dst/$name"
        stamp="$meta/stamps/$name.hash"
        echo "$name" >>"$manifest_new"
        if [ -f "$out" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$hash" ]; then
            uptodate=$((uptodate + 1))
        else
            sounds+=("$src/sounds" "$out" "$stamp" "$hash" "$recipe" "$kind")
        fi
    done <"$recipes"
fi
if [ ${#sounds[@]} -gt 0 ]; then
    printf '%s\0' "${sounds[@]}" | xargs -0 -n 6 -P "$jobs" "$self" --sound || failed=1
fi

# Particle descriptions (and anything else kept beside them) are copied when their content differs.
for file in "$src"/particles/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    echo "$name" >>"$manifest_new"
    if cmp -s "$file" "$dst/$name"; then
        uptodate=$((uptodate + 1))
    else
        cp -f "$file" "$dst/$name"
        copied=$((copied + 1))
    fi
done

# Remove what an earlier run made from a source that is gone.
removed=0
if [ -f "$meta/manifest" ]; then
    while IFS= read -r old; do
        [ -n "$old" ] || continue
        if ! grep -qxF -- "$old" "$manifest_new"; then
            rm -f "$dst/$old" "$meta/stamps/$old.hash"
            removed=$((removed + 1))
        fi
    done <"$meta/manifest"
fi

if [ "$failed" -ne 0 ]; then
    # Keep the old manifest so outputs of the failed sources are not forgotten.
    rm -f "$manifest_new"
    die "some assets could not be built (see above)"
fi
mv -f "$manifest_new" "$meta/manifest"

echo "assets: $((${#pictures[@]} / 2)) pictures, $((${#icons[@]} / 3)) icons, $((${#sounds[@]} / 6)) sounds, $copied particle files rebuilt; $removed removed; $uptodate up to date"
