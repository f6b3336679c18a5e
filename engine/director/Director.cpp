// Director: the frame loop (posted tasks, input, timers, actions, transition, draw, then freeing
// what was removed during the frame), scene replacement with and without a fade, and the mapping
// between view pixels and design units.
#include "engine/director/Director.h"

#include "engine/base/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Renderer.h"
#include "engine/render/FrameDrawer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {

Director& Director::instance() {
    // Never destroyed: nodes destroyed during static tear-down still find their managers.
    static Director* director = new Director();
    return *director;
}

Director::Director() = default;
Director::~Director() = default;

void Director::reset() {
    // Managers first, so that destroying the scenes below has nothing left to unhook.
    actions_.clear();
    scheduler_.clear();
    dispatcher_.clear();
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.clear();
    }
    runningPosts_.clear();
    std::unique_ptr<Scene> running = std::move(running_);
    std::unique_ptr<Scene> outgoing = std::move(outgoing_);
    std::unique_ptr<Scene> pending = std::move(pending_);
    running.reset();
    outgoing.reset();
    pending.reset();
    ++sceneSerial_;
    freeRetired();
    // Destructors above may have touched the managers (user onExit code, listeners of
    // sub-objects); start truly clean.
    actions_.clear();
    scheduler_.clear();
    dispatcher_.clear();
    hasPending_ = false;
    pendingFade_ = 0.0f;
    fade_ = 0.0f;
    fadeElapsed_ = 0.0;
    paused_ = false;
    ended_ = false;
    time_ = 0.0;
    design_ = Size(1024, 768);
}

// --- view and coordinates ----------------------------------------------------------------------

void Director::setView(std::unique_ptr<View> view) {
    view_ = std::move(view);
    if (view_) {
        design_ = designSizeFor(view_->pictureSize());
    }
}

Size Director::designSizeFor(Size picture) {
    return picture.width > picture.height ? Size(1024, 768) : Size(768, 1024);
}

void Director::setDesignResolutionSize(Size design) {
    design_ = design;
}

void Director::onFrameResized(Size frame) {
    onFrameResized(frame, Rect({0, 0}, frame));
}

void Director::onFrameResized(Size frame, Rect viewport) {
    // The design size is not chosen again: a screen laid out for landscape stays landscape.
    if (view_) {
        view_->setFrameSize(frame, viewport);
    }
}

Vec2 Director::convertToGL(Vec2 viewPoint) const {
    const Rect area = view_ ? view_->viewport() : Rect({0, 0}, design_);
    if (!(area.size.width > 0.0f) || !(area.size.height > 0.0f)) {
        return Vec2(viewPoint.x, design_.height - viewPoint.y);
    }
    return Vec2((viewPoint.x - area.origin.x) * design_.width / area.size.width,
                design_.height - (viewPoint.y - area.origin.y) * design_.height / area.size.height);
}

Vec2 Director::convertToUI(Vec2 glPoint) const {
    const Rect area = view_ ? view_->viewport() : Rect({0, 0}, design_);
    if (!(design_.width > 0.0f) || !(design_.height > 0.0f)) {
        return glPoint;
    }
    return Vec2(area.origin.x + glPoint.x * area.size.width / design_.width,
                area.origin.y + (design_.height - glPoint.y) * area.size.height / design_.height);
}

// --- the platform ------------------------------------------------------------------------------

void Director::attach(Platform& platform, Size frameSize, Renderer* renderer) {
    View::setDefaultFrameSize(frameSize);
    setView(std::make_unique<View>("planecare", frameSize, View::landscapePicture(frameSize)));
    platform_ = &platform;
    platformRenderer_ = renderer;
    platformAudio_ = &platform.audio();
    setRenderer(renderer);
    audio_ = platformAudio_;
}

void Director::detach(const Platform& platform) {
    if (platform_ != &platform) {
        return;
    }
    if (renderer_ == platformRenderer_) {
        setRenderer(nullptr);
    }
    if (audio_ == platformAudio_) {
        audio_ = nullptr;
    }
    platform_ = nullptr;
    platformRenderer_ = nullptr;
    platformAudio_ = nullptr;
}

void Director::setRenderer(Renderer* r) {
    if (r == renderer_) {
        return;
    }
    drawer_.reset();
    renderer_ = r;
}

void Director::drawFrame(bool present) {
    if (renderer_ == nullptr) {
        return;
    }
    if (!drawer_) {
        drawer_ = std::make_unique<FrameDrawer>(*renderer_);
    }
    drawer_->draw(*this, present);
    frameStats_.render = drawer_->stats();
}

void Director::reloadPictures() {
    drawer_.reset();
}

// --- scenes ------------------------------------------------------------------------------------

void Director::runWithScene(std::unique_ptr<Scene> scene) {
    if (running_ || isInTransition()) {
        replaceScene(std::move(scene));
        return;
    }
    if (!scene) {
        log(LogPriority::Warn, "Director", "runWithScene: null scene ignored");
        return;
    }
    running_ = std::move(scene);
    ++sceneSerial_;
    running_->onEnter();
}

void Director::dismiss(std::unique_ptr<Scene> scene) {
    if (!scene) {
        return;
    }
    Scene* raw = scene.get();
    // Retired first: the scene's onExit code may itself ask for a new scene.
    retire(std::move(scene));
    if (raw->isRunning()) {
        raw->onExit();
    }
    raw->cleanupSubtree();
}

void Director::replaceScene(std::unique_ptr<Scene> scene) {
    replaceScene(std::move(scene), 0.0f);
}

void Director::replaceScene(std::unique_ptr<Scene> scene, float fadeSeconds) {
    if (!scene) {
        log(LogPriority::Warn, "Director", "replaceScene: null scene ignored");
        return;
    }
    if (isInTransition()) {
        // Waits for the running fade; the latest request wins.
        if (pending_) {
            retire(std::move(pending_));
        }
        pending_ = std::move(scene);
        pendingFade_ = fadeSeconds;
        hasPending_ = true;
        return;
    }
    std::unique_ptr<Scene> old = std::move(running_);
    running_ = std::move(scene);
    ++sceneSerial_;
    if (fadeSeconds > 0.0f && old) {
        outgoing_ = std::move(old);
        fade_ = fadeSeconds;
        fadeElapsed_ = 0.0;
        dispatcher_.setEnabled(false);
        // The incoming scene lives from the start of the fade; the outgoing one until its end.
        running_->onEnter();
        return;
    }
    dismiss(std::move(old));
    if (running_ && !running_->isRunning()) {
        running_->onEnter();
    }
}

void Director::finishFade() {
    fade_ = 0.0f;
    fadeElapsed_ = 0.0;
    dismiss(std::move(outgoing_));
    dispatcher_.setEnabled(true);
    startPendingReplace();
}

void Director::startPendingReplace() {
    if (!hasPending_) {
        return;
    }
    hasPending_ = false;
    std::unique_ptr<Scene> next = std::move(pending_);
    replaceScene(std::move(next), pendingFade_);
}

float Director::transitionProgress() const {
    if (!(fade_ > 0.0f)) {
        return 0.0f;
    }
    return std::clamp(static_cast<float>(fadeElapsed_ / fade_), 0.0f, 1.0f);
}

float Director::transitionBlackAlpha() const {
    if (!isInTransition()) {
        return 0.0f;
    }
    const float p = transitionProgress();
    return p < 0.5f ? p * 2.0f : (1.0f - p) * 2.0f;
}

Scene* Director::sceneToDraw() const {
    if (isInTransition() && transitionProgress() < 0.5f && outgoing_) {
        return outgoing_.get();
    }
    return running_.get();
}

// --- running -----------------------------------------------------------------------------------

void Director::post(std::function<void()> fn) {
    if (!fn) {
        return;
    }
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Director::retire(std::unique_ptr<Node> node) {
    if (node) {
        retired_.push_back(std::move(node));
    }
}

void Director::freeRetired() {
    // Destructors may retire further nodes; keep going until nothing is left.
    while (!retired_.empty()) {
        freeing_.swap(retired_);
        freeing_.clear();
    }
}

float Director::frameStep(float dt) {
    return std::isnan(dt) ? 0.0f : std::clamp(dt, 0.0f, kMaxFrameDt);
}

void Director::mainLoopStep(float dt, bool draw) {
    const auto frameStart = std::chrono::steady_clock::now();
    dt = frameStep(dt);
    // Actions started before this frame step in it; those started by its callbacks wait.
    actions_.beginFrame();

    {
        std::lock_guard<std::mutex> lock(postMutex_);
        runningPosts_.swap(posted_);
    }
    for (auto& fn : runningPosts_) {
        fn();
    }
    runningPosts_.clear();

    dispatcher_.dispatchQueued();

    if (!paused_) {
        time_ += dt;
        scheduler_.update(dt);
        actions_.update(dt);
        if (isInTransition()) {
            fadeElapsed_ += dt;
            if (fadeElapsed_ >= fade_ - 1e-6) {
                finishFade();
            }
        }
    }

    if (draw && renderer_ != nullptr && renderer_->wantsFrame()) {
        drawFrame(true);
    }
    frameStats_.frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart)
            .count();

    freeRetired();
}

void Director::stepTime(float seconds, bool draw) {
    if (!std::isfinite(seconds) || seconds <= kMaxFrameDt) {
        mainLoopStep(seconds, draw);
        return;
    }
    // The tolerance keeps 0.3 s at three frames despite float rounding.
    const long frames = static_cast<long>(std::ceil(seconds / kMaxFrameDt - 1e-4f));
    const float each = seconds / static_cast<float>(frames);
    for (long i = 0; i < frames; ++i) {
        mainLoopStep(each, draw);
    }
}

} // namespace engine
