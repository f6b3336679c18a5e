// BridgeClass: every call from the game into the host activity, and the native side of the two
// host callbacks. Static functions only; never instantiated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BridgeClass {
public:
    BridgeClass() = delete;

    static void openURL();
    static void openRateUs();
    static void ShowFullScreenAd();
    static void ShowRewardedVideo();

    static void setRewardedVideoClosed();
    static void scaleMyView();

    // Host methods asked for since start, in order (for the script runner's dump).
    static const std::vector<std::string>& calledMethods();
};

// The host class path in slash form, fixed at build time.
extern const char* const hostClassPath;

// The work of the two host callbacks, run on the main thread. The exported JNI functions and the
// desktop host post these with Director::post.
void callScaleMyView(std::uint8_t result);
void callSetRewardedVideoClosed(std::uint8_t result);
