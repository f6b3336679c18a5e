// The script runner as a script's author meets it, on the headless platform with a tiny screen:
// touches arrive in the screen layer's units through the real dispatcher, taps and drags take the
// documented frames, waits advance game time exactly, keys, life-cycle and host lines reach their
// targets, and quit, a game that ends itself and a failed shot end or continue the run.
#include "harness/Dump.h"
#include "harness/ScriptRunner.h"

#include "../Bounded.h"
#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/input/EventListener.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace gametest {
namespace {

// Stands in for the game's application. It notes the life-cycle callbacks in the order they come,
// so a test can compare the whole list and catch a missing, doubled or swapped call.
class RecordingApp : public engine::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { calls.push_back("background"); }
    void applicationWillEnterForeground() override { calls.push_back("foreground"); }
    std::vector<std::string> calls;
};

// One touch event as the listener got it. The place is converted back from the touch's location,
// so it compares directly with the numbers in the script, and the time is the director's game time
// at the moment of delivery.
struct Seen {
    char phase;      // 'b', 'm', 'e', 'c'
    engine::Vec2 at; // in the layer's own units
    double time;
    int id = 0; // the touch
};

// The dump test looks for this type name as the scene's name, so the two have to change together.
class TouchScreen : public engine::Layer {
public:
    std::string typeName() const override { return "TouchScreen"; }
};

class RunnerTest : public ::testing::Test {
protected:
    // The director is one instance shared by the tests, so it is reset before anything is built on
    // it. The log history is emptied so that logged() cannot match a line left by an earlier test.
    void SetUp() override {
        director().reset();
        engine::clearLogHistory();
        ASSERT_TRUE(platform.init({1280, 720}));
        auto scene = engine::Scene::create();
        auto layer = std::make_unique<TouchScreen>();
        layer->init();
        // Squeezed like the game's screens, so the mapping has to go through the layer.
        layer->setScaleX(0.8f);
        // The scene owns the layer from here on; screen is a borrowed pointer for the listeners
        // and the coordinate conversion.
        screen = scene->addChild(std::move(layer));
        director().runWithScene(std::move(scene));

        auto touch = engine::EventListenerTouchOneByOne::create();
        // Makes the handler for moves, ends and cancels, which differ only in the letter they
        // record. The began handler is written out because it has to return a bool: true claims
        // the touch, and an unclaimed touch would bring this listener no later events.
        const auto record = [this](char phase) {
            return [this, phase](engine::Touch* t, engine::Event*) {
                seen.push_back(
                    {phase, screen->convertToNodeSpace(t->location()), director().time(), t->id()});
            };
        };
        touch->onTouchBegan = [this](engine::Touch* t, engine::Event*) {
            seen.push_back(
                {'b', screen->convertToNodeSpace(t->location()), director().time(), t->id()});
            return true;
        };
        touch->onTouchMoved = record('m');
        touch->onTouchEnded = record('e');
        touch->onTouchCancelled = record('c');
        director().eventDispatcher().addEventListenerWithSceneGraphPriority(std::move(touch),
                                                                            screen);
        auto keys = engine::EventListenerKeyboard::create();
        keys->onKeyReleased = [this](int code, engine::Event*) {
            keyCodes.push_back(code);
            // Lets a script make the game end itself in mid-run: the director is ended from inside
            // the delivery of the key.
            if (code == kEndKey) {
                director().end();
            }
        };
        director().eventDispatcher().addEventListenerWithSceneGraphPriority(std::move(keys),
                                                                            screen);
    }
    // Resets the director while the fixture that the listeners point to still exists, and before
    // the platform shuts down.
    void TearDown() override {
        director().reset();
        platform.shutdown();
    }
    engine::Director& director() { return engine::Director::instance(); }

    // Parses the text and runs it in fixed steps until the run ends. A test that needs host
    // callbacks must fill host before calling this. A second call makes a new runner, so
    // framesRun() starts again at zero, while game time, seen and keyCodes carry on from the
    // first. A parse error is an EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    harness::ScriptRunner::End run(const std::string& text) {
        const harness::Script script = harness::parseScript(text, "test.script");
        EXPECT_TRUE(script.ok()) << script.error;
        runner = std::make_unique<harness::ScriptRunner>(script.commands, platform, app, host);
        return runner->runStepped();
    }
    // Matches a complete history line, level and tag included, as in "I/harness: ...". A part of a
    // line is not enough.
    bool logged(const std::string& line) {
        const auto& lines = engine::logHistory();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static constexpr int kEndKey = 99;
    engine::HeadlessPlatform platform;
    RecordingApp app;
    harness::HostCallbacks host;
    std::unique_ptr<harness::ScriptRunner> runner;
    TouchScreen* screen = nullptr;
    std::vector<Seen> seen;
    std::vector<int> keyCodes;
};

// Length of one frame in a stepped run: a wait of 0.5 s is 30 of them.
constexpr double kFrame = 1.0 / 60.0;

// The down goes out at time 0 and the up one frame later, at 1/60 s. The wait adds 30 frames to
// that one, so the run ends after 31 frames. The negative x is deliberate: script coordinates may
// lie outside the layer's origin.
TEST_F(RunnerTest, TapArrivesInLayerUnitsAndLiftsOneFrameLater) {
    EXPECT_EQ(run("tap -100 700\nwait 0.5"), harness::ScriptRunner::End::ScriptDone);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].phase, 'b');
    EXPECT_EQ(seen[1].phase, 'e');
    for (const Seen& s : seen) {
        EXPECT_NEAR(s.at.x, -100, 1e-3);
        EXPECT_NEAR(s.at.y, 700, 1e-3);
    }
    EXPECT_NEAR(seen[1].time - seen[0].time, kFrame, 1e-6);
    EXPECT_NEAR(director().time(), 0.5 + kFrame, 1e-6) << "a tap takes one frame";
}

// The down and the move take no time of their own, so both arrive in the first frame of the first
// wait. That wait is 6 frames, which puts the up at 0.1 s. The up and the cancel share the next
// frame; the up gives the claim back first, so the cancel is not recorded.
TEST_F(RunnerTest, TouchLinesAreSingleEventsDeliveredWithTheNextFrame) {
    run("down 10 20\nmove 30 40\nwait 0.1\nup 50 60\ncancel 1 2\nwait 0.1");
    ASSERT_EQ(seen.size(), 3u) << "a cancel after the up reaches no claimer";
    EXPECT_EQ(std::string({seen[0].phase, seen[1].phase, seen[2].phase}), "bme");
    EXPECT_NEAR(seen[1].at.x, 30, 1e-3);
    EXPECT_NEAR(seen[2].at.y, 60, 1e-3);
    // Input is delivered before the frame advances time: the stamps are when the lines ran.
    EXPECT_NEAR(seen[0].time, 0, 1e-6);
    EXPECT_NEAR(seen[2].time, 0.1, 1e-6);
}

// Five moves over 0.5 s are 0.1 s and (20, 40) apart. The down is at time 0 and the first move
// comes one interval later, so move 3 is at (60, 220) at 0.3 s. The sixth and last event is a
// move, since a drag leaves the finger down for a later line to lift.
TEST_F(RunnerTest, DragMovesEvenlyOverItsTimeWithoutLifting) {
    run("drag 0 100 100 300 0.5 5\nwait 0.2");
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].phase, 'b');
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(seen[i].phase, 'm');
        EXPECT_NEAR(seen[i].at.x, 20.0 * i, 1e-3);
        EXPECT_NEAR(seen[i].at.y, 100 + 40.0 * i, 1e-3);
        EXPECT_NEAR(seen[i].time, 0.1 * i, 1e-5);
    }
}

TEST_F(RunnerTest, ALinesFingerIsTheTouchTheGameSees) {
    run("tap 1 2 4\ndrag 0 0 10 0 0.1 2 7\nup 10 0 7\ndown 5 5\nwait 0.1");
    std::string events;
    for (const Seen& s : seen) {
        // to_string gives a std::string, so the plus after the char joins text and does not add
        // numbers.
        events += s.phase + std::to_string(s.id) + " ";
    }
    EXPECT_EQ(events, "b4 e4 b7 m7 m7 e7 b0 ") << "without a finger, finger 0 (the mouse)";
}

TEST_F(RunnerTest, DragDefaultsToThirtyMoves) {
    run("drag 0 0 300 0 1\nwait 0.1");
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.phase == 'm'; }),
              30);
    // The last event is a move that lands on the drag's end point: 30 moves of 10 units each.
    EXPECT_NEAR(seen.back().at.x, 300, 1e-3);
}

// At 60 frames a second 1.5 s is 90 frames. The three waits of 0.01 s are 0.6 frames each: rounded
// one by one they would take 3 frames, but their sum of 1.8 rounds to 2.
TEST_F(RunnerTest, WaitsAdvanceGameTimeInWholeFrames) {
    run("wait 1.5");
    EXPECT_EQ(runner->framesRun(), 90);
    EXPECT_NEAR(director().time(), 1.5, 1e-5);
    // Short waits add up instead of each rounding on its own.
    run("wait 0.01\nwait 0.01\nwait 0.01");
    EXPECT_EQ(runner->framesRun(), 2);
}

// The name "back" stands for key code 6; other keys are given by number. The wait supplies the
// frame in which the releases are delivered.
TEST_F(RunnerTest, KeysAndLifeCycleReachTheGame) {
    run("key back\nkey 3\nwait 0.1\nbackground\nforeground");
    EXPECT_EQ(keyCodes, (std::vector<int>{6, 3}));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground"}));
}

TEST_F(RunnerTest, HostLinesCallBackFromAnotherThread) {
    std::vector<std::pair<std::string, bool>> calls;
    std::vector<std::thread::id> threads;
    // Both callbacks append to plain vectors without a lock, so the test relies on the calls
    // coming one after the other and being finished when run() returns.
    host.bannerLoaded = [&](bool b) {
        calls.emplace_back("banner", b);
        threads.push_back(std::this_thread::get_id());
    };
    host.videoClosed = [&](bool b) {
        calls.emplace_back("video", b);
        threads.push_back(std::this_thread::get_id());
    };
    run("host banner-loaded 1\nhost video-closed 0");
    EXPECT_EQ(calls,
              (std::vector<std::pair<std::string, bool>>{{"banner", true}, {"video", false}}));
    for (std::thread::id id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// The dump sits between the host line and the wait, so it captures the state before any frame has
// run. The wait then gives the posted work a frame to run in, and the log line must be there
// afterwards.
TEST_F(RunnerTest, PostingCallbacksRunTheBridgeWorkOnTheNextFrame) {
    host = harness::postingHostCallbacks();
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("planecare-host-" + std::to_string(::getpid()) + ".json");
    run("host video-closed 1\ndump " + file.string() + "\nwait 0.02");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("RESULT == 1"), std::string::npos) << "not before a frame";
    EXPECT_TRUE(logged("D/BridgeClass: RESULT == 1"));
    std::filesystem::remove(file);
}

struct TrailingCase {
    const char* script;
    const char* seen;   // touch phases the screen got
    int keys;           // key releases the screen got
    const char* logged; // a line the bridge logs ("" for none)
    long frames;
};

// RunnerTest already brings gtest's Test base, so only the parameter interface is added;
// TestWithParam would bring a second Test.
class TrailingLineTest : public RunnerTest, public ::testing::WithParamInterface<TrailingCase> {};

// A run must deliver what its last lines queued, yet add no frame when nothing is waiting. The
// events prove the first half and the exact frame count the second. Posting callbacks are used so
// that a host line, too, leaves work for a later frame.
TEST_P(TrailingLineTest, EventsOfTheLastLinesStillArrive) {
    host = harness::postingHostCallbacks();
    const TrailingCase& c = GetParam();
    SCOPED_TRACE(c.script);
    run(c.script);
    std::string phases;
    for (const Seen& s : seen) {
        phases += s.phase;
    }
    EXPECT_EQ(phases, c.seen);
    EXPECT_EQ(static_cast<int>(keyCodes.size()), c.keys);
    if (*c.logged != '\0') {
        EXPECT_TRUE(logged(c.logged));
    }
    EXPECT_EQ(runner->framesRun(), c.frames);
}

// "wait 0.5" and "tap" make 30 frames, one between down and up, and one to deliver the up: 32.
// With the tap first, the up goes out in the wait's first frame and 31 are enough. Even before a
// quit, queued touches get their frame, while a trailing dump queues nothing and stays at 30.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TrailingLineTest,
    ::testing::Values(TrailingCase{"wait 0.5\ntap 1 2", "be", 0, "", 32},
                      TrailingCase{"key back", "", 1, "", 1},
                      TrailingCase{"down 1 2\nmove 3 4\nquit", "bm", 0, "", 1},
                      TrailingCase{"host video-closed 1", "", 0, "D/BridgeClass: RESULT == 1", 1},
                      TrailingCase{"tap 1 2\nwait 0.5", "be", 0, "", 31},
                      TrailingCase{"wait 0.5\ndump /dev/null", "", 0, "", 30}));

// The 5 s after the quit are not run, and as nothing is queued no closing frame is added: time
// stays at 0.5 s.
TEST_F(RunnerTest, QuitEndsTheRunAtOnce) {
    EXPECT_EQ(run("wait 0.5\nquit\nwait 5"), harness::ScriptRunner::End::Quit);
    EXPECT_NEAR(director().time(), 0.5, 1e-5);
}

TEST_F(RunnerTest, AGameThatEndsItselfEndsTheRun) {
    EXPECT_EQ(run("key 99\nwait 5\nkey 1\nwait 1"), harness::ScriptRunner::End::GameEnded);
    EXPECT_EQ(keyCodes, (std::vector<int>{99}));
    EXPECT_EQ(runner->framesRun(), 1);
    EXPECT_TRUE(logged("I/harness: the game ended at line 2"));
}

TEST_F(RunnerTest, StepsAreMadeAsTheRunReachesThem) {
    // 3000 drags of 1000 moves: six million steps, which took hundreds of MB made up front. The
    // game ends in the first frame.
    std::string text = "key 99\n";
    for (int i = 0; i < 3000; ++i) {
        text += "drag 0 0 1 1 100 1000\n";
    }
    const bounded::Watchdog watchdog;
    EXPECT_EQ(run(text), harness::ScriptRunner::End::GameEnded);
    EXPECT_EQ(runner->framesRun(), 1);
    EXPECT_TRUE(logged("I/harness: the game ended at line 2"));
    EXPECT_LT(bounded::peakMemoryMb(), bounded::kMemoryMb);
}

// The headless platform has no picture to save here. The failed shot is logged with its line
// number, the key after it still arrives and the run ends as done.
TEST_F(RunnerTest, AShotWithoutAFrameLogsAndTheScriptGoesOn) {
    EXPECT_EQ(run("shot nothing.png\nkey 4\nwait 0.1"), harness::ScriptRunner::End::ScriptDone);
    EXPECT_TRUE(logged("E/harness: line 1: no frame saved to nothing.png"));
    EXPECT_EQ(keyCodes, (std::vector<int>{4}));
    EXPECT_FALSE(std::filesystem::exists("nothing.png"));
}

TEST_F(RunnerTest, DumpWritesTheStateToAFile) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("planecare-dump-" + std::to_string(::getpid()) + ".json");
    run("wait 0.5\ndump " + file.string());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Comparing with a dump made after the run works because the dump line is the last and adds no
    // frame, so the state has not moved on since the file was written.
    EXPECT_EQ(text.str(), harness::dumpState() + "\n");
    EXPECT_NE(text.str().find("\"scene\": \"TouchScreen\""), std::string::npos);
    std::filesystem::remove(file);
}

TEST_F(RunnerTest, InRealTimeTheScriptFollowsTheClockAndEndsTheLoop) {
    const harness::Script script = harness::parseScript("tap 1 2\nwait 0.5\nkey 5", "rt.script");
    harness::ScriptRunner realTime(script.commands, platform, app, host);
    // One turn of a real-time loop. The script goes first, so that what it queues is delivered by
    // the frame that follows; the other way round each event would come a frame late.
    const auto frame = [&](float dt) {
        realTime.beforeFrame(dt);
        platform.frame(dt);
    };
    frame(0.1f);
    ASSERT_EQ(seen.size(), 1u) << "the down is delivered in the frame it was queued in";
    frame(0.1f);
    ASSERT_EQ(seen.size(), 2u) << "the up a frame later";
    // The up went out in the second frame, and the wait counts from there. These four frames make
    // up 0.4 s of it, and the one after them completes it and delivers the key.
    for (int i = 0; i < 4; ++i) {
        frame(0.1f);
    }
    EXPECT_TRUE(keyCodes.empty()) << "0.4 s of the 0.5 s wait have passed";
    EXPECT_FALSE(director().hasEnded());
    frame(0.1f);
    EXPECT_EQ(keyCodes, (std::vector<int>{5}));
    EXPECT_EQ(realTime.end(), harness::ScriptRunner::End::ScriptDone);
    // In real time the script's end also ends the director, which is what stops the loop.
    EXPECT_TRUE(director().hasEnded());
}

// Frames slower than the director's longest step (a loaded machine) advance game time by less than
// the real time they took; the script's waits follow game time, so a tap still finds the screen
// the game has reached, not the one the wall clock says.
TEST_F(RunnerTest, InRealTimeTheWaitsAreGameTimeWhenFramesAreSlow) {
    const harness::Script script = harness::parseScript("wait 1\ntap 1 2", "slow.script");
    harness::ScriptRunner realTime(script.commands, platform, app, host);
    const auto slowFrame = [&] {
        realTime.beforeFrame(0.5f);
        director().mainLoopStep(0.5f, false); // as the window's loop steps it
    };
    // Each slow frame passes 0.5 s to the director but moves game time by 0.1 s, so nine of them
    // leave the 1 s wait unfinished. The tenth completes it and delivers the down; the up would
    // need one more frame.
    for (int i = 0; i < 9; ++i) {
        slowFrame();
    }
    EXPECT_TRUE(seen.empty()) << "4.5 s of real time, 0.9 s of game time";
    slowFrame();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(director().time(), 1.0, 1e-4);
}

} // namespace
} // namespace gametest
