// ScriptRunner: carries a parsed script out on a platform. On stepped platforms (headless,
// offscreen) it advances game time itself in frames of 1/60 s, as fast as the machine allows; on
// the window it advances alongside the platform's real-time loop, one call per frame. Touches are
// given in the running screen's layer units and queued as real touch events in view coordinates,
// with the line's finger as the touch id; every event queued is delivered with the next frame (a
// stepped run that ends with events still queued steps one last frame for them). Needs the
// director set up (view, store, audio) and the application launched.
#pragma once

#include "harness/HostCallbacks.h"
#include "harness/Script.h"

#include "engine/input/EventDispatcher.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace engine {
class Application;
class Platform;
} // namespace engine

namespace harness {

inline constexpr float kFrameSeconds = 1.0f / 60.0f;
// How long a stepped run without a script lasts unless the game ends itself first.
inline constexpr double kUnscriptedSeconds = 600.0;

// The script of a stepped run without one: wait until the game ends or the time is up.
std::vector<ScriptCommand> unscriptedRun();

// A point in the running screen's layer units as a view (window) point.
engine::Vec2 layerToView(engine::Vec2 layerPoint);

class ScriptRunner {
public:
    enum class End {
        Running, // not finished yet
        ScriptDone,
        Quit,      // a quit line
        GameEnded, // the director was ended (the game quit, or the window closed)
    };

    ScriptRunner(std::vector<ScriptCommand> commands, engine::Platform& platform,
                 engine::Application& app, HostCallbacks host);

    // Where further commands come from once the given ones have run (the autoplay): called with
    // an empty list whenever nothing is left to do; it appends the next commands, read off the
    // game as it is at that moment, or returns false to end the run.
    using CommandSource = std::function<bool(std::vector<ScriptCommand>& next)>;
    void setSource(CommandSource source) { source_ = std::move(source); }

    // Stepped platforms: runs the whole script and returns how it ended.
    End runStepped();
    // The same in slices, for a host that must get control back between frames (a browser page):
    // runs on until the script is over or maxFrames frames have been stepped, and returns Running
    // in the second case; call again to go on.
    End runSteppedFor(long maxFrames);
    // Real-time platforms: call at the start of every frame with the real time since the previous
    // one. The script's clock advances as the game's does (by Director::frameStep(dt)), so a
    // wait is game time there too, however slow the frames. Once the script is over it ends the
    // director, which ends the loop.
    void beforeFrame(float dt);
    End end() const { return end_; }
    // Frames the runner has stepped (stepped platforms).
    long framesRun() const { return framesRun_; }

private:
    struct Op {
        enum class Kind {
            Touch,
            Key,
            Background,
            Foreground,
            Host,
            Dump,
            Shot,
            Quit,
            Seconds,
            Frame
        };
        Kind kind = Kind::Quit;
        engine::TouchPhase phase = engine::TouchPhase::Began;
        int finger = 0; // the touch id
        engine::Vec2 point;
        double seconds = 0;
        int key = 0;
        bool bannerLoaded = false; // host: which callback
        bool flag = false;
        std::string file;
        int line = 0;
    };

    // A line's steps, made when the run reaches them.
    static std::size_t stepCount(const ScriptCommand& c);
    static Op stepOf(const ScriptCommand& c, std::size_t k);
    // Whether a step is left (asking the source when the commands have run out).
    bool hasStep();
    Op currentStep() const;
    void nextStep();
    // Asks the source for more commands once every step has run; false when there are none.
    bool refill();
    // Runs an op that takes no time.
    void execute(const Op& op);
    // One stepped frame of 1/60 s.
    void stepFrame();
    void finish(End how);

    engine::Platform& platform_;
    engine::Application& app_;
    HostCallbacks host_;
    std::vector<ScriptCommand> commands_;
    std::size_t command_ = 0;
    std::size_t step_ = 0;   // within the command
    bool idleFrame_ = false; // one frame to pass: the source had nothing yet
    int lastLine_ = 0;       // of the step taken last
    CommandSource source_;
    End end_ = End::Running;

    // Stepped: where the script says time should be, in frames, and how many frames ran.
    double targetFrames_ = 0;
    long framesRun_ = 0;
    // Input queued or host work posted since the last stepped frame.
    bool undelivered_ = false;

    // Real time: the game's clock, the script's cursor on it, and whether a wait is under way.
    double clock_ = 0;
    double cursor_ = 0;
    bool waiting_ = false;
};

} // namespace harness
