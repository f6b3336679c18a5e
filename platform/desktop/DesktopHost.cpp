// The desktop host activity (see DesktopHost.h).
#include "platform/desktop/DesktopHost.h"

#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace engine {
namespace {

// Answers the game's host calls by name: known ones are logged, and on top of that a rewarded
// video can schedule a callback and an outside link posts a gate to the director. Two threads
// share the work. The gate and its flag stay on the main thread, while the simulation thread
// sleeps in run() until the earliest entry in pending_ is due. The mutex guards pending_ and
// stopping_, and stop() ends that thread for good.
constexpr const char* kTag = "host";
constexpr const char* kVoidSignature = "()V";
constexpr const char* kMethods[] = {"openURL", "openRateUs", "ShowFullScreenAd",
                                    "ShowRewardedVideo"};

// Null names are turned away first, since strcmp must not be given them; a known name with another
// signature is refused too.
bool isHostMethod(const char* method, const char* signature) {
    if (!method || !signature || std::strcmp(signature, kVoidSignature) != 0) {
        return false;
    }
    return std::any_of(std::begin(kMethods), std::end(kMethods),
                       [method](const char* m) { return std::strcmp(m, method) == 0; });
}

} // namespace

DesktopHost::DesktopHost(Callback bannerLoaded, Callback videoClosed, bool simulateAds,
                         std::chrono::milliseconds bannerDelay,
                         std::chrono::milliseconds videoDelay)
    : bannerLoaded_(std::move(bannerLoaded)), videoClosed_(std::move(videoClosed)),
      simulateAds_(simulateAds), bannerDelay_(bannerDelay), videoDelay_(videoDelay) {
    if (simulateAds_) {
        thread_ = std::thread([this] { run(); });
    }
}

DesktopHost::~DesktopHost() {
    stop();
}

bool DesktopHost::callStaticVoidMethod(const char* classPath, const char* method,
                                       const char* signature) {
    (void)classPath;
    if (!isHostMethod(method, signature)) {
        return false;
    }
    engine::log(engine::LogPriority::Debug, kTag, "%s", method);
    if (simulateAds_ && std::strcmp(method, "ShowRewardedVideo") == 0) {
        // Only the member's address is queued, so the callback must stay in place until the thread
        // is joined.
        schedule(&videoClosed_, videoDelay_);
    }
    // The game's call returns at once, as on a phone; the gate waits for the frame's work to end.
    if (OutsideLinks::linksOut(method)) {
        // The name is copied into a string because the caller's pointer need not outlive this
        // call.
        Director::instance().post([this, m = std::string(method)] { gate(m); });
    }
    return true;
}

void DesktopHost::setOutsideLinks(OutsideLinks links, AskGate ask, OpenAddress open) {
    links_ = std::move(links);
    ask_ = std::move(ask);
    open_ = std::move(open);
}

void DesktopHost::gate(const std::string& method) {
    // A request that arrives while ask_ is still waiting is dropped, not queued.
    if (gating_) {
        return; // one gate at a time
    }
    gating_ = true;
    // Paused and silent under the gate, as in the background (unless it is there already).
    Director& director = Director::instance();
    Application* app = Application::instance();
    // Remembered so that a game already paused before the gate is not resumed after it.
    const bool pause = app != nullptr && !director.isPaused();
    if (pause) {
        app->applicationDidEnterBackground();
    }
    // Stays -1 when there is nobody to ask, which matches no choice, so the gate counts as failed.
    int answer = -1;
    const GateQuestion question = makeGateQuestion(std::random_device()());
    if (ask_) {
        answer = ask_(question);
    } else {
        log(LogPriority::Info, kTag, "%s: no window to ask a grown-up in", method.c_str());
    }
    if (const std::optional<std::string> address =
            links_.afterGate(method, answer == question.right)) {
        if (open_) {
            open_(*address);
        }
    }
    if (pause) {
        app->applicationWillEnterForeground();
    }
    gating_ = false;
}

void DesktopHost::start() {
    if (simulateAds_) {
        schedule(&bannerLoaded_, bannerDelay_);
    }
}

void DesktopHost::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    wake_.notify_all();
    // Joined outside the lock, because run() needs the mutex to leave its loop. A callback already
    // running finishes first. Not joinable without simulated adverts or on a second stop.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DesktopHost::schedule(Callback* callback, std::chrono::milliseconds delay) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        pending_.push_back({Clock::now() + delay, callback});
    }
    wake_.notify_all();
}

void DesktopHost::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto next =
            std::min_element(pending_.begin(), pending_.end(),
                             [](const Pending& a, const Pending& b) { return a.due < b.due; });
        const Clock::time_point due = next->due;
        if (Clock::now() < due) {
            // A new entry ends this wait early and the earliest is picked again: with a banner due
            // at 3000 ms, a video requested at 500 ms is due at 2500 ms and goes first.
            wake_.wait_until(lock, due);
            continue;
        }
        // Taken before the erase, which invalidates the iterator.
        Callback* callback = next->callback;
        pending_.erase(next);
        // Called without the lock, so a callback may take its time or call back in.
        lock.unlock();
        if (*callback) {
            (*callback)(true);
        }
        // Held again before the loop reads stopping_ and pending_.
        lock.lock();
    }
}

} // namespace engine
