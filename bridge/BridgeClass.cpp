// BridgeClass and the work of the two host callbacks (see BridgeClass.h). Every host method is a
// static "()V" method of the host class; a missing method or host is skipped silently. The store
// and the running scene belong to the main thread, so everything here runs there.
#include "bridge/BridgeClass.h"

#include "app/Globals.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/platform/HostCalls.h"
#include "engine/store/Store.h"

const char* const hostClassPath = PLANECARE_HOST_CLASS;

namespace {

constexpr const char* kTag = "BridgeClass";
constexpr const char* kVoidSignature = "()V";

constexpr const char* kAdScaleKey = "AdScaleRatio";
constexpr const char* kAdLoadedKey = "isAdLoaded";
constexpr const char* kVideoClosedKey = "isVideoClosed";

// Design heights and the banner strip taken off them.
constexpr double kLandscapeHeight = 768.0;
constexpr double kPortraitHeight = 1024.0;
constexpr double kBannerStrip = 90.0;
constexpr double kBannerStripTall = 75.0;
constexpr float kScaleSeconds = 0.5f;

std::vector<std::string>& called() {
    static std::vector<std::string> methods;
    return methods;
}

void callHost(const char* method) {
    called().emplace_back(method);
    if (engine::HostCalls* host = engine::hostCalls()) {
        host->callStaticVoidMethod(hostClassPath, method, kVoidSignature);
    }
}

engine::Store* store() {
    return engine::Director::instance().store();
}

void storeBool(const char* key, bool value, bool flush) {
    if (engine::Store* s = store()) {
        s->setBool(key, value);
        if (flush) {
            s->flush();
        }
    }
}

} // namespace

void BridgeClass::openURL() {
    callHost("openURL");
}

void BridgeClass::openRateUs() {
    callHost("openRateUs");
}

void BridgeClass::ShowFullScreenAd() {
    callHost("ShowFullScreenAd");
}

void BridgeClass::ShowRewardedVideo() {
    storeBool(kVideoClosedKey, false, true);
    callHost("ShowRewardedVideo");
}

void BridgeClass::setRewardedVideoClosed() {
    storeBool(kVideoClosedKey, true, true);
}

void BridgeClass::scaleMyView() {
    engine::Director& director = engine::Director::instance();
    engine::Scene* scene = director.runningScene();
    if (!scene) {
        return;
    }
    float ratio = 1.0f;
    engine::Store* s = store();
    if (s && s->getBool(kAdLoadedKey)) {
        const engine::Size win = director.winSize();
        const double height = win.width > win.height ? kLandscapeHeight : kPortraitHeight;
        const double freeHeight = height - (isIphone5 ? kBannerStripTall : kBannerStrip);
        ratio = static_cast<float>(freeHeight / height);
    }
    engine::log(engine::LogPriority::Debug, kTag, "Ratio : %f", static_cast<double>(ratio));
    if (s) {
        s->setFloat(kAdScaleKey, ratio);
        s->flush();
    }
    scene->runAction(engine::ScaleTo::create(kScaleSeconds, 1.0f, ratio));
}

const std::vector<std::string>& BridgeClass::calledMethods() {
    return called();
}

void callScaleMyView(std::uint8_t result) {
    const bool loaded = result != 0;
    engine::log(engine::LogPriority::Debug, kTag, "RESULT == %d", loaded ? 1 : 0);
    if (!loaded) {
        return;
    }
    // Flushed together with the ratio that scaleMyView writes next.
    storeBool(kAdLoadedKey, true, false);
    BridgeClass::scaleMyView();
}

void callSetRewardedVideoClosed(std::uint8_t result) {
    const bool closed = result != 0;
    engine::log(engine::LogPriority::Debug, kTag, "RESULT == %d", closed ? 1 : 0);
    if (closed) {
        BridgeClass::setRewardedVideoClosed();
    }
}
