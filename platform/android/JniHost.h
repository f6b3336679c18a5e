// JniHost: the game's host calls made through the JNI, as static void methods of the host
// activity class. It does not decide which methods exist or what they do; the host does. Needs
// the JavaVM the library was loaded into and the environment of the loading thread.
#pragma once

#include "engine/platform/HostCalls.h"

#include <jni.h>

class JniHost : public engine::HostCalls {
public:
    // Looks the host class up now, while the lookup still goes through the class loader that
    // loaded this library: a native thread attached later would only see the system class
    // loader, which on a phone does not know the app's classes.
    // `classPath` (slash form) is the host class; it must outlive the host.
    JniHost(JavaVM* vm, JNIEnv* loadingEnv, const char* classPath);
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    // Skips the call (false, nothing pending, nothing logged) when the class or the method is not
    // found. An exception thrown by the method is described and cleared.
    bool callStaticVoidMethod(const char* classPath, const char* method,
                              const char* signature) override;

    // The calling thread's environment. A thread that is not attached yet is attached until it
    // ends. nullptr when the VM refuses.
    JNIEnv* env();

    // The name given to the native threads attached here.
    static constexpr const char* kAttachedThreadName = "planecare-native";

private:
    jclass findClass(JNIEnv* env, const char* classPath);

    JavaVM* vm_;
    const char* classPath_;
    jclass hostClass_ = nullptr; // global reference, or nullptr when the host class was not found
};
