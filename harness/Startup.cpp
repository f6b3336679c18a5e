// The start-up both programs share (see Startup.h).
#include "harness/Startup.h"

#include "app/AppDelegate.h"
#include "app/Quit.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/platform/HostCalls.h"
#include "engine/platform/Platform.h"
#include "engine/store/Store.h"
#include "harness/OptionValues.h"
#include "menus/MenuScreens.h"

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#include <utility>

namespace harness {
namespace {

// Reads the command line into StartOptions, then brings the game up around one ScriptRunner, which
// a script, the autoplay or a plain timed wait feeds. begin() belongs ahead of launch(), so that
// the asset root and the seed are in place when the game starts. launch() keeps pointers to the
// caller's platform and store; runner() dereferences the platform and the application, so it needs
// a launch() that returned true. end() undoes the host hook and flushes the store.
constexpr const char* kTag = "main";

// When argv[i] is one of the shared options: reads it and returns true.
bool readStartOption(int argc, char** argv, int& i, StartOptions& o, int maxWindowSide,
                     std::optional<std::string>& problem) {
    const std::string_view arg = argv[i];
    // The return value says only whether the option was recognised: a known option with a bad
    // value gives true with `problem` set, so readOptions reports the value and not an unknown
    // option.
    problem.reset();
    if (arg == "--script" || arg == "--shots") {
        const auto v = optionValue(argc, argv, i);
        // An empty value is refused because an empty string in `script` or `shots` stands for "not
        // given" further on.
        if (!v || v->empty()) {
            problem = arg == "--script" ? "--script needs a value" : "--shots needs a folder";
        } else {
            (arg == "--script" ? o.script : o.shots) = *v;
        }
    } else if (arg == "--seed") {
        const auto v = optionValue(argc, argv, i);
        const auto seed = v ? wholeNumber<std::uint64_t>(*v) : std::nullopt;
        if (!seed) {
            problem = "--seed needs a whole number";
        }
        // Kept as an optional, so a seed of 0 still counts as given; without one, begin() leaves
        // the random generator alone.
        o.seed = seed;
    } else if (arg == "--window") {
        const auto v = optionValue(argc, argv, i);
        const auto size = v ? windowSize(*v, maxWindowSide) : std::nullopt;
        if (!size) {
            const std::string side = std::to_string(maxWindowSide);
            problem =
                "--window needs WxH from 1x1 to " + side + "x" + side + ", for example 1280x720";
        } else {
            o.window = *size;
        }
    } else if (arg == "--rate-url" || arg == "--more-games-url") {
        const auto v = optionValue(argc, argv, i);
        if (!v) {
            problem = std::string(arg) + " needs an address";
        } else {
            (arg == "--rate-url" ? o.rateUrl : o.moreGamesUrl) = *v;
        }
    } else if (arg == "--simulate-ads") {
        o.simulateAds = true;
    } else if (arg == "--stats") {
        o.stats = true;
    } else if (arg == "--autoplay") {
        o.autoplay = true;
        problem = optionalLevel(argc, argv, i, o.autoplayLevel);
    } else {
        return false;
    }
    return true;
}

} // namespace

engine::OutsideLinks outsideLinks(const StartOptions& o) {
    engine::OutsideLinks links;
    links.setAddress("openRateUs", o.rateUrl);
    links.setAddress("openURL", o.moreGamesUrl);
    return links;
}

std::optional<std::string> readOptions(int argc, char** argv, StartOptions& o, int maxWindowSide,
                                       const OwnOption& own) {
    for (int i = 1; i < argc; ++i) {
        std::optional<std::string> problem;
        // The program's own reader is asked only about what the shared options did not take, so it
        // cannot redefine one of them.
        if (!readStartOption(argc, argv, i, o, maxWindowSide, problem) &&
            !own(argc, argv, i, problem)) {
            return "unknown option '" + std::string(argv[i]) + "'";
        }
        // The first problem stops the reading; `o` then already holds the options before it.
        if (problem) {
            return problem;
        }
    }
    // Checked after the loop, so the order of the options on the command line does not matter.
    if (o.autoplay && !o.script.empty()) {
        return "--autoplay and --script exclude each other";
    }
    // Only the autoplay branch of begin() uses the folder; alone, the option would do nothing.
    if (!o.shots.empty() && !o.autoplay) {
        return "--shots goes with --autoplay";
    }
    return std::nullopt;
}

Startup::Startup(StartOptions options)
    : options_(std::move(options)), callbacks_(postingHostCallbacks()) {}

// Defined here, where AppDelegate's header is included, since a unique_ptr can delete only a
// complete type.
Startup::~Startup() = default;

bool Startup::readScript() {
    // Running without a script is valid, hence true.
    if (options_.script.empty()) {
        return true;
    }
    script_ = loadScript(options_.script);
    if (!script_.ok()) {
        std::cerr << script_.error << '\n';
        return false;
    }
    return true;
}

void Startup::begin(const std::string& assetsRoot, bool drawn) {
    logStartHook();
    engine::Assets::setRoot(assetsRoot);
    if (options_.seed) {
        engine::seedRandom(*options_.seed);
    }
    if (options_.autoplay) {
        if (!options_.shots.empty()) {
            // With an error_code a failure does not throw, and the start goes on without the
            // folder; the ScriptRunner logs each frame it cannot save.
            std::error_code error;
            std::filesystem::create_directories(options_.shots, error);
        }
        autoplay_.emplace(Autoplay::Options{
            .firstLevel = options_.autoplayLevel, .shotsDir = options_.shots, .drawn = drawn});
    }
}

bool Startup::launch(engine::Platform& platform, engine::Store& store, engine::HostCalls& host) {
    // Stored before anything can fail, so that end() flushes the store after a failed launch too.
    // Both objects stay the caller's and must outlive their use here.
    platform_ = &platform;
    store_ = &store;
    engine::Director& director = engine::Director::instance();
    director.setStore(&store);
    engine::setHostCalls(&host);
    // The game's quit ends the loop, so that the program's end flushes the store.
    quitApp = [] { engine::Director::instance().end(); };

    app_ = std::make_unique<AppDelegate>(menuScreens());
    // Must precede init: GL attributes take effect only when a context is created.
    app_->initGLContextAttrs();
    if (!platform.init(options_.window)) {
        return false;
    }
    // The platform's init attached its view, renderer and audio to the director.
    if (!app_->applicationDidFinishLaunching()) {
        engine::log(engine::LogPriority::Error, kTag, "the game did not launch");
        return false;
    }
    // After the launch, which turns the statistics off as the game asks.
    director.setDisplayStats(options_.stats);
    return true;
}

ScriptRunner& Startup::runner() {
    // Built once, on the first call, because the script's commands are moved out of script_. The
    // unscripted wait of 600 s comes to 36000 stepped frames at 1/60 s, unless the game ends
    // sooner.
    if (!runner_) {
        runner_ = std::make_unique<ScriptRunner>(scripted() ? std::move(script_.commands)
                                                            : unscriptedRun(),
                                                 *platform_, *app_, callbacks_);
        if (autoplay_) {
            // The source captures `this`, so the Startup must stay at its address while the runner
            // is in use.
            runner_->setSource(
                [this](std::vector<ScriptCommand>& next) { return autoplay_->next(next); });
        }
    }
    return *runner_;
}

void Startup::end() {
    engine::setHostCalls(nullptr);
    // Null when launch() was never reached, in which case there is nothing to flush.
    if (store_) {
        store_->flush();
    }
}

} // namespace harness
