// The script runner (see ScriptRunner.h). Every line is read as a list of steps (instant ones,
// waits of some seconds, waits of one frame), so that the stepped and the real-time drivers share
// one reading of every line; the steps are made one at a time as the run reaches them, so a drag
// of many moves costs no memory.
#include "harness/ScriptRunner.h"

#include "harness/Dump.h"

#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <thread>

namespace harness {
namespace {

constexpr const char* kTag = "harness";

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

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, engine::Platform& platform,
                           engine::Application& app, HostCallbacks host)
    : platform_(platform), app_(app), host_(std::move(host)), commands_(std::move(commands)) {}

std::size_t ScriptRunner::stepCount(const ScriptCommand& c) {
    switch (c.kind) {
    case ScriptCommand::Kind::Tap:
        return 3; // down, a frame, up
    case ScriptCommand::Kind::Drag:
        return 1 + 2 * static_cast<std::size_t>(std::max(c.moves, 0)); // down, then wait + move
    default:
        return 1;
    }
}

ScriptRunner::Op ScriptRunner::stepOf(const ScriptCommand& c, std::size_t k) {
    using K = ScriptCommand::Kind;
    Op op;
    op.line = c.line;
    const auto touch = [&op, &c](engine::TouchPhase phase, engine::Vec2 p) {
        op.kind = Op::Kind::Touch;
        op.phase = phase;
        op.finger = c.finger;
        op.point = p;
        return op;
    };
    const auto simple = [&op](Op::Kind kind) {
        op.kind = kind;
        return op;
    };
    switch (c.kind) {
    case K::Wait:
        op.seconds = c.seconds;
        return simple(Op::Kind::Seconds);
    case K::Down:
        return touch(engine::TouchPhase::Began, c.point);
    case K::Move:
        return touch(engine::TouchPhase::Moved, c.point);
    case K::Up:
        return touch(engine::TouchPhase::Ended, c.point);
    case K::Cancel:
        return touch(engine::TouchPhase::Cancelled, c.point);
    case K::Tap:
        return k == 0   ? touch(engine::TouchPhase::Began, c.point)
               : k == 1 ? simple(Op::Kind::Frame)
                        : touch(engine::TouchPhase::Ended, c.point);
    case K::Drag: {
        if (k == 0) {
            return touch(engine::TouchPhase::Began, c.point);
        }
        if (k % 2 == 1) {
            op.seconds = c.seconds / c.moves;
            return simple(Op::Kind::Seconds);
        }
        const float t = static_cast<float>(k / 2) / static_cast<float>(c.moves);
        return touch(engine::TouchPhase::Moved, c.point + (c.to - c.point) * t);
    }
    case K::Key:
        op.key = c.key;
        return simple(Op::Kind::Key);
    case K::Background:
        return simple(Op::Kind::Background);
    case K::Foreground:
        return simple(Op::Kind::Foreground);
    case K::BannerLoaded:
    case K::VideoClosed:
        op.bannerLoaded = c.kind == K::BannerLoaded;
        op.flag = c.flag;
        return simple(Op::Kind::Host);
    case K::Dump:
        op.file = c.file;
        return simple(Op::Kind::Dump);
    case K::Shot:
        op.file = c.file;
        return simple(Op::Kind::Shot);
    case K::Quit:
        break;
    }
    return simple(Op::Kind::Quit);
}

bool ScriptRunner::hasStep() {
    return command_ < commands_.size() || idleFrame_ || refill();
}

ScriptRunner::Op ScriptRunner::currentStep() const {
    if (command_ >= commands_.size()) {
        Op frame; // the source had nothing to do yet
        frame.kind = Op::Kind::Frame;
        return frame;
    }
    return stepOf(commands_[command_], step_);
}

void ScriptRunner::nextStep() {
    if (command_ >= commands_.size()) {
        idleFrame_ = false;
        lastLine_ = 0;
        return;
    }
    lastLine_ = commands_[command_].line;
    if (++step_ >= stepCount(commands_[command_])) {
        ++command_;
        step_ = 0;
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
    commands_ = std::move(more);
    command_ = 0;
    step_ = 0;
    // Nothing to do yet: let one frame pass before asking again, so time always moves.
    idleFrame_ = commands_.empty();
    return true;
}

void ScriptRunner::execute(const Op& op) {
    engine::Director& director = engine::Director::instance();
    switch (op.kind) {
    case Op::Kind::Touch:
        director.eventDispatcher().queueTouch(op.phase, op.finger, layerToView(op.point));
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
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
            // A browser page without threads: called here, it posts to the main loop all the same.
            callback(op.flag);
#else
            std::thread hostThread([&callback, flag = op.flag] { callback(flag); });
            hostThread.join();
#endif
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
        std::string problem;
        if (!engine::RegularFile::writeWhole(op.file, json + '\n', problem)) {
            engine::log(engine::LogPriority::Error, kTag,
                        "line %d: cannot write the dump to %s (%s)", op.line, op.file.c_str(),
                        problem.c_str());
        }
        break;
    }
    case Op::Kind::Shot:
        // Only a regular file (or a new one) is written: a FIFO would hold the game for ever.
        if (const std::string kind = engine::RegularFile::nonRegularKind(op.file); !kind.empty()) {
            engine::log(engine::LogPriority::Error, kTag,
                        "line %d: no frame saved to %s (%s, not a regular file)", op.line,
                        op.file.c_str(), kind.c_str());
        } else if (!platform_.saveFrame(op.file)) {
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

void ScriptRunner::stepFrame() {
    platform_.frame(kFrameSeconds);
    ++framesRun_;
    undelivered_ = false;
    if (engine::Director::instance().hasEnded()) {
        finish(End::GameEnded);
    }
}

ScriptRunner::End ScriptRunner::runStepped() {
    End how = End::Running;
    while ((how = runSteppedFor(std::numeric_limits<long>::max())) == End::Running) {
    }
    return how;
}

ScriptRunner::End ScriptRunner::runSteppedFor(long maxFrames) {
    if (end_ != End::Running) {
        return end_;
    }
    if (engine::Director::instance().hasEnded()) {
        finish(End::GameEnded);
    }
    long budget = maxFrames;
    while (end_ == End::Running) {
        // The frames the script's time asks for come first; then the next step.
        if (framesRun_ < std::lround(targetFrames_)) {
            if (budget <= 0) {
                return End::Running;
            }
            --budget;
            stepFrame();
            continue;
        }
        if (!hasStep()) {
            break;
        }
        const Op op = currentStep();
        nextStep();
        if (op.kind == Op::Kind::Seconds) {
            targetFrames_ += op.seconds / static_cast<double>(kFrameSeconds);
        } else if (op.kind == Op::Kind::Frame) {
            targetFrames_ += 1.0;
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
    if (end_ == End::GameEnded && lastLine_ > 0) {
        engine::log(engine::LogPriority::Info, kTag, "the game ended at line %d", lastLine_);
    }
    finish(End::ScriptDone);
    return end_;
}

void ScriptRunner::beforeFrame(float dt) {
    if (end_ != End::Running) {
        return;
    }
    // The script's waits are game time, which a frame slower than the director's longest step
    // (a loaded machine, a sanitizer build) advances by less than the real time it took.
    clock_ += static_cast<double>(engine::Director::frameStep(dt));
    while (end_ == End::Running && hasStep()) {
        const Op op = currentStep();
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
        nextStep();
    }
    finish(End::ScriptDone);
    engine::Director::instance().end();
}

} // namespace harness
