// Autoplay: the game playing itself. From launch it goes through the main menu and level select
// into a level (the first, or level N), plays every level to its end with the level's player
// (harness/autoplay/), takes the next button into the following level, and after the last level
// leaves through the pulsing menu button and the home button to the main menu; then it logs one
// summary line (each level's game time, the total game and wall time) and the run ends. It reads
// only the running scene and the input state the dump shows, and answers with script commands,
// which the script runner carries out like the lines of a script (setSource). A level, or a
// menu, that makes no progress for 60 s of game time ends the run as failed, with one line naming
// it and what was awaited (on the way through the menus, progress is reaching a screen, or a page
// of level select, not reached before on that way: taps that go round in circles are none); so does
// a touch it would send outside the picture the window shows (on a bar, or beyond the window),
// which no player could make. It watches each level's celebration for a moment, the last level's
// take-off to its end; with shots it also holds still on each new screen until the idle hint shows
// the next move, to shoot it.
#pragma once

#include "harness/autoplay/LevelPlayer.h"

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Node;
}

namespace harness {

class Autoplay {
public:
    struct Options {
        int firstLevel = 1; // the level it starts with (its number), reached through level select
        std::string shotsDir{}; // "": no shots; else shots and dumps of each level's moments
        bool drawn = false;     // frames are drawn (offscreen or window), so shots can be saved
    };
    explicit Autoplay(Options options);

    // The runner's command source: appends the next commands; false once the run is over.
    bool next(std::vector<ScriptCommand>& out);
    bool failed() const { return failed_; }

private:
    enum class Phase { ToLevel, Playing, Leaving, Homeward, Done };

    bool stall(const std::string& where, const std::string& awaiting);
    void progressed();
    void startLevel(const engine::Node& layer);
    void finishLevel();
    void shot(std::vector<ScriptCommand>& out, const std::string& label);
    void menu(const std::string& screen, const SceneView& scene, Moves& moves);

    // In runs with shots: the screen just arrived at waits untouched for the idle hint, once.
    bool shootIdleHint(Moves& moves, double seconds);

    Options options_;
    Phase phase_ = Phase::ToLevel;
    bool failed_ = false;
    const engine::Node* layer_ = nullptr; // the screen being played
    std::string levelName_;
    std::unique_ptr<LevelPlayer> player_;
    int lastProgress_ = -1;
    double lastProgressTime_ = 0.0;
    double levelStart_ = 0.0;
    int shotCount_ = 0;
    std::string shotScreen_;          // the running screen, named in the shots' file names
    unsigned idleHintShotSerial_ = 0; // the scene whose idle hint was shot
    std::vector<std::pair<std::string, double>> levelTimes_;
    // The menu screens (and level select's pages) reached on the way to or from a level.
    std::set<std::pair<std::string, int>> wayReached_;
    std::chrono::steady_clock::time_point wallStart_;
};

} // namespace harness
