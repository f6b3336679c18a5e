// GameFixture: the game launched in-process as a player meets it. Resets the director, brings up
// the headless platform with a window, a temporary store file and a fake host, seeds the random
// source, launches the application object, and then feeds touches and keys through the real
// dispatcher at view coordinates worked out from the running screen's layer coordinates. Time
// advances in 1/60 s frames. Needs PLANECARE_ASSETS_DIR (the built pictures give the hit areas).
#pragma once

#include "app/AppDelegate.h"
#include "app/Globals.h"
#include "app/Quit.h"
#include "bridge/BridgeClass.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/HostCalls.h"
#include "engine/store/Store.h"
#include "harness/Autoplay.h"
#include "harness/ScriptRunner.h"
#include "menus/MainScreen.h"
#include "menus/MenuScreens.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace gametest {

// Records every host call; methods listed in `missing` are "not found" on the host class.
class FakeHost : public engine::HostCalls {
public:
    struct Call {
        std::string classPath, method, signature;
    };
    bool callStaticVoidMethod(const char* classPath, const char* method,
                              const char* signature) override {
        if (missing.count(method)) {
            return false;
        }
        calls.push_back({classPath, method, signature});
        if (onCall) {
            onCall(method);
        }
        return true;
    }
    int count(const std::string& method) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const Call& c) { return c.method == method; }));
    }
    std::vector<Call> calls;
    std::set<std::string> missing;
    std::function<void(const std::string&)> onCall;
};

inline engine::Node* findNode(engine::Node* root, const std::string& name) {
    if (!root) {
        return nullptr;
    }
    if (root->name() == name) {
        return root;
    }
    for (const auto& child : root->children()) {
        if (engine::Node* found = findNode(child.get(), name)) {
            return found;
        }
    }
    return nullptr;
}

// Which view the host makes: ours (the landscape picture fitted into the window, as every
// platform here makes it) or a view filling the window whatever its shape (another host's, a
// phone's held upright), on which the game's portrait branches run.
enum class HostView { Landscape, WholeWindow };

// A table row's name as a test name: its letters and digits ("cabin: a tool" -> "cabinatool").
inline std::string testName(const char* rowName) {
    std::string name;
    for (const char* c = rowName; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
}

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override { launch({1280, 720}); }

    void TearDown() override {
        shutDown();
        std::filesystem::remove(storePath);
        std::filesystem::remove(storePath.string() + ".lock");
    }

    // A fresh process: globals at their start values, an empty director, then the launch.
    // keepStore keeps the store file of the previous launch (a second run of the app).
    void launch(engine::Size window, bool keepStore = false, HostView view = HostView::Landscape) {
        shutDown();
        whichLevel = 0;
        SFX = 0;
        Music = 1;
        isIphone5 = false;
        engine::Director& director = engine::Director::instance();
        director.reset();
        engine::clearLogHistory();
        engine::setLogSink([](const std::string&) {}); // kept in the history, not printed
        engine::Assets::setRoot(PLANECARE_ASSETS_DIR);
        platform = std::make_unique<engine::HeadlessPlatform>();
        ASSERT_TRUE(platform->init(window));
        if (view == HostView::WholeWindow) {
            director.setView(std::make_unique<engine::View>("planecare", window));
        }
        if (!keepStore) {
            storePath = std::filesystem::temp_directory_path() /
                        ("planecare-game-" + std::to_string(::getpid()) + "-" +
                         std::to_string(++storeCounter) + ".store");
            std::filesystem::remove(storePath);
        }
        if (beforeLaunch) {
            beforeLaunch();
        }
        store = std::make_unique<engine::Store>(storePath.string());
        director.setStore(store.get());
        host = std::make_unique<FakeHost>();
        engine::setHostCalls(host.get());
        quits = 0;
        quitApp = [this] { ++quits; };
        engine::seedRandom(20240601);
        app = std::make_unique<AppDelegate>(menuScreens());
        app->initGLContextAttrs();
        ASSERT_TRUE(app->applicationDidFinishLaunching());
    }

    void shutDown() {
        engine::Director& director = engine::Director::instance();
        director.reset();
        director.setStore(nullptr);
        engine::setHostCalls(nullptr);
        quitApp = flushStoreAndExit;
        app.reset();
        host.reset();
        store.reset();
        platform.reset();
        engine::setLogSink(nullptr);
    }

    // --- the running screen ------------------------------------------------------------------
    engine::Director& director() { return engine::Director::instance(); }
    engine::Node* screen() {
        engine::Scene* scene = director().runningScene();
        return scene && !scene->children().empty() ? scene->children().front().get() : nullptr;
    }
    template <class T> T* screenAs() { return dynamic_cast<T*>(screen()); }
    std::string screenName() {
        engine::Node* s = screen();
        return s ? s->typeName() : "";
    }
    engine::Node* node(const std::string& name) { return findNode(screen(), name); }
    engine::Sprite* sprite(const std::string& name) {
        return dynamic_cast<engine::Sprite*>(node(name));
    }
    // The running screen's own emitters of the description `file`, in drawing order.
    std::vector<engine::ParticleSystem*> emitters(const std::string& file) {
        std::vector<engine::ParticleSystem*> found;
        for (const auto& child : screen()->children()) {
            auto* p = dynamic_cast<engine::ParticleSystem*>(child.get());
            if (p && p->file() == file) {
                found.push_back(p);
            }
        }
        return found;
    }
    // The running screen's touch listener is there and on.
    bool touchesOn() {
        for (const engine::EventListener* l : director().eventDispatcher().listeners()) {
            if (l->node() == screen() && l->kind() == engine::EventListener::Kind::Touch) {
                return l->isEnabled();
            }
        }
        return false;
    }

    // --- time and input ----------------------------------------------------------------------
    void wait(float seconds) { platform->advance(seconds); }
    void frame() { platform->step(); }
    // Steps frames until the game time is `time` (nothing when it is there already).
    void waitUntil(double time) {
        const double left = time - director().time();
        if (left > 1e-6) {
            wait(static_cast<float>(left));
        }
    }

    // A point of the running screen's layer as the window sees it.
    engine::Vec2 viewPoint(engine::Vec2 layerPoint) {
        return director().convertToUI(screen()->convertToWorldSpace(layerPoint));
    }
    // One event of `finger` (the touch id; the mouse is 0), then a frame.
    void touch(engine::TouchPhase phase, engine::Vec2 layerPoint, int finger = 0) {
        director().eventDispatcher().queueTouch(phase, finger, viewPoint(layerPoint));
        frame();
    }
    // Down, then up one frame later.
    void tap(engine::Vec2 layerPoint, int finger = 0) {
        touch(engine::TouchPhase::Began, layerPoint, finger);
        touch(engine::TouchPhase::Ended, layerPoint, finger);
    }
    // Taps the centre of a node's box (in its parent's space, which is the layer for buttons).
    void tapNode(const std::string& name) {
        engine::Node* n = node(name);
        ASSERT_NE(n, nullptr) << name;
        const engine::Rect box = n->boundingBox();
        tap({box.midX(), box.midY()});
    }
    // Lets the autoplay play on from the running screen until `ready` holds between two of its
    // gestures (no finger is down then); false when it ended or stalled first.
    bool playUntil(const std::function<bool()>& ready) {
        harness::Autoplay autoplay({});
        harness::ScriptRunner runner({}, *platform, *app, {});
        bool reached = false;
        runner.setSource([&](std::vector<harness::ScriptCommand>& next) {
            reached = ready();
            return !reached && autoplay.next(next);
        });
        runner.runStepped();
        return reached;
    }
    void key(int code = engine::kKeyBack) {
        director().eventDispatcher().queueKeyReleased(code);
        frame();
    }

    // --- what came out -----------------------------------------------------------------------
    engine::RecordingAudio& audio() { return platform->recorder(); }
    int effectCount(const std::string& file) {
        const auto& e = audio().effects();
        return static_cast<int>(
            std::count_if(e.begin(), e.end(),
                          [&](const engine::RecordingAudio::Effect& x) { return x.file == file; }));
    }
    int logCount(const std::string& text) {
        const auto& lines = engine::logHistory();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // The last effect started from `file`, or nullptr.
    const engine::RecordingAudio::Effect* lastStarted(const std::string& file) {
        const auto& e = audio().effects();
        for (auto it = e.rbegin(); it != e.rend(); ++it) {
            if (it->file == file) {
                return &*it;
            }
        }
        return nullptr;
    }
    // Whether the last `file` effect is the remembered one (started by playSFX, so the next
    // playSFX or StopSFX stops it), and still sounding.
    bool rememberedAndPlaying(const std::string& file) {
        const engine::RecordingAudio::Effect* e = lastStarted(file);
        return e && e->id == SFX && !e->stopped;
    }
    // Whether the last `file` effect has been stopped.
    bool stopped(const std::string& file) {
        const engine::RecordingAudio::Effect* e = lastStarted(file);
        return e && e->stopped;
    }

    // The hold that follows a piece of work done at game time `start` (by default in the frame
    // just run): touches are off, a tap while the hold lasts reaches nothing (no touch-end line in
    // the log), they are still off two frames before `seconds` and on again two frames after.
    // `tapAt` is a point where a tap would do nothing but log its end.
    void expectHold(float seconds, engine::Vec2 tapAt, double start = -1) {
        if (start < 0) {
            start = director().time();
        }
        EXPECT_FALSE(touchesOn()) << "touches go off at once";
        const int ends = logCount("pos[");
        waitUntil(start + seconds / 2);
        tap(tapAt);
        EXPECT_EQ(logCount("pos["), ends) << "a tap " << seconds / 2 << " s into the hold";
        waitUntil(start + seconds - 2.0 / 60);
        EXPECT_FALSE(touchesOn()) << "still off just before " << seconds << " s";
        waitUntil(start + seconds + 2.0 / 60);
        EXPECT_TRUE(touchesOn()) << "on again at " << seconds << " s";
    }

    // The store as the next launch would read it from its file.
    engine::Store storedOnDisk() { return engine::Store(storePath.string()); }

    std::unique_ptr<engine::HeadlessPlatform> platform;
    std::unique_ptr<engine::Store> store;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<AppDelegate> app;
    std::filesystem::path storePath;
    std::function<void()> beforeLaunch;
    int quits = 0;
    static inline int storeCounter = 0;
};

} // namespace gametest
