// The script runner (see ScriptRunner.h). A script is first turned into a flat list of steps
// (instant ones, waits of some seconds, waits of one frame), so that the stepped and the
// real-time drivers share one reading of every line.
#include "harness/ScriptRunner.h"

#include "harness/Dump.h"

#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/platform/Platform.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

namespace harness {
namespace {

constexpr const char* kTag = "harness";
constexpr int kTouchId = 0;

} // namespace

engine::Vec2 layerToView(engine::Vec2 layerPoint) {
    engine::Director& director = engine::Director::instance();
    engine::Scene* scene = director.runningScene();
    const engine::Node* layer = screenLayer(scene);
    const engine::Node* space = layer ? layer : static_cast<const engine::Node*>(scene);
    const engine::Vec2 world = space ? space->convertToWorldSpace(layerPoint) : layerPoint;
    return director.convertToUI(world);
}

std::vector<ScriptCommand> unscriptedRun() {
    ScriptCommand wait;
    wait.kind = ScriptCommand::Kind::Wait;
    wait.seconds = kUnscriptedSeconds;
    return {wait};
}

ScriptRunner::ScriptRunner(const std::vector<ScriptCommand>& commands, engine::Platform& platform,
                           engine::Application& app, HostCallbacks host)
    : platform_(platform), app_(app), host_(std::move(host)) {
    for (const ScriptCommand& c : commands) {
        compile(c);
    }
}

void ScriptRunner::compile(const ScriptCommand& c) {
    using K = ScriptCommand::Kind;
    Op op;
    op.line = c.line;
    const auto touch = [&](engine::TouchPhase phase, engine::Vec2 p) {
        Op t = op;
        t.kind = Op::Kind::Touch;
        t.phase = phase;
        t.point = p;
        ops_.push_back(t);
    };
    const auto simple = [&](Op::Kind kind) {
        Op s = op;
        s.kind = kind;
        ops_.push_back(s);
    };
    switch (c.kind) {
    case K::Wait:
        op.kind = Op::Kind::Seconds;
        op.seconds = c.seconds;
        ops_.push_back(op);
        break;
    case K::Down:
        touch(engine::TouchPhase::Began, c.point);
        break;
    case K::Move:
        touch(engine::TouchPhase::Moved, c.point);
        break;
    case K::Up:
        touch(engine::TouchPhase::Ended, c.point);
        break;
    case K::Cancel:
        touch(engine::TouchPhase::Cancelled, c.point);
        break;
    case K::Tap:
        touch(engine::TouchPhase::Began, c.point);
        simple(Op::Kind::Frame);
        touch(engine::TouchPhase::Ended, c.point);
        break;
    case K::Drag:
        touch(engine::TouchPhase::Began, c.point);
        for (int i = 1; i <= c.moves; ++i) {
            Op wait = op;
            wait.kind = Op::Kind::Seconds;
            wait.seconds = c.seconds / c.moves;
            ops_.push_back(wait);
            const float t = static_cast<float>(i) / static_cast<float>(c.moves);
            touch(engine::TouchPhase::Moved, c.point + (c.to - c.point) * t);
        }
        break;
    case K::Key:
        op.kind = Op::Kind::Key;
        op.key = c.key;
        ops_.push_back(op);
        break;
    case K::Background:
        simple(Op::Kind::Background);
        break;
    case K::Foreground:
        simple(Op::Kind::Foreground);
        break;
    case K::BannerLoaded:
    case K::VideoClosed:
        op.kind = Op::Kind::Host;
        op.bannerLoaded = c.kind == K::BannerLoaded;
        op.flag = c.flag;
        ops_.push_back(op);
        break;
    case K::Dump:
        op.kind = Op::Kind::Dump;
        op.file = c.file;
        ops_.push_back(op);
        break;
    case K::Shot:
        op.kind = Op::Kind::Shot;
        op.file = c.file;
        ops_.push_back(op);
        break;
    case K::Quit:
        simple(Op::Kind::Quit);
        break;
    }
}

bool ScriptRunner::refill() {
    if (!source_ || end_ != End::Running) {
        return false;
    }
    std::vector<ScriptCommand> more;
    if (!source_(more)) {
        return false;
    }
    // What has run is dropped, so a long autoplay keeps a short list.
    ops_.clear();
    next_ = 0;
    for (const ScriptCommand& c : more) {
        compile(c);
    }
    if (ops_.empty()) {
        // Nothing to do yet: let one frame pass before asking again, so time always moves.
        Op frame;
        frame.kind = Op::Kind::Frame;
        ops_.push_back(frame);
    }
    return true;
}

void ScriptRunner::execute(const Op& op) {
    engine::Director& director = engine::Director::instance();
    switch (op.kind) {
    case Op::Kind::Touch:
        director.eventDispatcher().queueTouch(op.phase, kTouchId, layerToView(op.point));
        undelivered_ = true;
        break;
    case Op::Kind::Key:
        director.eventDispatcher().queueKeyReleased(op.key);
        undelivered_ = true;
        break;
    case Op::Kind::Background:
        app_.applicationDidEnterBackground();
        break;
    case Op::Kind::Foreground:
        app_.applicationWillEnterForeground();
        break;
    case Op::Kind::Host: {
        // A real host calls back on a thread of its own; the callback posts to the main thread.
        const std::function<void(bool)>& callback =
            op.bannerLoaded ? host_.bannerLoaded : host_.videoClosed;
        if (callback) {
            std::thread hostThread([&callback, flag = op.flag] { callback(flag); });
            hostThread.join();
            undelivered_ = true;
        }
        break;
    }
    case Op::Kind::Dump: {
        const std::string json = dumpState();
        if (op.file.empty()) {
            std::cout << json << '\n' << std::flush;
            break;
        }
        std::ofstream out(op.file, std::ios::binary | std::ios::trunc);
        out << json << '\n';
        out.close();
        if (!out) {
            engine::log(engine::LogPriority::Error, kTag, "line %d: cannot write the dump to %s",
                        op.line, op.file.c_str());
        }
        break;
    }
    case Op::Kind::Shot:
        if (!platform_.saveFrame(op.file)) {
            engine::log(engine::LogPriority::Error, kTag, "line %d: no frame saved to %s", op.line,
                        op.file.c_str());
        }
        break;
    case Op::Kind::Quit:
        finish(End::Quit);
        break;
    case Op::Kind::Seconds:
    case Op::Kind::Frame:
        break;
    }
}

void ScriptRunner::finish(End how) {
    if (end_ == End::Running) {
        end_ = how;
    }
}

void ScriptRunner::stepTo(double frames) {
    const long target = std::lround(frames);
    while (framesRun_ < target && end_ == End::Running) {
        stepFrame();
    }
}

void ScriptRunner::stepFrame() {
    platform_.frame(kFrameSeconds);
    ++framesRun_;
    undelivered_ = false;
    if (engine::Director::instance().hasEnded()) {
        finish(End::GameEnded);
    }
}

ScriptRunner::End ScriptRunner::runStepped() {
    if (engine::Director::instance().hasEnded()) {
        finish(End::GameEnded);
    }
    while ((next_ < ops_.size() || refill()) && end_ == End::Running) {
        const Op& op = ops_[next_++];
        if (op.kind == Op::Kind::Seconds) {
            targetFrames_ += op.seconds / static_cast<double>(kFrameSeconds);
            stepTo(targetFrames_);
        } else if (op.kind == Op::Kind::Frame) {
            targetFrames_ += 1.0;
            stepTo(targetFrames_);
        } else {
            execute(op);
        }
    }
    // Events of the last lines would otherwise never arrive: deliver them in one last frame, as
    // the window's loop does with the frame in which its script ends.
    if (undelivered_ && end_ != End::GameEnded) {
        const End how = end_;
        end_ = End::Running;
        stepFrame();
        if (end_ == End::Running) {
            end_ = how;
        }
    }
    // Time passes only inside waits and that last frame, so the game ended during the step last
    // taken.
    if (end_ == End::GameEnded && next_ > 0 && ops_[next_ - 1].line > 0) {
        engine::log(engine::LogPriority::Info, kTag, "the game ended at line %d",
                    ops_[next_ - 1].line);
    }
    finish(End::ScriptDone);
    return end_;
}

void ScriptRunner::beforeFrame(float dt) {
    if (end_ != End::Running) {
        return;
    }
    clock_ += static_cast<double>(dt);
    while ((next_ < ops_.size() || refill()) && end_ == End::Running) {
        const Op& op = ops_[next_];
        if (op.kind == Op::Kind::Seconds) {
            if (!waiting_) {
                cursor_ += op.seconds;
                waiting_ = true;
            }
            if (clock_ < cursor_) {
                return;
            }
        } else if (op.kind == Op::Kind::Frame) {
            // Armed in this frame, passed in the next one.
            if (!waiting_) {
                waiting_ = true;
                return;
            }
            cursor_ = std::max(cursor_, clock_);
        } else {
            execute(op);
        }
        waiting_ = false;
        ++next_;
    }
    finish(End::ScriptDone);
    engine::Director::instance().end();
}

} // namespace harness
