// The monkey: the whole game driven in-process by a seeded stream of random input, the way a
// small child at a tablet would: taps and drags (mostly on what is there to touch, read from the
// running scene, now and then anywhere), stray touch phases, the back key and other keys, going to
// the background and back, the host's two callbacks from a thread of their own (and the video's
// close soon after the game asks for one, so locked levels open), odd frame lengths, and the
// process restarted on the same store whenever the game quits itself or now and then at random.
//
//     planecare_monkey --events N [--seed S] [--store FILE] [--assets DIR]
//
// It checks, as it goes and at the end, that the store file is always whole (never moved aside,
// never unparsable), that a scene is always running, and that no error line came from the store;
// it prints its figures (events, frames, screens visited, memory) and exits 0, or 1 with the
// first failed check. Sanitizer reports end the process by themselves; tests/monkey/soak.py runs
// this program and reads them. Needs the game, the headless platform and the built assets.
#include "app/AppDelegate.h"
#include "app/Globals.h"
#include "app/Quit.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/HostCalls.h"
#include "engine/store/Store.h"
#include "harness/Dump.h"
#include "harness/HostCallbacks.h"
#include "menus/MenuScreens.h"
#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr engine::Size kWindows[] = {{1280, 720}, {1024, 768}, {720, 1280}, {2048, 1536}};
constexpr int kTouchId = 0;
constexpr int kOtherTouchId = 1;
// The log history is dropped this often, so that it does not grow with the run.
constexpr long kLogTrimEvents = 1000;

// Counts the host calls; a rewarded video asked for is answered soon after.
class MonkeyHost : public engine::HostCalls {
public:
    bool callStaticVoidMethod(const char*, const char* method, const char*) override {
        ++calls;
        if (std::string_view(method) == "ShowRewardedVideo") {
            videoAsked = true;
        }
        return true;
    }
    long calls = 0;
    bool videoAsked = false;
};

struct Options {
    long events = 1000;
    std::uint64_t seed = 1;
    std::string store;
    std::string assets;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const std::string_view value = argv[i + 1];
        const auto whole = [&](auto& out) {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
            return ec == std::errc() && end == value.data() + value.size();
        };
        if (key == "--events" && whole(o.events) && o.events >= 0) {
            continue;
        }
        if (key == "--seed" && whole(o.seed)) {
            continue;
        }
        if (key == "--store") {
            o.store = value;
            continue;
        }
        if (key == "--assets") {
            o.assets = value;
            continue;
        }
        return std::nullopt;
    }
    if (argc % 2 == 0) {
        return std::nullopt;
    }
    return o;
}

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

class Monkey {
public:
    explicit Monkey(const Options& o) : options_(o), rng_(o.seed) {}

    int run() {
        const auto started = std::chrono::steady_clock::now();
        engine::setLogSink([this](const std::string& line) { countLine(line); });
        launch();
        for (long e = 0; e < options_.events && !failed_; ++e) {
            event();
            if (e % kLogTrimEvents == 0) {
                engine::clearLogHistory();
            }
            if (e == options_.events / 10) {
                warmKb_ = residentKb(); // after the first screens and pictures are cached
                warmScenes_ = sceneChanges_;
            }
        }
        shutDown();
        checkStoreFile("at the end");
        engine::setLogSink(nullptr);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        report(seconds);
        if (failed_) {
            std::cerr << "monkey: FAILED: " << failure_ << '\n';
            return 1;
        }
        return 0;
    }

private:
    // --- the process ---------------------------------------------------------------------------
    void launch() {
        whichLevel = 0;
        SFX = 0;
        Music = 1;
        isIphone5 = false;
        engine::Director& director = engine::Director::instance();
        director.reset();
        window_ = kWindows[pick(std::size(kWindows))];
        platform_ = std::make_unique<engine::HeadlessPlatform>();
        if (!platform_->init(window_)) {
            fail("the headless platform did not start");
            return;
        }
        store_ = std::make_unique<engine::Store>(options_.store);
        director.setStore(store_.get());
        host_ = std::make_unique<MonkeyHost>();
        engine::setHostCalls(host_.get());
        quitApp = [this] { quitRequested_ = true; };
        engine::seedRandom(rng_());
        app_ = std::make_unique<AppDelegate>(menuScreens());
        app_->initGLContextAttrs();
        if (!app_->applicationDidFinishLaunching()) {
            fail("the game did not launch");
        }
        ++launches_;
        background_ = false;
        lastTap_.reset();
    }

    void shutDown() {
        joinHostThreads();
        engine::Director& director = engine::Director::instance();
        if (store_) {
            store_->flush(); // what the game's own quit does
        }
        director.reset();
        director.setStore(nullptr);
        engine::setHostCalls(nullptr);
        quitApp = flushStoreAndExit;
        app_.reset();
        host_.reset();
        store_.reset();
        if (platform_) {
            platform_->shutdown();
        }
        platform_.reset();
    }

    void relaunch(const char* why) {
        ++relaunches_[why];
        shutDown();
        checkStoreFile(why);
        launch();
    }

    // --- time ----------------------------------------------------------------------------------
    void frames(int n) {
        for (int i = 0; i < n && !failed_; ++i) {
            // Now and then a frame of odd length, as a busy machine gives.
            const int odd = pick(50);
            const float dt = odd == 0 ? 0.25f : odd == 1 ? 0.001f : engine::HeadlessPlatform::kStep;
            platform_->frame(dt);
            ++frames_;
            gameSeconds_ += dt;
            afterFrame();
        }
    }

    void afterFrame() {
        joinHostThreads();
        engine::Director& director = engine::Director::instance();
        const std::string screen = harness::screenName();
        if (screen != lastScreen_) {
            ++screens_[screen];
            ++sceneChanges_;
            lastScreen_ = screen;
        }
        if (director.runningScene() == nullptr) {
            fail("no scene is running");
        }
        if (host_ && host_->videoAsked) {
            host_->videoAsked = false;
            if (pick(10) < 8) {
                pendingVideoClose_ = 1 + pick(120);
            }
        }
        if (pendingVideoClose_ > 0 && --pendingVideoClose_ == 0) {
            hostCallback(false, pick(10) < 9);
        }
        if (quitRequested_ || director.hasEnded()) {
            quitRequested_ = false;
            relaunch("the game quit");
        }
    }

    // --- input ---------------------------------------------------------------------------------
    void event() {
        ++events_;
        const int roll = pick(100);
        if (roll < 30) {
            // Children tap the same thing again and again: that is also how one gets to the
            // last page of level select.
            tap(pick(3) == 0 && lastTap_ ? *lastTap_ : touchablePoint());
        } else if (roll < 38) {
            tap(anyPoint());
        } else if (roll < 52) {
            drag();
        } else if (roll < 57) {
            strayTouch();
        } else if (roll < 65) {
            key();
        } else if (roll < 80) {
            frames(1 + pick(pick(4) == 0 ? 240 : 30));
        } else if (roll < 86) {
            lifeCycle();
        } else if (roll < 95) {
            hostCallback(pick(2) == 0, pick(2) == 0);
            frames(1 + pick(3));
        } else if (roll < 96 && pick(4) == 0) {
            relaunch("a restart");
        } else {
            frames(1);
        }
    }

    void touch(engine::TouchPhase phase, engine::Vec2 view, int id = kTouchId) {
        engine::Director::instance().eventDispatcher().queueTouch(phase, id, view);
        ++touches_;
    }

    void tap(engine::Vec2 view) {
        lastTap_ = view;
        touch(engine::TouchPhase::Began, view);
        frames(1 + (pick(5) == 0 ? pick(20) : 0));
        touch(engine::TouchPhase::Ended, view);
        frames(1 + pick(3));
    }

    void drag() {
        engine::Vec2 at = pick(3) == 0 ? anyPoint() : touchablePoint();
        const engine::Vec2 to = pick(2) == 0 ? anyPoint() : touchablePoint();
        touch(engine::TouchPhase::Began, at);
        const int moves = 1 + pick(40);
        for (int i = 1; i <= moves; ++i) {
            frames(pick(3));
            const engine::Vec2 next = at + (to - at) * (1.0f / static_cast<float>(moves - i + 1));
            const engine::Vec2 wobble{static_cast<float>(pick(9)) - 4.0f,
                                      static_cast<float>(pick(9)) - 4.0f};
            at = next + wobble;
            touch(engine::TouchPhase::Moved, at);
        }
        const int end = pick(20);
        if (end < 16) {
            touch(engine::TouchPhase::Ended, at);
        } else if (end < 19) {
            touch(engine::TouchPhase::Cancelled, at);
        } // else the finger stays down: the next touch begins without an end
        frames(1 + pick(3));
    }

    // Phases out of order, a second finger, points far outside the window.
    void strayTouch() {
        static constexpr engine::TouchPhase kPhases[] = {
            engine::TouchPhase::Began, engine::TouchPhase::Moved, engine::TouchPhase::Ended,
            engine::TouchPhase::Cancelled};
        const int n = 1 + pick(4);
        for (int i = 0; i < n; ++i) {
            const engine::Vec2 p = pick(4) == 0
                                       ? engine::Vec2(static_cast<float>(pick(200000)) - 100000.0f,
                                                      static_cast<float>(pick(200000)) - 100000.0f)
                                       : anyPoint();
            touch(kPhases[pick(4)], p, pick(3) == 0 ? kOtherTouchId : kTouchId);
        }
        frames(1 + pick(3));
    }

    void key() {
        const int roll = pick(10);
        // The back key leaves a screen (and, on the main menu, the game): often enough to see
        // every way out, seldom enough to get deep into level select.
        const int code = roll < 4 ? engine::kKeyBack : roll < 9 ? pick(300) : -1 - pick(5);
        engine::Director::instance().eventDispatcher().queueKeyReleased(code);
        ++keys_;
        frames(1 + pick(3));
    }

    void lifeCycle() {
        const int roll = pick(10);
        if (roll < 7) {
            if (!background_) {
                app_->applicationDidEnterBackground();
                background_ = true;
                frames(1 + pick(60));
            }
            app_->applicationWillEnterForeground();
            background_ = false;
        } else if (roll < 9) {
            app_->applicationDidEnterBackground(); // twice in a row is possible on phones
            background_ = true;
        } else {
            app_->applicationWillEnterForeground();
            background_ = false;
        }
        ++lifeCycles_;
        frames(1 + pick(3));
    }

    // The host calls back from a thread of its own, while the game runs its next frame.
    void hostCallback(bool banner, bool flag) {
        const harness::HostCallbacks callbacks = harness::postingHostCallbacks();
        hostThreads_.emplace_back([callbacks, banner, flag] {
            (banner ? callbacks.bannerLoaded : callbacks.videoClosed)(flag);
        });
        ++hostCallbacks_;
    }

    void joinHostThreads() {
        for (std::thread& t : hostThreads_) {
            t.join();
        }
        hostThreads_.clear();
    }

    // --- where to touch ------------------------------------------------------------------------
    // A point inside something the player can see and touch: a visible sprite of the running
    // scene, its box in view coordinates.
    engine::Vec2 touchablePoint() {
        engine::Scene* scene = engine::Director::instance().runningScene();
        targets_.clear();
        if (scene != nullptr) {
            collect(scene);
        }
        if (targets_.empty()) {
            return anyPoint();
        }
        const engine::Node* n = targets_[pick(targets_.size())];
        const engine::Size size = n->contentSize();
        const engine::Vec2 local{size.width * unit(), size.height * unit()};
        return engine::Director::instance().convertToUI(n->convertToWorldSpace(local));
    }

    void collect(const engine::Node* node) {
        if (!node->isVisible()) {
            return;
        }
        if (node->typeName() == "Sprite" && node->opacity() > 0 && !node->boundingBox().isEmpty()) {
            targets_.push_back(node);
        }
        for (const auto& child : node->children()) {
            collect(child.get());
        }
    }

    // Anywhere in the window, and a little beyond its edges.
    engine::Vec2 anyPoint() {
        return {window_.width * (unit() * 1.1f - 0.05f), window_.height * (unit() * 1.1f - 0.05f)};
    }

    // --- checks --------------------------------------------------------------------------------
    void checkStoreFile(const std::string& when) {
        std::error_code ec;
        const fs::path path(options_.store);
        for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
            if (entry.path().filename().string().find(".corrupt") != std::string::npos) {
                fail(when + ": the store was moved aside to " + entry.path().string());
            }
        }
        if (!fs::exists(path)) {
            fail(when + ": the store file is gone");
            return;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        std::map<std::string, engine::Store::Value> values;
        std::string error;
        if (!engine::Store::parse(text, values, error)) {
            fail(when + ": the store file does not parse (" + error + ")");
        }
        storeKeys_ = values.size();
    }

    // Lines may come from any thread.
    void countLine(const std::string& line) {
        const bool storeError = line.starts_with("E/store: ");
        std::lock_guard<std::mutex> lock(linesMutex_);
        ++lines_[line.substr(0, 1)];
        if (storeError && !failed_) {
            failure_ = "the store reported: " + line;
            failed_ = true;
        }
    }

    void fail(const std::string& what) {
        std::lock_guard<std::mutex> lock(linesMutex_);
        if (!failed_) {
            failure_ = what + " (event " + std::to_string(events_) + ")";
            failed_ = true;
        }
    }

    void report(double seconds) const {
        const long endKb = residentKb();
        std::printf("monkey: seed %llu, %ld events in %.1f s: %ld frames (%.0f game seconds), "
                    "%ld touches, %ld keys, %ld life-cycle events, %ld host callbacks\n",
                    static_cast<unsigned long long>(options_.seed), events_, seconds, frames_,
                    gameSeconds_, touches_, keys_, lifeCycles_, hostCallbacks_);
        std::printf("monkey: %ld launches (", launches_);
        bool first = true;
        for (const auto& [why, n] : relaunches_) {
            std::printf("%s%ld after %s", first ? "" : ", ", n, why.c_str());
            first = false;
        }
        std::printf("), %ld scene changes; screens:", sceneChanges_);
        for (const auto& [screen, n] : screens_) {
            std::printf(" %s %ld", screen.empty() ? "(none)" : screen.c_str(), n);
        }
        std::printf("\nmonkey: log lines:");
        for (const auto& [letter, n] : lines_) {
            std::printf(" %s %ld", letter.c_str(), n);
        }
        const long changes = sceneChanges_ - warmScenes_;
        std::printf("; store keys %zu\nmonkey: resident memory %ld kB after warm-up, %ld kB at "
                    "the end (%+.2f kB per scene change over %ld changes)\n",
                    storeKeys_, warmKb_, endKb,
                    changes > 0 ? static_cast<double>(endKb - warmKb_) / changes : 0.0, changes);
        std::fflush(stdout);
    }

    // --- randomness ----------------------------------------------------------------------------
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
    int pick(int n) { return static_cast<int>(pick(static_cast<std::size_t>(std::max(n, 1)))); }
    float unit() { return static_cast<float>(rng_() % 1000001) / 1000000.0f; }

    Options options_;
    std::mt19937_64 rng_;
    std::unique_ptr<engine::HeadlessPlatform> platform_;
    std::unique_ptr<engine::Store> store_;
    std::unique_ptr<MonkeyHost> host_;
    std::unique_ptr<AppDelegate> app_;
    engine::Size window_;
    std::vector<std::thread> hostThreads_;
    std::vector<const engine::Node*> targets_;
    std::optional<engine::Vec2> lastTap_;
    bool quitRequested_ = false;
    bool background_ = false;
    int pendingVideoClose_ = 0;

    std::mutex linesMutex_; // guards the two below and lines_
    std::string failure_;
    std::atomic<bool> failed_ = false;
    std::map<std::string, long> lines_;
    std::map<std::string, long> screens_;
    std::map<std::string, long> relaunches_;
    std::string lastScreen_ = "-";
    long events_ = 0, frames_ = 0, touches_ = 0, keys_ = 0, lifeCycles_ = 0, hostCallbacks_ = 0;
    long launches_ = 0, sceneChanges_ = 0, warmScenes_ = 0, warmKb_ = 0;
    double gameSeconds_ = 0;
    std::size_t storeKeys_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr
            << "usage: planecare_monkey --events N [--seed S] [--store FILE] [--assets DIR]\n";
        return 2;
    }
    if (options->store.empty()) {
        options->store = (fs::temp_directory_path() /
                          ("planecare-monkey-" + std::to_string(::getpid())) / "store")
                             .string();
    }
    fs::create_directories(fs::path(options->store).parent_path());
    engine::Assets::setRoot(options->assets.empty() ? PLANECARE_ASSETS_DIR : options->assets);
    Monkey monkey(*options);
    return monkey.run();
}
