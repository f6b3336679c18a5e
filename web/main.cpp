// The browser program: reads the page's options (the page turns its parameters into them, see
// platform/web/shell.html), keeps the store in the browser's lasting storage, launches the game on
// the web platform and hands its frames to the page's animation frames; with a script or the
// autoplay it runs them stepped, as fast as the page allows while it still draws. When the run is
// over it tells the page (Module.onRunEnded) with the status the desktop program would exit
// with: 0 when it ends normally, 2 for bad options or a script that cannot be read or parsed,
// 1 when the platform or the launch fails or the autoplay gets stuck. It does not draw or play
// anything itself: the platform does.
#include "app/AppDelegate.h"
#include "app/Quit.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/platform/HostCalls.h"
#include "engine/store/Store.h"
#include "harness/Autoplay.h"
#include "harness/Dump.h"
#include "harness/HostCallbacks.h"
#include "harness/OptionValues.h"
#include "harness/Script.h"
#include "harness/ScriptRunner.h"
#include "menus/MenuScreens.h"
#include "platform/web/LastingStorage.h"
#include "platform/web/WebGLRenderer.h"
#include "platform/web/WebHost.h"
#include "platform/web/WebPlatform.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kTag = "main";
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
// The store's folder, kept by the browser.
constexpr const char* kStoreFolder = "/planecare";
constexpr const char* kAssets = "/assets";
constexpr int kMaxWindowSide = 16384;
// A stepped run gives the page back after this much work, so that it still draws and answers.
constexpr double kSliceMs = 40.0;

constexpr const char* kUsage =
    "page parameters: script=NAME | autoplay[=N] [shots=DIR] | driver[=N], seed=N, window=WxH,\n"
    "                 simulate-ads, stats\n";

struct Options {
    std::string script;
    std::optional<std::uint64_t> seed;
    engine::Size window{0, 0};
    bool simulateAds = false;
    bool stats = false;
    bool autoplay = false;
    int autoplayLevel = 1;
    std::string shots;
    // The page's driver hooks (Module.planecare): a test reads the state, plays the autoplay's
    // moves (from level select into level N) as real touches and steps the time.
    bool driver = false;
    int driverLevel = 1;
};

std::optional<std::string> parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&] { return harness::optionValue(argc, argv, i); };
        if (arg == "--script" || arg == "--shots") {
            const auto v = value();
            if (!v || v->empty()) {
                return std::string(arg) + " needs a value";
            }
            (arg == "--script" ? o.script : o.shots) = *v;
        } else if (arg == "--seed") {
            const auto v = value();
            const auto seed = v ? harness::wholeNumber<std::uint64_t>(*v) : std::nullopt;
            if (!seed) {
                return "--seed needs a whole number";
            }
            o.seed = seed;
        } else if (arg == "--window") {
            const auto v = value();
            const auto size = v ? harness::windowSize(*v, kMaxWindowSide) : std::nullopt;
            if (!size) {
                return "--window needs WxH, for example 1280x720";
            }
            o.window = *size;
        } else if (arg == "--simulate-ads") {
            o.simulateAds = true;
        } else if (arg == "--stats") {
            o.stats = true;
        } else if (arg == "--autoplay" || arg == "--driver") {
            (arg == "--autoplay" ? o.autoplay : o.driver) = true;
            if (auto problem = harness::optionalLevel(
                    argc, argv, i, arg == "--autoplay" ? o.autoplayLevel : o.driverLevel)) {
                return problem;
            }
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    if (o.autoplay && !o.script.empty()) {
        return "--autoplay and --script exclude each other";
    }
    if (!o.shots.empty() && !o.autoplay) {
        return "--shots goes with --autoplay";
    }
    if (o.driver && (o.autoplay || !o.script.empty())) {
        return "--driver goes without --autoplay and --script";
    }
    return std::nullopt;
}

// Everything the run keeps between the page's frames.
struct Game {
    Options options;
    harness::Script script;
    std::unique_ptr<engine::Store> store;
    std::unique_ptr<engine::WebPlatform> platform;
    harness::HostCallbacks callbacks;
    std::unique_ptr<engine::WebHost> host;
    std::unique_ptr<AppDelegate> app;
    std::optional<harness::Autoplay> autoplay;
    std::unique_ptr<harness::ScriptRunner> runner;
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

// The first frame the player sees: its time since the page started loading.
EM_JS(void, planecare_first_frame, (), {
    Module['planecareFirstFrameMs'] = performance.now();
    err('I/web: first frame ' + Math.round(performance.now()) + ' ms after the page began to load');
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
    if (g.autoplay && g.autoplay->failed()) {
        status = kExitFailed;
    }
    if (g.host) {
        g.host->stop();
    }
    engine::setHostCalls(nullptr);
    if (g.store) {
        g.store->flush();
    }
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
            end = g.runner->runSteppedFor(1);
        } while (end == harness::ScriptRunner::End::Running &&
                 emscripten_get_now() - start < kSliceMs);
        g.platform->renderer()->setDeferred(false);
        g.platform->renderer()->drawDue(engine::Director::instance());
        if (end != harness::ScriptRunner::End::Running) {
            finish(0);
        }
        return;
    }
    harness::ScriptRunner* runner = g.runner.get();
    const bool going = g.platform->loopFrame([runner](float dt) {
        if (runner != nullptr) {
            runner->beforeFrame(dt);
        }
    });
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
    engine::Director& director = engine::Director::instance();
    director.setStore(g.store.get());

    const bool stepped = g.autoplay.has_value() || !g.options.script.empty() || g.options.driver;
    g.platform = std::make_unique<engine::WebPlatform>(stepped, g.options.driver);
    // Leaving the page (or hiding it) keeps what was earned.
    g.platform->setOnHidden([] {
        if (gGame->store) {
            gGame->store->flush();
        }
    });
    g.callbacks = harness::postingHostCallbacks();
    g.host = std::make_unique<engine::WebHost>(g.callbacks.bannerLoaded, g.callbacks.videoClosed,
                                               g.options.simulateAds);
    engine::setHostCalls(g.host.get());
    // The game's quit ends the loop; the page then says the game has ended.
    quitApp = [] { engine::Director::instance().end(); };

    g.app = std::make_unique<AppDelegate>(menuScreens());
    g.app->initGLContextAttrs();
    if (!g.platform->init(g.options.window)) {
        finish(kExitFailed);
        return;
    }
    // The platform's init attached its view, renderer and audio to the director.
    if (!g.app->applicationDidFinishLaunching()) {
        engine::log(engine::LogPriority::Error, kTag, "the game did not launch");
        finish(kExitFailed);
        return;
    }
    director.setDisplayStats(g.options.stats);
    g.platform->launched();
    g.host->start();
    if (g.autoplay || !g.options.script.empty()) {
        g.runner = std::make_unique<harness::ScriptRunner>(g.script.commands, *g.platform, *g.app,
                                                           g.callbacks);
        if (g.autoplay) {
            g.runner->setSource([](std::vector<harness::ScriptCommand>& next) {
                return gGame->autoplay->next(next);
            });
        }
    }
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
        reportEnd(kExitUsage);
        return 0;
    }
    if (!game.options.script.empty()) {
        game.script = harness::loadScript(game.options.script);
        if (!game.script.ok()) {
            std::cerr << game.script.error << '\n';
            reportEnd(kExitUsage);
            return 0;
        }
    }
    // The first line of a run's log, as on the phone when the host loads the library.
    logStartHook();
    engine::Assets::setRoot(kAssets);
    if (game.options.seed) {
        engine::seedRandom(*game.options.seed);
    }
    if (game.options.autoplay) {
        if (!game.options.shots.empty()) {
            std::error_code error;
            std::filesystem::create_directories(game.options.shots, error);
        }
        game.autoplay.emplace(harness::Autoplay::Options{.firstLevel = game.options.autoplayLevel,
                                                         .shotsDir = game.options.shots,
                                                         .drawn = true});
    }
    // The store is read once the browser has handed back what it kept.
    engine::mountLastingStorage(kStoreFolder, start);
    return 0;
}
