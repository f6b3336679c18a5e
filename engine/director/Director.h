// Director: runs one scene at a time and the frame loop (posted tasks, input, timers, actions,
// transition, draw). The design size follows the view's picture size when the view is set (at
// launch) and then stays; exact fit maps it onto the view's viewport. Main thread only,
// except post(), which any thread may call.
#pragma once

#include "engine/actions/ActionManager.h"
#include "engine/director/View.h"
#include "engine/input/EventDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/render/StatsOverlay.h"
#include "engine/scheduler/Scheduler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class AudioEngine;
class FrameDrawer;
class Platform;
class Store;
class Renderer;

class Director {
public:
    static Director& instance();
    // Drops every scene, timer, action, listener and queued task (tests start each case clean).
    void reset();

    // --- view and coordinates ---------------------------------------------------------------
    View* view() const { return view_.get(); }
    void setView(std::unique_ptr<View> view);
    // Design size from the picture's size: 1024 x 768 when wider than high, else 768 x 1024.
    static Size designSizeFor(Size picture);
    void setDesignResolutionSize(Size design);
    Size designSize() const { return design_; }
    Size winSize() const { return design_; }
    // The window was resized: the view's frame follows (the picture filling `viewport` of it, by
    // default all of it); the design size stays what launch chose.
    void onFrameResized(Size frame);
    void onFrameResized(Size frame, Rect viewport);
    // A platform's window or page was resized or turned: the landscape picture fitted into it
    // again, between bars (View::landscapePicture).
    void onLandscapeFrameResized(Size frame) {
        onFrameResized(frame, View::landscapePicture(frame));
    }
    Vec2 convertToGL(Vec2 viewPoint) const;
    Vec2 convertToUI(Vec2 glPoint) const;
    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double animationInterval() const { return interval_; }
    // Frame statistics in the window's corner (and in the script runner's dumps).
    void setDisplayStats(bool on) { stats_ = on; }
    bool displayStats() const { return stats_; }
    // What the last frame cost: its time and what the renderer said of it.
    const FrameStats& frameStats() const { return frameStats_; }
    void setProjection2D() {}

    // --- scenes -----------------------------------------------------------------------------
    void runWithScene(std::unique_ptr<Scene> scene);
    void replaceScene(std::unique_ptr<Scene> scene);
    void replaceScene(std::unique_ptr<Scene> scene, float fadeSeconds);
    // The scene being shown; during a fade the incoming one.
    Scene* runningScene() const { return running_.get(); }
    // During a fade: the scene being left (drawn in the first half).
    Scene* outgoingScene() const { return outgoing_.get(); }
    bool isInTransition() const { return fade_ > 0.0f; }
    // 0..1 through the running fade.
    float transitionProgress() const;
    // Opacity of the black over the scene drawn now (0 when no fade).
    float transitionBlackAlpha() const;
    // The scene to draw now: during the first half of a fade the outgoing one, else the running.
    Scene* sceneToDraw() const;
    // Changes whenever another scene becomes the running one (renderers load and release its
    // pictures from it).
    unsigned sceneSerial() const { return sceneSerial_; }

    // --- running ----------------------------------------------------------------------------
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }
    void end() { ended_ = true; }
    bool hasEnded() const { return ended_; }
    void post(std::function<void()> fn);
    // The longest frame: a stalled window must not fire every timer at once.
    static constexpr float kMaxFrameDt = 0.1f;
    // The game time a frame of dt real seconds advances: dt clamped to kMaxFrameDt (NaN: 0).
    static float frameStep(float dt);
    // One frame of frameStep(dt). draw=false skips drawing (headless).
    void mainLoopStep(float dt, bool draw = true);
    // Stepped time (headless, offscreen): all of `seconds`, as equal frames of at most
    // kMaxFrameDt each, so that nothing is lost to the clamp (0.25 s is three frames of 1/12 s).
    void stepTime(float seconds, bool draw);
    // Game time advanced so far (sum of the clamped dt of unpaused frames).
    double time() const { return time_; }

    // --- services ---------------------------------------------------------------------------
    Scheduler& scheduler() { return scheduler_; }
    ActionManager& actionManager() { return actions_; }
    EventDispatcher& eventDispatcher() { return dispatcher_; }
    AudioEngine* audio() const { return audio_; }
    void setAudio(AudioEngine* a) { audio_ = a; }
    Store* store() const { return store_; }
    void setStore(Store* s) { store_ = s; }
    Renderer* renderer() const { return renderer_; }
    // Another renderer (or none): the pictures kept for the one before go (while it still
    // exists), and the new one's are loaded as its frames need them.
    void setRenderer(Renderer* r);
    // Builds the current frame's draw list and hands it to the renderer, presented unless told
    // not to (a frame drawn again to be read back); nothing without a renderer. The frame loop
    // calls it for every frame it draws.
    void drawFrame(bool present = true);
    // The renderer's textures are gone (a lost graphics context): every picture is loaded anew
    // when next drawn.
    void reloadPictures();
    // The engine's side of drawing for the renderer (its pictures, the last list); nullptr before
    // the first frame drawn.
    const FrameDrawer* drawer() const { return drawer_.get(); }

    // --- the platform -----------------------------------------------------------------------
    // One place where a platform plugs in: a view of `frameSize` showing the landscape picture
    // fitted into it (View::landscapePicture; the design size follows it), its renderer (nullptr:
    // frames are not drawn), its audio and its clock.
    void attach(Platform& platform, Size frameSize, Renderer* renderer);
    // Takes back what `platform` attached and is still attached (what was attached since stays).
    void detach(const Platform& platform);
    // The attached platform (its clock), nullptr when none.
    Platform* platform() const { return platform_; }

    // Nodes detached this frame, freed at its end.
    void retire(std::unique_ptr<Node> node);

private:
    Director();
    ~Director();
    void startPendingReplace();
    void finishFade();
    // Takes the scene out of service at once (onExit, actions, timers, listeners) and retires it.
    void dismiss(std::unique_ptr<Scene> scene);
    void freeRetired();

    std::unique_ptr<View> view_;
    Size design_{1024, 768};
    double interval_ = 1.0 / 60.0;
    bool stats_ = false;
    FrameStats frameStats_;
    std::unique_ptr<Scene> running_;
    std::unique_ptr<Scene> outgoing_;
    std::unique_ptr<Scene> pending_;
    float pendingFade_ = 0.0f;
    bool hasPending_ = false;
    unsigned sceneSerial_ = 0;
    float fade_ = 0.0f;
    double fadeElapsed_ = 0.0;
    bool paused_ = false;
    bool ended_ = false;
    double time_ = 0.0;
    Scheduler scheduler_;
    ActionManager actions_;
    EventDispatcher dispatcher_;
    AudioEngine* audio_ = nullptr;
    Store* store_ = nullptr;
    Renderer* renderer_ = nullptr;
    std::unique_ptr<FrameDrawer> drawer_;
    Platform* platform_ = nullptr;
    Renderer* platformRenderer_ = nullptr;
    AudioEngine* platformAudio_ = nullptr;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    // Swapped with posted_ / retired_ each frame so that steady frames allocate nothing.
    std::vector<std::function<void()>> runningPosts_;
    std::vector<std::unique_ptr<Node>> retired_;
    std::vector<std::unique_ptr<Node>> freeing_;
};

} // namespace engine
