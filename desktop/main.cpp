// The desktop program: its own options (the platform, the store, the assets, full screen) beside
// the shared ones, the platform (a window, or headless / offscreen with stepped time), the store
// file and the desktop host; the rest of the start-up, the launch and the script runner are the
// ones both programs share (harness/Startup.h). It runs the game by itself or driven by a script.
// Exit status: 0 when the run ends normally, 2 for bad options, a script that cannot be read or
// parsed or a --store that names something other than a file (one line on standard error), 1 when
// the platform or the launch fails. It does not draw or play anything itself: the platforms do.
#include "app/Quit.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/store/Store.h"
#include "harness/OptionValues.h"
#include "harness/Startup.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/GateDialog.h"
#include "platform/desktop/OffscreenPlatform.h"
#include "platform/desktop/OpenInBrowser.h"
#include "platform/headless/HeadlessPlatform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kTag = "main";
constexpr engine::Size kDefaultWindow{1280, 720};
constexpr int kMaxWindowSide = 8192;

constexpr const char* kUsage =
    "usage: planecare [--headless | --offscreen] [--script FILE] [--seed N] [--store FILE]\n"
    "                 [--window WxH] [--assets DIR] [--simulate-ads] [--autoplay [N]]\n"
    "                 [--shots DIR] [--fullscreen] [--stats] [--rate-url URL]\n"
    "                 [--more-games-url URL]\n";

enum class Mode { Window, Headless, Offscreen };

// The desktop's own options beside the ones both programs take.
struct Options {
    harness::StartOptions start{.window = kDefaultWindow,
                                .rateUrl = PLANECARE_RATE_URL,
                                .moreGamesUrl = PLANECARE_MORE_GAMES_URL};
    Mode mode = Mode::Window;
    bool modeGiven = false;
    std::string store;
    std::string assets;
    bool fullscreen = false;
};

// Fills `o`; on a bad option returns what is wrong with it.
std::optional<std::string> parseOptions(int argc, char** argv, Options& o) {
    return harness::readOptions(
        argc, argv, o.start, kMaxWindowSide,
        [&o](int argc, char** argv, int& i, std::optional<std::string>& problem) {
            const std::string_view arg = argv[i];
            if (arg == "--headless" || arg == "--offscreen") {
                const Mode m = arg == "--headless" ? Mode::Headless : Mode::Offscreen;
                if (o.modeGiven && o.mode != m) {
                    problem = "--headless and --offscreen exclude each other";
                }
                o.mode = m;
                o.modeGiven = true;
            } else if (arg == "--store" || arg == "--assets") {
                const auto v = harness::optionValue(argc, argv, i);
                if (!v || v->empty()) {
                    problem = std::string(arg) + " needs a value";
                } else {
                    (arg == "--store" ? o.store : o.assets) = *v;
                }
            } else if (arg == "--fullscreen") {
                o.fullscreen = true;
            } else {
                return false;
            }
            return true;
        });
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
        return harness::kExitUsage;
    }
    harness::Startup startup(options.start);
    if (!startup.readScript()) {
        return harness::kExitUsage;
    }
    // A store named on the command line must be a file; at the default path the store itself
    // says so once and the game plays without saving.
    if (!options.store.empty()) {
        if (const std::string why = engine::Store::unusablePath(options.store); !why.empty()) {
            std::cerr << "planecare: --store " << options.store << ": " << why << '\n';
            return harness::kExitUsage;
        }
    }
    // Without a display the window cannot open: say so in one line before anything starts.
    if (options.mode == Mode::Window) {
        if (const auto problem = engine::DesktopPlatform::displayProblem()) {
            std::cerr << "planecare: " << *problem << '\n';
            return harness::kExitFailed;
        }
    }
    startup.begin(options.assets.empty() ? (executableDir(argv[0]) / "assets").string()
                                         : options.assets,
                  options.mode != Mode::Headless);
    const std::filesystem::path storePath =
        options.store.empty() ? defaultStorePath() : std::filesystem::path(options.store);
    if (storePath.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(storePath.parent_path(), error);
    }
    engine::Store store(storePath.string());
    const std::unique_ptr<engine::Platform> platform = makePlatform(options);
    const harness::HostCallbacks& callbacks = startup.hostCallbacks();
    engine::DesktopHost host(callbacks.bannerLoaded, callbacks.videoClosed,
                             options.start.simulateAds);
    // The grown-ups' gate is a dialog of the window; headless and offscreen runs have none.
    engine::DesktopHost::AskGate ask;
    if (auto* window = dynamic_cast<engine::DesktopPlatform*>(platform.get())) {
        ask = [window](const engine::GateQuestion& q) {
            return engine::askInGateDialog(window->window(), q);
        };
    }
    host.setOutsideLinks(harness::outsideLinks(options.start), ask,
                         [](const std::string& address) { engine::openInBrowser(address); });

    int status = 0;
    if (!startup.launch(*platform, store, host)) {
        status = harness::kExitFailed;
    } else {
        host.start();
        if (platform->isStepped()) {
            startup.runner().runStepped();
        } else if (startup.scripted()) {
            harness::ScriptRunner& runner = startup.runner();
            platform->runLoop([&runner](float dt) { runner.beforeFrame(dt); });
        } else {
            platform->runLoop([](float) {});
        }
        if (startup.autoplayFailed()) {
            status = harness::kExitFailed;
        }
    }

    host.stop();
    startup.end();
    engine::Director& director = engine::Director::instance();
    director.reset();
    director.setStore(nullptr);
    platform->shutdown(); // detaches its renderer and audio
    quitApp = flushStoreAndExit;
    return status;
}
