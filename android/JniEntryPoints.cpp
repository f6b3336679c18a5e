// The phone library's JNI entry points, the phone's counterpart of desktop/main.cpp: the start
// hook the VM calls when the host loads the library (the application and the JNI host), and the
// host class's two native methods. The callbacks may come on any host thread; their work is
// handed to the engine's main thread, which owns the store and the scene.
#include "android/JniEntryPoints.h"

#include "android/JniNames.h"
#include "app/AppDelegate.h"
#include "bridge/BridgeClass.h"
#include "engine/director/Director.h"
#include "engine/platform/HostCalls.h"
#include "menus/MenuScreens.h"

#include <jni.h>

namespace {
JniHost* gHost = nullptr;
} // namespace

JniHost* jniHost() {
    return gHost;
}

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) {
        return JNI_ERR;
    }
    logStartHook();
    // Both live until the process ends.
    new AppDelegate(menuScreens());
    gHost = new JniHost(vm, static_cast<JNIEnv*>(env), hostClassPath);
    engine::setHostCalls(gHost);
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL PLANECARE_JNI_NAME(callScaleMyView)(JNIEnv* /*env*/, jclass /*host*/,
                                                           jboolean result) {
    const std::uint8_t r = result;
    engine::Director::instance().post([r] { callScaleMyView(r); });
}

JNIEXPORT void JNICALL PLANECARE_JNI_NAME(callSetRewardedVideoClosed)(JNIEnv* /*env*/,
                                                                      jclass /*host*/,
                                                                      jboolean result) {
    const std::uint8_t r = result;
    engine::Director::instance().post([r] { callSetRewardedVideoClosed(r); });
}

} // extern "C"
