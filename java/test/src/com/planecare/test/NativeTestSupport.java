// NativeTestSupport: test-only entry points of the JNI test library. Each call runs its work on
// the library's own native thread, which stands for the engine's main thread (a headless engine
// with a store file), and waits for it. Results come back as plain values.
package com.planecare.test;

final class NativeTestSupport {
    private NativeTestSupport() {}

    // Starts the main thread, a 1024 x 768 headless engine and the store at storePath, and runs
    // the launch of the application the start hook created. True when a scene is running.
    static native boolean launch(String assetsDir, String storePath);

    // Steps frames of 1/60 s until seconds have passed.
    static native void step(float seconds);

    // Runs the BridgeClass call of that name: "ok", "pending exception" or "unknown call".
    static native String bridge(String call);

    // One host call through the installed host calls: "called" or "skipped", with
    // " + pending exception" appended when one was left behind.
    static native String hostCall(String classPath, String method, String signature);

    static native boolean storeBool(String key);

    static native float storeFloat(String key);

    static native float sceneScaleY();

    // Log lines since start that contain text.
    static native int logCount(String text);

    // Drops the engine's state and ends the main thread.
    static native void shutdown();
}
