// DesktopHost: the host activity on the desktop. It answers the game's host calls ("openURL",
// "openRateUs", "ShowFullScreenAd", "ShowRewardedVideo", each "()V") by logging them
// ("D/host: ShowFullScreenAd"); it shows no adverts. The two that link out (rate, more games)
// first ask a grown-up (the gate of OutsideLinks, asked by the program's AskGate: a dialog of the
// window), at the start of the next frame, with the game paused and silent as in the background;
// passed, the address set for it is opened (OpenAddress: the desktop's browser); failed,
// dismissed or without an address, nothing is, and the game goes on. With simulated adverts it
// behaves like a phone's host in time: a banner reports loaded 3 s after start() and a rewarded
// video reports closed 2 s after each request, from a thread of its own, in real time. The
// callbacks it is given run on that thread and must hand their work to the main thread
// themselves. Knows nothing of the game beyond the host-call interface.
#pragma once

#include "engine/platform/HostCalls.h"
#include "engine/platform/OutsideLinks.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class DesktopHost : public HostCalls {
public:
    using Callback = std::function<void(bool)>;
    // Shows the gate and waits for the answer: the index of the choice picked, -1 when dismissed.
    using AskGate = std::function<int(const GateQuestion&)>;
    // Opens a web address outside the game.
    using OpenAddress = std::function<void(const std::string&)>;
    static constexpr std::chrono::milliseconds kBannerDelay{3000};
    static constexpr std::chrono::milliseconds kVideoDelay{2000};

    // The delays are a phone's; tests shorten them.
    DesktopHost(Callback bannerLoaded, Callback videoClosed, bool simulateAds,
                std::chrono::milliseconds bannerDelay = kBannerDelay,
                std::chrono::milliseconds videoDelay = kVideoDelay);
    // Stops and joins the simulation thread.
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Main thread. False when the class has no such method (the call is then skipped).
    bool callStaticVoidMethod(const char* classPath, const char* method,
                              const char* signature) override;

    // What rate and more games open, and how the gate is asked and an address opened. Without
    // an AskGate (no window to ask in) the gate is never passed.
    void setOutsideLinks(OutsideLinks links, AskGate ask, OpenAddress open);

    // The app has launched: with simulated adverts, the banner's load is scheduled.
    void start();
    // Drops what is still pending and joins the thread; later calls only log.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        Callback* callback;
    };
    void schedule(Callback* callback, std::chrono::milliseconds delay);
    void run();
    // Main thread: the gate for `method`, then what it leads to.
    void gate(const std::string& method);

    Callback bannerLoaded_;
    Callback videoClosed_;
    OutsideLinks links_;
    AskGate ask_;
    OpenAddress open_;
    bool gating_ = false;
    const bool simulateAds_;
    const std::chrono::milliseconds bannerDelay_;
    const std::chrono::milliseconds videoDelay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace engine
