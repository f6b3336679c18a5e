// The host activity in a browser page (see WebHost.h). Needs emscripten's timers and the log.
#include "platform/web/WebHost.h"

#include "engine/base/Log.h"

#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace engine {
namespace {

constexpr const char* kTag = "host";
constexpr const char* kMethods[] = {"openURL", "openRateUs", "ShowFullScreenAd",
                                    "ShowRewardedVideo"};

} // namespace

WebHost::WebHost(Callback bannerLoaded, Callback videoClosed, bool simulateAds)
    : bannerLoaded_(std::move(bannerLoaded)), videoClosed_(std::move(videoClosed)),
      simulateAds_(simulateAds) {}

WebHost::~WebHost() {
    stop();
}

bool WebHost::callStaticVoidMethod(const char* classPath, const char* method,
                                   const char* signature) {
    (void)classPath;
    if (method == nullptr || signature == nullptr || std::strcmp(signature, "()V") != 0 ||
        std::none_of(std::begin(kMethods), std::end(kMethods),
                     [method](const char* m) { return std::strcmp(m, method) == 0; })) {
        return false;
    }
    log(LogPriority::Debug, kTag, "%s", method);
    if (simulateAds_ && std::strcmp(method, "ShowRewardedVideo") == 0) {
        schedule(&videoClosed_, kVideoDelayMs);
    }
    return true;
}

void WebHost::start() {
    if (simulateAds_) {
        schedule(&bannerLoaded_, kBannerDelayMs);
    }
}

void WebHost::stop() {
    stopped_ = true;
    for (const std::unique_ptr<Timer>& t : timers_) {
        emscripten_clear_timeout(t->id);
    }
    timers_.clear();
}

void WebHost::schedule(Callback* callback, double delayMs) {
    if (stopped_) {
        return;
    }
    timers_.push_back(std::make_unique<Timer>(Timer{this, callback, 0}));
    Timer* t = timers_.back().get();
    t->id = emscripten_set_timeout(&WebHost::fire, delayMs, t);
}

void WebHost::fire(void* data) {
    auto* t = static_cast<Timer*>(data);
    WebHost* host = t->host;
    Callback* callback = t->callback;
    auto& timers = host->timers_;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [t](const std::unique_ptr<Timer>& p) { return p.get() == t; }),
                 timers.end());
    if (!host->stopped_ && *callback) {
        (*callback)(true);
    }
}

} // namespace engine
