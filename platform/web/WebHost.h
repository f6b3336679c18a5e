// WebHost: the host activity in a browser page, as the desktop's: it answers the game's host
// calls ("openURL", "openRateUs", "ShowFullScreenAd", "ShowRewardedVideo", each "()V") by
// logging them ("D/host: ShowFullScreenAd"), shows no adverts and opens no pages. With simulated
// adverts a banner reports loaded 3 s after start() and a rewarded video reports closed 2 s
// after each request, from the browser's timers (a page has no threads); the callbacks hand
// their work to the main loop as a host's do. Knows nothing of the game beyond the host calls.
#pragma once

#include "engine/platform/HostCalls.h"

#include <functional>
#include <memory>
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

    Callback bannerLoaded_;
    Callback videoClosed_;
    const bool simulateAds_;
    bool stopped_ = false;
    std::vector<std::unique_ptr<Timer>> timers_;
};

} // namespace engine
