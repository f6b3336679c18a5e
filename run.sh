#!/usr/bin/env bash
# One entry point for set-up, building, playing, testing and benchmarking on Debian 12.
#   ./run.sh play [game options]   install what is missing, build, open the game
#   ./run.sh test                  install, build, run every test (plain, then with sanitizers)
#   ./run.sh bench                 build optimised and run the benchmarks
#   ./run.sh sheet                 build the assets and write build/contact-sheet.png
#   ./run.sh shots [options]       the autoplay's offscreen shots of every level in build/shots/
set -euo pipefail
cd "$(dirname "$0")"

PKGS="cmake ninja-build g++ pkg-config git googletest libgtest-dev libgmock-dev libbenchmark-dev
libsdl2-dev libsdl2-mixer-dev libsdl2-image-dev libpugixml-dev zlib1g-dev librsvg2-bin sox
libsox-fmt-mp3 imagemagick openjdk-17-jdk-headless python3 clang-format xvfb xauth"

install_missing() {
    local missing=()
    for p in $PKGS; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "run.sh: installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
play)
    install_missing
    build dev
    exec build/planecare "$@"
    ;;
test)
    install_missing
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
    build dev
    ctest --preset dev
    build asan
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/desktop/lsan.supp" \
        ctest --preset asan
    ;;
bench)
    install_missing
    build release
    for b in build/release/*_bench; do
        "$b" "$@"
    done
    ;;
sheet)
    install_missing
    build dev
    tools/contact_sheet.sh build/assets build/contact-sheet.png
    echo "wrote build/contact-sheet.png"
    ;;
shots)
    install_missing
    build dev
    rm -rf build/shots
    store=$(mktemp)
    status=0
    build/planecare --offscreen --autoplay --seed 1 --store "$store" --shots build/shots "$@" ||
        status=$?
    rm -f "$store"
    echo "wrote build/shots/ ($(find build/shots -name '*.png' | wc -l) shots)"
    exit $status
    ;;
*)
    echo "usage: ./run.sh play|test|bench|sheet|shots" >&2
    exit 2
    ;;
esac
