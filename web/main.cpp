// The browser program: reads the page's options (the page turns its parameters into them, see
// platform/web/shell.html), keeps the store in the browser's lasting storage, launches the game on
// the web platform through the start-up both programs share (harness/Startup.h) and hands its
// frames to the page's animation frames; with a script or the autoplay it runs them stepped, as
// fast as the page allows while it still draws. When the run is over it tells the page
// (Module.onRunEnded) with the status the desktop program would exit with: 0 when it ends normally,
// 2 for bad options or a script that cannot be read or parsed, 1 when the platform or the launch
// fails or the autoplay gets stuck. It does not draw or play anything itself: the platform does.
#include "app/AssetPacks.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/store/Store.h"
#include "harness/Autoplay.h"
#include "harness/Dump.h"
#include "harness/OptionValues.h"
#include "harness/Startup.h"
#include "platform/web/LastingStorage.h"
#include "platform/web/WebGLRenderer.h"
#include "platform/web/WebHost.h"
#include "platform/web/WebPlatform.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kTag = "main";
// The store's folder, kept by the browser.
constexpr const char* kStoreFolder = "/planecare";
constexpr const char* kAssets = "/assets";
constexpr int kMaxWindowSide = 16384;
// A stepped run gives the page back after this much work, so that it still draws and answers.
constexpr double kSliceMs = 40.0;

constexpr const char* kUsage =
    "page parameters: script=NAME | autoplay[=N] [shots=DIR] | driver[=N], seed=N, window=WxH,\n"
    "                 simulate-ads, stats, rate-url=URL, more-games-url=URL\n";

// The page's own option beside the shared ones: the driver hooks (Module.planecare), with which
// a test reads the state, plays the autoplay's moves (from level select into level N) as real
// touches and steps the time.
struct Options {
    harness::StartOptions start{.rateUrl = PLANECARE_RATE_URL,
                                .moreGamesUrl = PLANECARE_MORE_GAMES_URL};
    bool driver = false;
    int driverLevel = 1;
};

std::optional<std::string> parseOptions(int argc, char** argv, Options& o) {
    if (auto problem = harness::readOptions(
            argc, argv, o.start, kMaxWindowSide,
            [&o](int argc, char** argv, int& i, std::optional<std::string>& problem) {
                if (std::string_view(argv[i]) != "--driver") {
                    return false;
                }
                o.driver = true;
                problem = harness::optionalLevel(argc, argv, i, o.driverLevel);
                return true;
            })) {
        return problem;
    }
    if (o.driver && (o.start.autoplay || !o.start.script.empty())) {
        return "--driver goes without --autoplay and --script";
    }
    return std::nullopt;
}

// Everything the run keeps between the page's frames.
struct Game {
    Options options;
    std::unique_ptr<harness::Startup> startup;
    std::unique_ptr<engine::Store> store;
    std::unique_ptr<engine::WebPlatform> platform;
    std::unique_ptr<engine::WebHost> host;
    // --driver: the autoplay whose moves the page's driver plays.
    std::optional<harness::Autoplay> driven;
    double driverTarget = 0; // frames the driver's steps ask for
    long driverFrames = 0;
    bool over = false;
    bool firstFrameShown = false;
};

Game* gGame = nullptr;

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string viewPoint(engine::Vec2 layerPoint) {
    const engine::Vec2 v = harness::layerToView(layerPoint);
    return number(static_cast<double>(v.x)) + ", " + number(static_cast<double>(v.y));
}

// The autoplay's next moves as JSON for the driver, points in canvas pixels: {"over": false,
// "moves": [{"wait": S} | {"touch": "down|move|up|cancel", "at": [X, Y]} | {"tap": [X, Y]} |
// {"drag": [X1, Y1, X2, Y2], "seconds": S, "moves": N} | {"key": N}, ...]}.
std::string drivenMoves() {
    Game& g = *gGame;
    std::vector<harness::ScriptCommand> next;
    const bool going = g.driven && !g.over && g.driven->next(next);
    std::string out = std::string("{\"over\": ") + (going ? "false" : "true") + ", \"moves\": [";
    bool first = true;
    using K = harness::ScriptCommand::Kind;
    for (const harness::ScriptCommand& c : next) {
        std::string move;
        switch (c.kind) {
        case K::Wait:
            move = "{\"wait\": " + number(c.seconds) + "}";
            break;
        case K::Down:
        case K::Move:
        case K::Up:
        case K::Cancel: {
            const char* phase = c.kind == K::Down   ? "down"
                                : c.kind == K::Move ? "move"
                                : c.kind == K::Up   ? "up"
                                                    : "cancel";
            move =
                std::string("{\"touch\": \"") + phase + "\", \"at\": [" + viewPoint(c.point) + "]}";
            break;
        }
        case K::Tap:
            move = "{\"tap\": [" + viewPoint(c.point) + "]}";
            break;
        case K::Drag:
            move = "{\"drag\": [" + viewPoint(c.point) + ", " + viewPoint(c.to) +
                   "], \"seconds\": " + number(c.seconds) +
                   ", \"moves\": " + std::to_string(c.moves) + "}";
            break;
        case K::Key:
            move = "{\"key\": " + std::to_string(c.key) + "}";
            break;
        default: // shots, dumps and the rest: nothing for the driver to do
            break;
        }
        if (!move.empty()) {
            out += (first ? "" : ", ") + move;
            first = false;
        }
    }
    return out + "]}";
}

// clang-format off
EM_JS(void, planecare_report_end, (int status), {
    Module['planecareStatus'] = status;
    if (Module['onRunEnded']) {
        Module['onRunEnded'](status);
    }
});

// The pack of assets `name` is still on its way (see shell.html).
EM_JS(int, planecare_pack_pending, (const char* name), {
    return Module['planecarePending'] && Module['planecarePending'][UTF8ToString(name)] ? 1 : 0;
});

// The first frame the player sees: its time since the page started loading.
EM_JS(void, planecare_first_frame, (), {
    Module['planecareFirstFrameMs'] = performance.now();
    err('I/web: first frame ' + Math.round(performance.now()) + ' ms after the page began to load');
    if (Module['onFirstFrame']) {
        Module['onFirstFrame']();
    }
});

EM_JS(void, planecare_driver_ready, (), {
    if (Module['planecareDriverReady']) {
        Module['planecareDriverReady']();
    }
});
// clang-format on

// Tells the page how the run ended.
void reportEnd(int status) {
    std::cout << std::flush;
    std::cerr << std::flush;
    planecare_report_end(status);
}

void finish(int status) {
    Game& g = *gGame;
    if (g.over) {
        return;
    }
    g.over = true;
    emscripten_cancel_main_loop();
    if (g.startup->autoplayFailed()) {
        status = harness::kExitFailed;
    }
    if (g.host) {
        g.host->stop();
    }
    g.startup->end();
    engine::log(engine::LogPriority::Info, kTag, "the run ended with status %d", status);
    reportEnd(status);
}

void frame() {
    Game& g = *gGame;
    if (g.platform->isStepped()) {
        const double start = emscripten_get_now();
        harness::ScriptRunner::End end = harness::ScriptRunner::End::Running;
        // Only the slice's last frame can show: the others are not drawn.
        g.platform->renderer()->setDeferred(true);
        do {
            end = g.startup->runner().runSteppedFor(1);
        } while (end == harness::ScriptRunner::End::Running &&
                 emscripten_get_now() - start < kSliceMs);
        g.platform->renderer()->setDeferred(false);
        g.platform->renderer()->drawDue(engine::Director::instance());
        if (end != harness::ScriptRunner::End::Running) {
            finish(0);
        }
        return;
    }
    harness::ScriptRunner* runner = g.startup->scripted() ? &g.startup->runner() : nullptr;
    const bool going = g.platform->loopFrame([runner](float dt) {
        if (runner != nullptr) {
            runner->beforeFrame(dt);
        }
    });
    // The game's quit ends the loop (the launch sees to it); the page then hears the run ended.
    if (!going) {
        finish(0);
    } else if (!g.firstFrameShown) {
        g.firstFrameShown = true;
        planecare_first_frame();
    }
}

// The store's folder is there: launch.
void start() {
    Game& g = *gGame;
    g.store = std::make_unique<engine::Store>(std::string(kStoreFolder) + "/store");
    g.store->setOnFlushed(engine::syncLastingStorage);
    g.store->setBeforeReread(engine::refreshLastingStorage);

    const bool stepped = g.startup->scripted() || g.options.driver;
    g.platform = std::make_unique<engine::WebPlatform>(stepped, g.options.driver);
    // Leaving the page (or hiding it) keeps what was earned.
    g.platform->setOnHidden([] {
        if (gGame->store) {
            gGame->store->flush();
        }
    });
    const harness::HostCallbacks& callbacks = g.startup->hostCallbacks();
    g.host = std::make_unique<engine::WebHost>(callbacks.bannerLoaded, callbacks.videoClosed,
                                               g.options.start.simulateAds);
    g.host->setOutsideLinks(harness::outsideLinks(g.options.start));
    // The game waits in the background under the grown-ups' gate.
    g.host->setOnGate([](bool shown) { gGame->platform->setGate(shown); });
    // Screens the child reaches before their pictures and sounds wait for them (the main menu's
    // play button, level select's loading curtain).
    for (const char* pack : {kMenusPack, kLevelsPack}) {
        engine::Assets::setArriving(pack, planecare_pack_pending(pack) != 0);
    }
    if (!g.startup->launch(*g.platform, *g.store, *g.host)) {
        finish(harness::kExitFailed);
        return;
    }
    // A page opened upright sends the launched game to the background at once.
    g.platform->launched();
    g.host->start();
    if (g.options.driver) {
        g.driven.emplace(
            harness::Autoplay::Options{.firstLevel = g.options.driverLevel, .drawn = true});
        planecare_driver_ready();
        return;
    }
    emscripten_set_main_loop(frame, 0, 0);
}

} // namespace

// The driver hooks (only with --driver; see Module.planecare in shell.html).
extern "C" {
// The page has written the pack of assets `name` into /assets.
EMSCRIPTEN_KEEPALIVE void planecare_assets_arrived(const char* name) {
    engine::Director::instance().post(
        [pack = std::string(name)] { engine::Assets::setArriving(pack, false); });
}

EMSCRIPTEN_KEEPALIVE const char* planecare_dump() {
    static std::string json;
    json = harness::dumpState();
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* planecare_to_view(float x, float y) {
    static std::string json;
    json = "[" + viewPoint({x, y}) + "]";
    return json.c_str();
}

// Steps the driven game on by `seconds`, in whole frames of 1/60 s counted as the script runner
// counts them (the fractions add up); the touches sent before are delivered in the first frame.
EMSCRIPTEN_KEEPALIVE void planecare_step(double seconds) {
    Game& g = *gGame;
    if (!g.options.driver || g.over || !(seconds >= 0)) {
        return;
    }
    g.driverTarget += seconds / static_cast<double>(harness::kFrameSeconds);
    engine::WebGLRenderer* renderer = g.platform->renderer();
    renderer->setDeferred(true);
    while (g.driverFrames < std::lround(g.driverTarget) && !g.over) {
        g.platform->frame(harness::kFrameSeconds);
        ++g.driverFrames;
        if (engine::Director::instance().hasEnded()) {
            finish(0);
        }
    }
    renderer->setDeferred(false);
    renderer->drawDue(engine::Director::instance());
}

EMSCRIPTEN_KEEPALIVE const char* planecare_autoplay_next() {
    static std::string json;
    json = drivenMoves();
    return json.c_str();
}
}

int main(int argc, char** argv) {
    static Game game;
    gGame = &game;
    if (const auto problem = parseOptions(argc, argv, game.options)) {
        std::cerr << "planecare: " << *problem << '\n' << kUsage;
        reportEnd(harness::kExitUsage);
        return 0;
    }
    game.startup = std::make_unique<harness::Startup>(game.options.start);
    if (!game.startup->readScript()) {
        reportEnd(harness::kExitUsage);
        return 0;
    }
    game.startup->begin(kAssets, true);
    // The store is read once the browser has handed back what it kept.
    engine::mountLastingStorage(kStoreFolder, start);
    return 0;
}
