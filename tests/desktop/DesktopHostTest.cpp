// The desktop host as the game meets it: each host call logged and answered, unknown methods
// refused, and with simulated adverts the two callbacks arriving from another thread after their
// delays (shortened here), never after stop().
#include "platform/desktop/DesktopHost.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktoptest {
namespace {

using namespace std::chrono_literals;

// What the callbacks saw, waited for across threads.
struct Callbacks {
    // Guards both lists: the callbacks fill them on the host's thread while the test reads on its
    // own.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;

    // The callback keeps a pointer to this object, so the Callbacks must outlive the host; the
    // tests declare it first. A call with true is stored as "banner 1".
    engine::DesktopHost::Callback record(const char* what) {
        return [this, what](bool value) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(std::string(what) + (value ? " 1" : " 0"));
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before sleeping, so a call that came earlier counts. After 5 s
        // it gives false, and a callback that never comes fails the test instead of hanging it.
        return changed.wait_for(lock, 5s, [&] { return calls.size() >= n; });
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// Compares whole lines, so prefix and method name must both match exactly.
bool logged(const std::string& line) {
    const auto& lines = engine::logHistory();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DesktopHostTest, LogsAndAnswersTheFourHostMethodsOnly) {
    engine::clearLogHistory();
    Callbacks cb;
    engine::DesktopHost host(cb.record("banner"), cb.record("video"), false);
    for (const char* method : {"openURL", "openRateUs", "ShowFullScreenAd", "ShowRewardedVideo"}) {
        EXPECT_TRUE(host.callStaticVoidMethod("com/x/App", method, "()V")) << method;
        EXPECT_TRUE(logged(std::string("D/host: ") + method)) << method;
    }
    EXPECT_FALSE(host.callStaticVoidMethod("com/x/App", "openShop", "()V"));
    // A known name with another signature is refused too: the lookup goes by both.
    EXPECT_FALSE(host.callStaticVoidMethod("com/x/App", "openURL", "(Z)V"));
    EXPECT_EQ(engine::logHistory().size(), 4u) << "a failed lookup is silent";
    host.start();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(cb.seen().empty()) << "no adverts without the simulation";
}

TEST(DesktopHostTest, SimulatedAdvertsCallBackFromTheirOwnThreadAfterTheDelays) {
    Callbacks cb;
    engine::DesktopHost host(cb.record("banner"), cb.record("video"), true, 20ms, 10ms);
    // Taken before start(), so the measured time cannot come out shorter than the delay.
    const auto started = std::chrono::steady_clock::now();
    host.start();
    ASSERT_TRUE(cb.waitFor(1));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
    host.callStaticVoidMethod("com/x/App", "ShowRewardedVideo", "()V");
    // Answered, but it brings no callback: the list below holds two entries, not three.
    host.callStaticVoidMethod("com/x/App", "ShowFullScreenAd", "()V");
    ASSERT_TRUE(cb.waitFor(2));
    // Ends the host's thread, so the loop below can read cb.threads without the lock.
    host.stop();
    EXPECT_EQ(cb.seen(), (std::vector<std::string>{"banner 1", "video 1"}));
    for (std::thread::id id : cb.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(DesktopHostTest, StopDropsWhatIsPendingAndJoinsAtOnce) {
    Callbacks cb;
    const auto started = std::chrono::steady_clock::now();
    {
        // Delays of 10 s against a limit of 5 s: the test passes only if stopping cuts the wait
        // short.
        engine::DesktopHost host(cb.record("banner"), cb.record("video"), true, 10s, 10s);
        host.start();
        host.callStaticVoidMethod("com/x/App", "ShowRewardedVideo", "()V");
        host.stop();
        // Started once more and left to the destructor, which must end as quickly as stop() and
        // call nothing back.
        host.start();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(cb.seen().empty());
}

} // namespace
} // namespace desktoptest
