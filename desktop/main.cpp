// The desktop program: reads the options, picks the platform (a window, or headless / offscreen
// with stepped time), opens the store, wires the desktop host, launches the game and runs it,
// by itself or driven by a script. Exit status: 0 when the run ends normally, 2 for bad options,
// a script that cannot be read or parsed or a --store that names something other than a file (one
// line on standard error), 1 when the platform or the launch fails. It does not draw or play
// anything itself: the platforms do.
#include "app/AppDelegate.h"
#include "app/Quit.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/platform/HostCalls.h"
#include "engine/store/Store.h"
#include "harness/Autoplay.h"
#include "harness/HostCallbacks.h"
#include "harness/OptionValues.h"
#include "harness/Script.h"
#include "harness/ScriptRunner.h"
#include "menus/MenuScreens.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/OffscreenPlatform.h"
#include "platform/headless/HeadlessPlatform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kTag = "main";
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr engine::Size kDefaultWindow{1280, 720};
constexpr int kMaxWindowSide = 8192;

constexpr const char* kUsage =
    "usage: planecare [--headless | --offscreen] [--script FILE] [--seed N] [--store FILE]\n"
    "                 [--window WxH] [--assets DIR] [--simulate-ads] [--autoplay [N]]\n"
    "                 [--shots DIR] [--fullscreen] [--stats]\n";

enum class Mode { Window, Headless, Offscreen };

struct Options {
    Mode mode = Mode::Window;
    bool modeGiven = false;
    std::string script;
    std::optional<std::uint64_t> seed;
    std::string store;
    engine::Size window = kDefaultWindow;
    std::string assets;
    bool simulateAds = false;
    bool autoplay = false;
    int autoplayLevel = 1;
    std::string shots;
    bool fullscreen = false;
    bool stats = false;
};

// Fills `o`; on a bad option returns what is wrong with it.
std::optional<std::string> parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&] { return harness::optionValue(argc, argv, i); };
        const auto setMode = [&](Mode m) -> bool {
            if (o.modeGiven && o.mode != m) {
                return false;
            }
            o.mode = m;
            o.modeGiven = true;
            return true;
        };
        if (arg == "--headless" || arg == "--offscreen") {
            if (!setMode(arg == "--headless" ? Mode::Headless : Mode::Offscreen)) {
                return "--headless and --offscreen exclude each other";
            }
        } else if (arg == "--script" || arg == "--store" || arg == "--assets") {
            const auto v = value();
            if (!v || v->empty()) {
                return std::string(arg) + " needs a value";
            }
            (arg == "--script" ? o.script : arg == "--store" ? o.store : o.assets) = *v;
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
                return "--window needs WxH from 1x1 to " + std::to_string(kMaxWindowSide) + "x" +
                       std::to_string(kMaxWindowSide) + ", for example 1280x720";
            }
            o.window = *size;
        } else if (arg == "--simulate-ads") {
            o.simulateAds = true;
        } else if (arg == "--autoplay") {
            o.autoplay = true;
            if (auto problem = harness::optionalLevel(argc, argv, i, o.autoplayLevel)) {
                return problem;
            }
        } else if (arg == "--shots") {
            const auto v = value();
            if (!v || v->empty()) {
                return "--shots needs a folder";
            }
            o.shots = *v;
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else if (arg == "--stats") {
            o.stats = true;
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
    return std::nullopt;
}

std::filesystem::path executableDir(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !self.empty()) {
        return self.parent_path();
    }
    return std::filesystem::absolute(argv0, error).parent_path();
}

// $XDG_DATA_HOME/planecare/store, else ~/.local/share/planecare/store.
std::filesystem::path defaultStorePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') {
        return std::filesystem::path(data) / "planecare" / "store";
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "planecare" / "store";
    }
    engine::log(engine::LogPriority::Warn, kTag,
                "neither XDG_DATA_HOME nor HOME is set; keeping the store in the current folder");
    return "planecare-store";
}

std::unique_ptr<engine::Platform> makePlatform(const Options& o) {
    switch (o.mode) {
    case Mode::Headless:
        return std::make_unique<engine::HeadlessPlatform>();
    case Mode::Offscreen:
        return std::make_unique<engine::OffscreenPlatform>();
    case Mode::Window:
        break;
    }
    auto window = std::make_unique<engine::DesktopPlatform>();
    window->setFullscreen(o.fullscreen);
    return window;
}

} // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Pictures, decoded images and software textures of megabytes come and go with the scenes.
    // Each gets a mapping of its own, so that freeing it gives the memory back: glibc would raise
    // its threshold after the first such free and keep later ones in the heap, which only grows.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    // Past a file-size limit (ulimit -f) a write would kill the game; ignored, the write fails
    // with EFBIG and the store's save (or the dump's) reports it and keeps the old file.
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (const auto problem = parseOptions(argc, argv, options)) {
        std::cerr << "planecare: " << *problem << '\n' << kUsage;
        return kExitUsage;
    }
    // The whole script is read first: a bad line fails before anything starts.
    harness::Script script;
    if (!options.script.empty()) {
        script = harness::loadScript(options.script);
        if (!script.ok()) {
            std::cerr << script.error << '\n';
            return kExitUsage;
        }
    }
    // A store named on the command line must be a file; at the default path the store itself
    // says so once and the game plays without saving.
    if (!options.store.empty()) {
        if (const std::string why = engine::Store::unusablePath(options.store); !why.empty()) {
            std::cerr << "planecare: --store " << options.store << ": " << why << '\n';
            return kExitUsage;
        }
    }

    // Without a display the window cannot open: say so in one line before anything starts.
    if (options.mode == Mode::Window) {
        if (const auto problem = engine::DesktopPlatform::displayProblem()) {
            std::cerr << "planecare: " << *problem << '\n';
            return kExitFailed;
        }
    }
    // The first line of a run's log, as on the phone when the host loads the library.
    logStartHook();
    engine::Assets::setRoot(options.assets.empty() ? (executableDir(argv[0]) / "assets").string()
                                                   : options.assets);
    if (options.seed) {
        engine::seedRandom(*options.seed);
    }
    const std::filesystem::path storePath =
        options.store.empty() ? defaultStorePath() : std::filesystem::path(options.store);
    if (storePath.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(storePath.parent_path(), error);
    }
    engine::Store store(storePath.string());
    engine::Director& director = engine::Director::instance();
    director.setStore(&store);

    const std::unique_ptr<engine::Platform> platform = makePlatform(options);
    const harness::HostCallbacks callbacks = harness::postingHostCallbacks();
    engine::DesktopHost host(callbacks.bannerLoaded, callbacks.videoClosed, options.simulateAds);
    engine::setHostCalls(&host);
    // The game's quit ends the loop, so that the store is flushed and threads joined below.
    quitApp = [] { engine::Director::instance().end(); };

    int status = 0;
    AppDelegate app(menuScreens());
    app.initGLContextAttrs();
    if (!platform->init(options.window)) {
        status = kExitFailed;
    } else {
        // The platform's init attached its view, renderer and audio to the director.
        if (!app.applicationDidFinishLaunching()) {
            engine::log(engine::LogPriority::Error, kTag, "the game did not launch");
            status = kExitFailed;
        }
        // After the launch, which turns the statistics off as the game asks.
        director.setDisplayStats(options.stats);
    }
    if (status == 0) {
        host.start();
        std::optional<harness::Autoplay> autoplay;
        if (options.autoplay) {
            if (!options.shots.empty()) {
                std::error_code error;
                std::filesystem::create_directories(options.shots, error);
            }
            autoplay.emplace(harness::Autoplay::Options{.firstLevel = options.autoplayLevel,
                                                        .shotsDir = options.shots,
                                                        .drawn = options.mode != Mode::Headless});
        }
        harness::ScriptRunner runner(autoplay || !options.script.empty()
                                         ? std::move(script.commands)
                                         : harness::unscriptedRun(),
                                     *platform, app, callbacks);
        if (autoplay) {
            runner.setSource([&autoplay](std::vector<harness::ScriptCommand>& next) {
                return autoplay->next(next);
            });
        }
        if (platform->isStepped()) {
            runner.runStepped();
        } else if (autoplay || !options.script.empty()) {
            platform->runLoop([&runner](float dt) { runner.beforeFrame(dt); });
        } else {
            platform->runLoop([](float) {});
        }
        if (autoplay && autoplay->failed()) {
            status = kExitFailed;
        }
    }

    host.stop();
    engine::setHostCalls(nullptr);
    store.flush();
    director.reset();
    director.setStore(nullptr);
    platform->shutdown(); // detaches its renderer and audio
    quitApp = flushStoreAndExit;
    return status;
}
