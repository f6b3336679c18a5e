// Native side of com.planecare.test.NativeTestSupport: a native thread that stands for the
// engine's main thread (as the GL thread does on a phone), a 1024 x 768 headless engine with a
// store file, and read-back of the store, the running scene and the log. Test-only; linked into
// the test build of the JNI library, never into the one a phone loads.
#include "android/JniEntryPoints.h"
#include "bridge/BridgeClass.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/platform/HostCalls.h"
#include "engine/store/Store.h"
#include "platform/headless/HeadlessPlatform.h"

#include <jni.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Runs tasks one at a time on its own thread; run() waits for the task to finish.
class MainThread {
public:
    void start() {
        // Cleared before the thread exists; a flag left over from an earlier stop() would let the
        // new loop end as soon as its queue is empty.
        stopping_ = false;
        // The previous thread must have been joined by stop() first, because assigning to a
        // joinable std::thread ends the program.
        thread_ = std::thread([this] { loop(); });
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so the change cannot slip in between the loop's test of the
            // flag and its going to sleep, which would lose the wake-up.
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool running() const { return thread_.joinable(); }
    // Because the caller blocks until the task is done, tasks may capture the caller's locals by
    // reference. It must not be called from a task: the loop would be busy with the outer task,
    // and the inner one would never start.
    void run(const std::function<void()>& task) {
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back([&] {
                task();
                // The loop has released the mutex before it runs this wrapper, so locking here
                // does not deadlock. The lock also makes what the task wrote visible to the
                // waiting caller.
                std::lock_guard inner(mutex_);
                done = true;
            });
        }
        wake_.notify_all();
        std::unique_lock lock(mutex_);
        // The loop and the callers share one condition variable, so a wake-up may be meant for
        // another waiter; the predicate sorts that out, and notify_all() makes sure the right one
        // is reached.
        wake_.wait(lock, [&] { return done; });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Only an empty queue ends the loop, so tasks queued before stop() still run.
            if (tasks_.empty()) {
                return;
            }
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            wake_.notify_all();
            lock.lock();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
};

// Members are destroyed in reverse order, so the store goes before the platform.
struct Game {
    engine::HeadlessPlatform platform;
    std::unique_ptr<engine::Store> store;
};

MainThread mainThread;
Game* game = nullptr; // main thread only

// Store read-backs answer false / 0 when launch did not get as far as the store.
engine::Store* store() {
    return game ? game->store.get() : nullptr;
}

// Copies the characters before releasing them, so the result can be used in tasks on the main
// thread, where the caller's JNIEnv must not be used.
std::string text(JNIEnv* env, jstring s) {
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string out = chars ? chars : "";
    env->ReleaseStringUTFChars(s, chars);
    return out;
}

// Clears and reports an exception a host call left pending on the main thread.
bool leftPending() {
    // JNI keeps pending exceptions per thread, so this has to run in the same main-thread task as
    // the host call it checks.
    JNIEnv* env = jniHost() ? jniHost()->env() : nullptr;
    if (!env || !env->ExceptionCheck()) {
        return false;
    }
    env->ExceptionClear();
    return true;
}

} // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_planecare_test_NativeTestSupport_launch(JNIEnv* env, jclass,
                                                                            jstring assets,
                                                                            jstring storePath) {
    const std::string assetsDir = text(env, assets);
    const std::string path = text(env, storePath);
    bool running = false;
    mainThread.start();
    mainThread.run([&] {
        engine::Application* app = engine::Application::instance();
        game = new Game();
        // On an early return `game` exists but its store is null; launch answers false, and
        // shutdown still deletes the object.
        if (!app || !game->platform.init({1024, 768})) {
            return;
        }
        engine::Assets::setRoot(assetsDir);
        game->store = std::make_unique<engine::Store>(path);
        // The director gets the store before the application launches, so launch code can already
        // reach it. It is handed a raw pointer; `game` remains the owner.
        engine::Director::instance().setStore(game->store.get());
        running = app->applicationDidFinishLaunching() &&
                  engine::Director::instance().runningScene() != nullptr;
    });
    return running ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_planecare_test_NativeTestSupport_step(JNIEnv*, jclass,
                                                                      jfloat seconds) {
    // Needs a launch first: with no thread to take the task, run() would wait forever.
    mainThread.run([&] {
        if (game) {
            game->platform.advance(seconds);
        }
    });
}

JNIEXPORT jstring JNICALL Java_com_planecare_test_NativeTestSupport_bridge(JNIEnv* env, jclass,
                                                                           jstring call) {
    static const std::pair<const char*, void (*)()> kCalls[] = {
        {"openURL", BridgeClass::openURL},
        {"openRateUs", BridgeClass::openRateUs},
        {"ShowFullScreenAd", BridgeClass::ShowFullScreenAd},
        {"ShowRewardedVideo", BridgeClass::ShowRewardedVideo},
    };
    const std::string name = text(env, call);
    const char* result = "unknown call";
    for (const auto& [callName, fn] : kCalls) {
        if (name == callName) {
            // The call and the check for its exception share one task, so no other task can come
            // between them. A name that matches no row leaves "unknown call".
            mainThread.run([&] {
                fn();
                result = leftPending() ? "pending exception" : "ok";
            });
        }
    }
    return env->NewStringUTF(result);
}

JNIEXPORT jstring JNICALL Java_com_planecare_test_NativeTestSupport_hostCall(JNIEnv* env, jclass,
                                                                             jstring classPath,
                                                                             jstring method,
                                                                             jstring signature) {
    const std::string cls = text(env, classPath);
    const std::string name = text(env, method);
    const std::string sig = text(env, signature);
    std::string result;
    mainThread.run([&] {
        engine::HostCalls* host = engine::hostCalls();
        // "skipped" covers both a missing host and a call that returned false. An exception is
        // added to either word, as in "called + pending exception".
        const bool called =
            host && host->callStaticVoidMethod(cls.c_str(), name.c_str(), sig.c_str());
        result = called ? "called" : "skipped";
        if (leftPending()) {
            result += " + pending exception";
        }
    });
    return env->NewStringUTF(result.c_str());
}

JNIEXPORT jboolean JNICALL Java_com_planecare_test_NativeTestSupport_storeBool(JNIEnv* env, jclass,
                                                                               jstring key) {
    const std::string k = text(env, key);
    bool value = false;
    // store() is evaluated inside the task because `game` belongs to the main thread; only the
    // plain value crosses back.
    mainThread.run([&] { value = store() && store()->getBool(k); });
    return value ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jfloat JNICALL Java_com_planecare_test_NativeTestSupport_storeFloat(JNIEnv* env, jclass,
                                                                              jstring key) {
    const std::string k = text(env, key);
    float value = 0.0f;
    mainThread.run([&] { value = store() ? store()->getFloat(k) : 0.0f; });
    return value;
}

JNIEXPORT jfloat JNICALL Java_com_planecare_test_NativeTestSupport_sceneScaleY(JNIEnv*, jclass) {
    // Stays -1 when no scene is running.
    float value = -1.0f;
    mainThread.run([&] {
        if (engine::Scene* scene = engine::Director::instance().runningScene()) {
            value = scene->scaleY();
        }
    });
    return value;
}

JNIEXPORT jint JNICALL Java_com_planecare_test_NativeTestSupport_logCount(JNIEnv* env, jclass,
                                                                          jstring needle) {
    const std::string part = text(env, needle);
    jint count = 0;
    for (const std::string& line : engine::logHistory()) {
        // Counts lines, not occurrences: a line holding the text twice adds one.
        if (line.find(part) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

JNIEXPORT void JNICALL Java_com_planecare_test_NativeTestSupport_shutdown(JNIEnv*, jclass) {
    // Makes a second shutdown, or one without a launch, do nothing; run() would otherwise wait on
    // a thread that does not exist.
    if (!mainThread.running()) {
        return;
    }
    mainThread.run([] {
        engine::Director& director = engine::Director::instance();
        director.reset();
        // The director's raw pointer is cleared before `game`, which owns the store, is deleted.
        director.setStore(nullptr);
        delete game;
        game = nullptr;
    });
    // Comes last, since the teardown above still needs the thread to run on.
    mainThread.stop();
}

} // extern "C"
