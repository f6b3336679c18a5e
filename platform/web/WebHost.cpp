// The host activity in a browser page (see WebHost.h). Needs emscripten's timers and the log.
#include "platform/web/WebHost.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

namespace engine {
namespace {

// Answers the game's host calls by name and runs the two slower replies: the gate in front of
// outside links, and the simulated adverts' timers. A call that links out is posted to the
// director, showGate() puts the question to the page, and the page's answer comes back through
// planecare_gate_answered() to gateAnswered(), which opens the tab. Timers belong to the host and
// point back to it, so stop() has to cancel them before it goes; the destructor does so.
constexpr const char* kTag = "host";
constexpr const char* kMethods[] = {"openURL", "openRateUs", "ShowFullScreenAd",
                                    "ShowRewardedVideo"};

// The host whose gate the page answers.
WebHost* gGateHost = nullptr;

// clang-format off
EM_JS(void, planecare_gate_show, (int a, int b, int c0, int c1, int c2), {
    if (Module['planecareGate']) {
        Module['planecareGate'].show(a, b, [c0, c1, c2]);
    } else {
        // A page without a gate answers at once, while showGate() is still running; showGate()
        // therefore sets its state before this call.
        Module['_planecare_gate_answered'](-1);
    }
});

// In the page's answer to the gate, a click: a new tab may open there.
EM_JS(void, planecare_open_tab, (const char* address), {
    window.open(UTF8ToString(address), '_blank', 'noopener,noreferrer');
});
// clang-format on

} // namespace

// A late answer, after the host is destroyed, finds a null pointer and is dropped.
extern "C" EMSCRIPTEN_KEEPALIVE void planecare_gate_answered(int choice) {
    if (gGateHost != nullptr) {
        gGateHost->gateAnswered(choice);
    }
}

WebHost::WebHost(Callback bannerLoaded, Callback videoClosed, bool simulateAds)
    : bannerLoaded_(std::move(bannerLoaded)), videoClosed_(std::move(videoClosed)),
      simulateAds_(simulateAds) {}

WebHost::~WebHost() {
    stop();
    if (gGateHost == this) {
        gGateHost = nullptr;
    }
}

bool WebHost::callStaticVoidMethod(const char* classPath, const char* method,
                                   const char* signature) {
    (void)classPath;
    // False tells the caller that the method is unknown here; both the name and the signature must
    // match exactly.
    if (method == nullptr || signature == nullptr || std::strcmp(signature, "()V") != 0 ||
        std::none_of(std::begin(kMethods), std::end(kMethods),
                     [method](const char* m) { return std::strcmp(m, method) == 0; })) {
        return false;
    }
    log(LogPriority::Debug, kTag, "%s", method);
    if (simulateAds_ && std::strcmp(method, "ShowRewardedVideo") == 0) {
        schedule(&videoClosed_, kVideoDelayMs);
    }
    // The game's call returns at once, as on a phone; the gate shows once the frame's work ends.
    if (OutsideLinks::linksOut(method)) {
        // The name is copied into the lambda because the caller's pointer need not outlive this
        // call.
        Director::instance().post([this, m = std::string(method)] { showGate(m); });
    }
    return true;
}

void WebHost::showGate(const std::string& method) {
    // stopped_ is tested here as well, since the post may run after stop().
    if (!gateMethod_.empty() || stopped_) {
        return; // one gate at a time
    }
    gateMethod_ = method;
    gGateHost = this;
    if (onGate_) {
        onGate_(true);
    }
    question_ = makeGateQuestion(std::random_device()());
    planecare_gate_show(question_.a, question_.b, question_.choices[0], question_.choices[1],
                        question_.choices[2]);
}

void WebHost::gateAnswered(int choice) {
    if (gateMethod_.empty()) {
        return;
    }
    // A moved-from string has no guaranteed content, so it is cleared explicitly. Doing it first
    // makes a second answer return above and lets a new gate be shown.
    const std::string method = std::move(gateMethod_);
    gateMethod_.clear();
    if (const std::optional<std::string> address =
            links_.afterGate(method, choice == question_.right)) {
        planecare_open_tab(address->c_str());
    }
    if (onGate_) {
        onGate_(false);
    }
}

void WebHost::start() {
    if (simulateAds_) {
        schedule(&bannerLoaded_, kBannerDelayMs);
    }
}

// stopped_ is not set back, so a later start() schedules nothing.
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
    // The browser keeps the Timer's address, so each one is allocated on its own: growing the
    // vector moves the pointers, not the timers.
    timers_.push_back(std::make_unique<Timer>(Timer{this, callback, 0}));
    Timer* t = timers_.back().get();
    t->id = emscripten_set_timeout(&WebHost::fire, delayMs, t);
}

void WebHost::fire(void* data) {
    auto* t = static_cast<Timer*>(data);
    // Both are copied out because the erase below destroys the timer. It goes before the callback
    // runs, so a callback that schedules or stops does not meet a timer that has already fired.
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
