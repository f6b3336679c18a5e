// Startup: what the desktop program and the browser program do alike from their options to a
// running game, written once: the options both take, the script read whole, the first line of
// the log, the assets' folder, the random seed, the autoplay and its shots folder, the launch on
// the program's platform, store and host (host calls, the game's quit, the application object,
// the platform's init, the launch, the frame statistics), the script runner with the autoplay as
// its source, and the end (no more host calls, the store flushed). Each program keeps what its
// platform needs: its own options, where the store lives, which platform and host it makes, how
// its frames are run and how it reports the end. Main thread only.
#pragma once

#include "engine/math/Rect.h"
#include "engine/platform/OutsideLinks.h"
#include "harness/Autoplay.h"
#include "harness/HostCallbacks.h"
#include "harness/Script.h"
#include "harness/ScriptRunner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class AppDelegate;

namespace engine {
class HostCalls;
class Platform;
class Store;
} // namespace engine

namespace harness {

// Exit statuses of a run: 0 when it ends normally.
inline constexpr int kExitFailed = 1; // the platform or the launch failed, or the autoplay stuck
inline constexpr int kExitUsage = 2;  // bad options, or a script that cannot be read or parsed

// The options both programs take.
struct StartOptions {
    std::string script{};
    std::optional<std::uint64_t> seed{};
    engine::Size window{0, 0};
    bool simulateAds = false;
    bool stats = false;
    bool autoplay = false;
    int autoplayLevel = 1;
    std::string shots{};
    // What rate and more games open once a grown-up has passed the gate (the program's build
    // gives the defaults; empty: nothing).
    std::string rateUrl{};
    std::string moreGamesUrl{};
};

// The addresses of `o` for the hosts (an address that is not http or https is refused there,
// with one log line).
engine::OutsideLinks outsideLinks(const StartOptions& o);

// A program's own option: when argv[i] is one, reads it (stepping i over its value), sets
// `problem` to what is wrong with it, if anything, and returns true; false for any other.
using OwnOption =
    std::function<bool(int argc, char** argv, int& i, std::optional<std::string>& problem)>;

// Reads every argument: the options both programs take (--script FILE, --seed N, --window WxH with
// sides up to `maxWindowSide`, --simulate-ads, --stats, --autoplay [N], --shots DIR,
// --rate-url URL, --more-games-url URL) into `o`,
// the program's own through `own`. Returns what is wrong (the first bad or unknown option, or
// --autoplay with --script, --shots without --autoplay), or nothing.
std::optional<std::string> readOptions(int argc, char** argv, StartOptions& o, int maxWindowSide,
                                       const OwnOption& own);

class Startup {
public:
    explicit Startup(StartOptions options);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    const StartOptions& options() const { return options_; }

    // Reads the whole script first, so that a bad line fails before anything starts: false, with
    // the script's one line on standard error, when it cannot be read or parsed.
    bool readScript();
    // The run begins: its first log line (as on the phone when the host loads the library), the
    // assets' folder, the seed, and with --autoplay the autoplay and its shots folder. `drawn`:
    // the frames are drawn, so the shots hold pictures as well as dumps.
    void begin(const std::string& assetsRoot, bool drawn);

    // The host's two callbacks, for the program's host and the script's host lines.
    const HostCallbacks& hostCallbacks() const { return callbacks_; }

    // Launches the game on `platform` (made, not yet initialised), keeping what is earned in
    // `store` and sending the host calls to `host`; the game's quit ends the director's loop.
    // False, with one log line, when the platform or the launch fails.
    bool launch(engine::Platform& platform, engine::Store& store, engine::HostCalls& host);

    // Whether the run carries something out: a script or the autoplay.
    bool scripted() const { return options_.autoplay || !options_.script.empty(); }
    // After a launch: the runner of the script, of the autoplay, or without either of a stepped
    // run that waits until the game ends or its time is up.
    ScriptRunner& runner();
    bool autoplayFailed() const { return autoplay_ && autoplay_->failed(); }

    // The run's end: the host calls are let go and the store is flushed.
    void end();

private:
    StartOptions options_;
    Script script_;
    HostCallbacks callbacks_;
    std::optional<Autoplay> autoplay_;
    std::unique_ptr<AppDelegate> app_;
    engine::Platform* platform_ = nullptr;
    engine::Store* store_ = nullptr;
    std::unique_ptr<ScriptRunner> runner_;
};

} // namespace harness
