// WebHost: the host activity in a browser page, as the desktop's: it answers the game's host
// calls ("openURL", "openRateUs", "ShowFullScreenAd", "ShowRewardedVideo", each "()V") by
// logging them ("D/host: ShowFullScreenAd") and shows no adverts. The two that link out (rate,
// more games) first show the grown-ups' gate (OutsideLinks) as a dialog over the game (the page's
// Module.planecareGate), at the start of the next frame, with the game paused and silent as in
// the background (setOnGate); passed, the address set for it opens in a new tab; failed,
// dismissed or without an address, nothing does, and the game goes on. With simulated adverts a
// banner reports loaded 3 s after start() and a rewarded video reports closed 2 s after each
// request, from the browser's timers (a page has no threads); the callbacks hand their work to
// the main loop as a host's do. Knows nothing of the game beyond the host calls.
#pragma once

#include "engine/platform/HostCalls.h"
#include "engine/platform/OutsideLinks.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class WebHost : public HostCalls {
public:
    using Callback = std::function<void(bool)>;
    static constexpr double kBannerDelayMs = 3000;
    static constexpr double kVideoDelayMs = 2000;

    WebHost(Callback bannerLoaded, Callback videoClosed, bool simulateAds);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    bool callStaticVoidMethod(const char* classPath, const char* method,
                              const char* signature) override;
    // What rate and more games open, and what pauses the game under the gate (true) and lets
    // it go on (false).
    void setOutsideLinks(OutsideLinks links) { links_ = std::move(links); }
    void setOnGate(std::function<void(bool shown)> onGate) { onGate_ = std::move(onGate); }
    // The page's answer to the gate: the index of the choice picked, -1 when dismissed.
    void gateAnswered(int choice);

    // The app has launched: with simulated adverts, the banner's load is scheduled.
    void start();
    // Drops the timers still pending; later calls only log.
    void stop();

private:
    struct Timer {
        WebHost* host = nullptr;
        Callback* callback = nullptr;
        int id = 0;
    };
    void schedule(Callback* callback, double delayMs);
    static void fire(void* timer);
    void showGate(const std::string& method);

    Callback bannerLoaded_;
    Callback videoClosed_;
    const bool simulateAds_;
    bool stopped_ = false;
    std::vector<std::unique_ptr<Timer>> timers_;
    OutsideLinks links_;
    std::function<void(bool)> onGate_;
    std::string gateMethod_; // the method whose gate shows; empty when none
    GateQuestion question_;
};

} // namespace engine
