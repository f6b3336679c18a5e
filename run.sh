#!/usr/bin/env bash
# One entry point for set-up, building, playing, testing and benchmarking on Debian 12.
#   ./run.sh play [game options]   install what the game needs, build it alone, open it
#   ./run.sh test                  install the rest, build, run every test (plain, then sanitizers)
#   ./run.sh bench                 build optimised and run the benchmarks
#   ./run.sh sheet                 build the assets and write build/contact-sheet.png
#   ./run.sh shots [options]       the autoplay's offscreen shots of every level in build/shots/
#   ./run.sh web [PORT]            build the browser version (build/web/) and serve it locally
#   ./run.sh packages play|web|test  the Debian packages play, web or test would install
#   ./run.sh soak [EVENTS [SEED]]  the monkey under the sanitizers (default 1000000 events)
#   ./run.sh fuzz [SECONDS]        build the libFuzzer targets (clang), run each SECONDS (60)
#   ./run.sh mutants [FILE...]     plant the faults of tests/mutants/ one by one: which do the
#                                  game tests catch? (build/mutants; not part of test)
set -euo pipefail
cd "$(dirname "$0")"

# What the game needs to build and run, and what the tests, benchmarks and tools add to it.
GAME_PKGS="cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-image-dev
libpng-dev libpugixml-dev zlib1g-dev librsvg2-bin pngquant sox libsox-fmt-mp3"
TEST_PKGS="git googletest libgtest-dev libgmock-dev libbenchmark-dev imagemagick
openjdk-17-jdk-headless python3 clang-format xvfb xauth xdotool"
# Only for ./run.sh fuzz: clang and its libFuzzer runtime.
FUZZ_PKGS="clang libclang-rt-dev"
# The browser version: emscripten, dpkg-dev (apt-get source) and, for its tests, Chromium and npm
# (npm only where no node with npm is installed already).
WEB_PKGS="emscripten dpkg-dev python3"
WEB_TEST_PKGS="chromium"

# install_missing PACKAGE...: apt-get installs those not installed yet.
install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "run.sh: installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# build_game [TARGET]: the game (or TARGET) alone in build/. A build folder made here leaves the
# tests out, so that it needs none of the test packages; one that ./run.sh test made keeps them.
build_game() {
    local tests=()
    [ -f build/CMakeCache.txt ] || tests=(-DPLANECARE_TESTS=OFF)
    cmake --preset dev "${tests[@]}" >/dev/null
    cmake --build --preset dev --target "${1:-planecare}"
}

# build PRESET: everything, tests and benchmarks included.
build() {
    cmake --preset "$1" -DPLANECARE_TESTS=ON >/dev/null
    cmake --build --preset "$1"
}

# web_env: emscripten's settings and cache inside build/web, not in the home folder. The cache
# starts as links to the one Debian's package ships (its libraries prebuilt), so nothing is
# rebuilt; the settings are Debian's own with that cache.
web_env() {
    local dir=$PWD/build/web
    mkdir -p "$dir"
    export EM_CONFIG=$dir/emscripten.config EM_CACHE=$dir/emcache NODE_PATH=/usr/share/nodejs
    if [ ! -f "$EM_CONFIG" ]; then
        grep -v -e '^#' -e '^FROZEN_CACHE' -e '^CACHE' /usr/share/emscripten/.emscripten |
            grep . >"$EM_CONFIG.tmp"
        echo "FROZEN_CACHE = True" >>"$EM_CONFIG.tmp"
        mv "$EM_CONFIG.tmp" "$EM_CONFIG"
    fi
    if [ ! -f "$EM_CACHE/.seeded" ]; then
        rm -rf "$EM_CACHE"
        mkdir -p "$EM_CACHE"
        cp -rs /usr/share/emscripten/cache/. "$EM_CACHE/"
        rm -f "$EM_CACHE/cache.lock"
        : >"$EM_CACHE/cache.lock"
        touch "$EM_CACHE/.seeded"
    fi
}

# build_web: the browser version in build/web (index.html, .js, .wasm, .data), on the assets of
# the desktop build in build/.
build_web() {
    install_missing $WEB_PKGS
    build_game assets
    web_env
    tools/web_sources.sh build/web/sources
    emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLANECARE_WERROR=ON \
        -DPLANECARE_WEB_SOURCES="$PWD/build/web/sources" -DPLANECARE_WEB_ASSETS="$PWD/build/assets" \
        >/dev/null
    cmake --build build/web
}

# web_tests: the browser tests (tests/web) in headless Chromium on build/web, with the npm
# packages of its lock file.
web_tests() {
    command -v npm >/dev/null || install_missing npm
    npm ci --prefix tests/web --no-audit --no-fund --silent
    PLANECARE_WEB_DIR=$PWD/build/web PLANECARE_BINARY=$PWD/build/planecare \
        node --test tests/web/
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
play)
    install_missing $GAME_PKGS
    build_game
    exec build/planecare "$@"
    ;;
test)
    install_missing $GAME_PKGS $TEST_PKGS $WEB_PKGS $WEB_TEST_PKGS
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
    build dev
    ctest --preset dev
    build_web
    web_tests
    build asan
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/desktop/lsan.supp" \
        ctest --preset asan
    ;;
bench)
    install_missing $GAME_PKGS $TEST_PKGS
    build release
    for b in build/release/*_bench; do
        "$b" "$@"
    done
    ;;
sheet)
    install_missing $GAME_PKGS imagemagick
    build_game assets
    tools/contact_sheet.sh build/assets build/contact-sheet.png
    echo "wrote build/contact-sheet.png"
    ;;
shots)
    install_missing $GAME_PKGS
    build_game
    rm -rf build/shots
    # A fresh store of its own each time: the run starts from a first launch.
    scratch=$(mktemp -d)
    status=0
    build/planecare --offscreen --autoplay --seed 1 --store "$scratch/store" --shots build/shots "$@" ||
        status=$?
    rm -rf "$scratch"
    echo "wrote build/shots/ ($(find build/shots -name '*.png' | wc -l) shots)"
    exit $status
    ;;
web)
    build_web
    exec python3 tools/serve_web.py build/web "${1:-8080}"
    ;;
packages)
    # What `./run.sh play` (or test) would install on a fresh machine.
    case "${1:-}" in
    play) echo $GAME_PKGS ;;
    web) echo $GAME_PKGS $WEB_PKGS ;;
    test) echo $GAME_PKGS $TEST_PKGS $WEB_PKGS $WEB_TEST_PKGS ;;
    *)
        echo "usage: ./run.sh packages play|web|test" >&2
        exit 2
        ;;
    esac
    ;;
soak)
    install_missing $GAME_PKGS $TEST_PKGS
    build asan
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/desktop/lsan.supp" \
        python3 tests/monkey/soak.py build/asan/tests/monkey/planecare_monkey \
        --events "${1:-1000000}" --seed "${2:-1}" --out build/asan/soak
    ;;
fuzz)
    install_missing $GAME_PKGS $TEST_PKGS $FUZZ_PKGS
    build fuzz
    # New inputs go to build/fuzz/corpus/NAME (tests/fuzz/corpus/NAME holds the seeds); an input
    # that fails is written to build/fuzz/failures/NAME/ and belongs in tests/fuzz/regressions/NAME/.
    status=0
    for name in store particle picture script; do
        mkdir -p "build/fuzz/corpus/$name" "build/fuzz/failures/$name"
        echo "run.sh: fuzzing $name for ${1:-60} s"
        build/fuzz/tests/fuzz/fuzz_$name -max_total_time="${1:-60}" -timeout=2 \
            -rss_limit_mb=1024 -malloc_limit_mb=300 -print_final_stats=1 \
            -artifact_prefix="build/fuzz/failures/$name/" \
            "build/fuzz/corpus/$name" "tests/fuzz/corpus/$name" "tests/fuzz/regressions/$name" \
            2>"build/fuzz/$name.log" || {
            status=1
            echo "run.sh: $name failed, see build/fuzz/$name.log"
        }
        grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build/fuzz/$name.log" || true
    done
    exit $status
    ;;
mutants)
    install_missing $GAME_PKGS $TEST_PKGS
    exec python3 tests/mutants/mutants.py "$@"
    ;;
*)
    echo "usage: ./run.sh play|test|bench|sheet|shots|web|packages|soak|fuzz|mutants" >&2
    exit 2
    ;;
esac
