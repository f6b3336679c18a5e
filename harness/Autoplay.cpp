// The autoplay (see Autoplay.h): the road through the menus, the hand-over to the level players,
// the end of each level, stall detection, shots and the summary.
#include "harness/Autoplay.h"

#include "harness/Dump.h"
#include "harness/Script.h"
#include "harness/ScriptRunner.h"

#include "app/SpriteRow.h"
#include "levels/LevelTable.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

#include <cstdio>
#include <optional>

namespace harness {
namespace {

constexpr const char* kTag = "autoplay";
constexpr double kStallSeconds = 60.0;
constexpr double kLookAgainSeconds = 0.1; // when there is nothing to do yet
constexpr double kPageSpringSeconds = 1.2;
// Shots: the idle hint shows 5 s after the screen listens; a tap hint is pressed 0.5 s later, a
// drag hint is halfway 1.0 s later. Every level's celebration is watched for a while before the
// autoplay goes on (shot when its confetti is falling), the last level's finale until the plane
// has gone (shot when it climbs away and once it has gone).
constexpr double kTapHintShotSeconds = 5.5;
constexpr double kDragHintShotSeconds = 6.0;
constexpr double kCelebrationShotSeconds = 1.5;
constexpr double kTakeOffShotSeconds = 1.4;
constexpr double kAfterTakeOffShotSeconds = 2.4;

// Input reaches the screen: no fade, the dispatcher on, the screen's touch listener on.
bool listening(const engine::Node* layer) {
    engine::Director& director = engine::Director::instance();
    if (!layer || director.isInTransition() || !director.eventDispatcher().isEnabled()) {
        return false;
    }
    for (const engine::EventListener* l : director.eventDispatcher().listeners()) {
        if (l->node() == layer && l->kind() == engine::EventListener::Kind::Touch) {
            return l->isEnabled();
        }
    }
    return false;
}

// The page level select shows: the thumbnail at full size and at rest; -1 while none is.
int shownPage(const SceneView& scene) {
    const std::vector<const engine::Node*> thumbnails = scene.list("thumbnails");
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        const engine::Node* t = thumbnails[i];
        if (t->scale() > 0.0f) {
            return t->numberOfRunningActions() == 0 ? static_cast<int>(i) : -1;
        }
    }
    return -1;
}

// The first of the touches in `commands` whose point falls outside the picture the window shows
// (a player cannot touch the bars or beyond), in the layer's units; nullopt when all are inside.
std::optional<engine::Vec2> touchOutsideThePicture(const std::vector<ScriptCommand>& commands,
                                                   std::size_t from) {
    const engine::View* view = engine::Director::instance().view();
    if (view == nullptr) {
        return std::nullopt;
    }
    // Float rounding at the picture's edges is no bar.
    constexpr float kSlack = 0.01f;
    const engine::Rect p = view->viewport();
    const engine::Rect picture(p.origin.x - kSlack, p.origin.y - kSlack, p.size.width + 2 * kSlack,
                               p.size.height + 2 * kSlack);
    using K = ScriptCommand::Kind;
    for (std::size_t i = from; i < commands.size(); ++i) {
        const ScriptCommand& c = commands[i];
        const bool touch = c.kind == K::Down || c.kind == K::Move || c.kind == K::Up ||
                           c.kind == K::Cancel || c.kind == K::Tap || c.kind == K::Drag;
        if (!touch) {
            continue;
        }
        // A drag's moves lie on the line between its ends, inside when both ends are.
        for (engine::Vec2 at : {c.point, c.kind == K::Drag ? c.to : c.point}) {
            if (!picture.containsPoint(layerToView(at))) {
                return at;
            }
        }
    }
    return std::nullopt;
}

std::string fileSafe(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += plain ? c : '-';
    }
    return out;
}

} // namespace

Autoplay::Autoplay(Options options)
    : options_(std::move(options)), wallStart_(std::chrono::steady_clock::now()) {}

void Autoplay::progressed() {
    lastProgressTime_ = engine::Director::instance().time();
}

bool Autoplay::stall(const std::string& where, const std::string& awaiting) {
    if (engine::Director::instance().time() - lastProgressTime_ <= kStallSeconds) {
        return false;
    }
    engine::log(engine::LogPriority::Error, kTag, "%s made no progress for %.0f s, awaiting %s",
                where.c_str(), kStallSeconds, awaiting.c_str());
    failed_ = true;
    phase_ = Phase::Done;
    return true;
}

void Autoplay::shot(std::vector<ScriptCommand>& out, const std::string& label) {
    if (options_.shotsDir.empty()) {
        return;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++shotCount_);
    const std::string base =
        options_.shotsDir + "/" + number + "-" + fileSafe(shotScreen_) + "-" + fileSafe(label);
    ScriptCommand c;
    c.kind = ScriptCommand::Kind::Dump;
    c.file = base + ".json";
    out.push_back(c);
    if (options_.drawn) {
        c.kind = ScriptCommand::Kind::Shot;
        c.file = base + "." + "png"; // spelt apart: not a picture the game names
        out.push_back(c);
    }
}

void Autoplay::startLevel(const engine::Node& layer) {
    layer_ = &layer;
    levelName_ = layer.typeName();
    levelStart_ = engine::Director::instance().time();
    const LevelRow* row = levelRowNamed(levelName_);
    player_ = row ? makePlayer(row->player) : nullptr;
    lastProgress_ = -1;
    phase_ = Phase::Playing;
    wayReached_.clear();
    progressed();
    engine::log(engine::LogPriority::Info, kTag, "playing %s", levelName_.c_str());
}

void Autoplay::finishLevel() {
    const double seconds = engine::Director::instance().time() - levelStart_;
    levelTimes_.emplace_back(levelName_, seconds);
    engine::log(engine::LogPriority::Info, kTag, "%s done in %.1f s", levelName_.c_str(), seconds);
    wayReached_.clear();
    progressed();
}

bool Autoplay::shootIdleHint(Moves& moves, double seconds) {
    const unsigned serial = engine::Director::instance().sceneSerial();
    if (options_.shotsDir.empty() || serial == idleHintShotSerial_) {
        return false;
    }
    idleHintShotSerial_ = serial;
    moves.wait(seconds);
    moves.shot("idle hint");
    return true;
}

void Autoplay::menu(const std::string& screen, const SceneView& scene, Moves& moves) {
    const auto tapNode = [&](const char* name) {
        if (const engine::Node* n = scene.find(name)) {
            moves.tap(scene.centre(*n));
        }
    };
    // A tap is no progress: one that leads back where the way has been goes round in circles.
    if (wayReached_.insert({screen, screen == "LevelScreen" ? shownPage(scene) : -1}).second) {
        progressed();
    }
    if (screen == "MainScreen") {
        tapNode("playButton");
        return;
    }
    // Level select.
    if (phase_ == Phase::Homeward) {
        tapNode("homeButton");
        return;
    }
    const int shown = shownPage(scene);
    const int wanted = options_.firstLevel - 1;
    if (shown < 0) {
        return; // a page still springs up
    }
    if (shown < wanted) {
        tapNode("pageNextButton");
        moves.wait(kPageSpringSeconds);
    } else if (shown > wanted) {
        tapNode("pagePreviousButton");
        moves.wait(kPageSpringSeconds);
    } else {
        tapNode(indexedName("thumbnails", shown).c_str());
    }
}

bool Autoplay::next(std::vector<ScriptCommand>& out) {
    if (phase_ == Phase::Done) {
        return false;
    }
    engine::Director& director = engine::Director::instance();
    const engine::Node* layer = screenLayer(director.runningScene());
    const std::string screen = layer ? layer->typeName() : "";
    const bool isMenu = screen == "MainScreen" || screen == "LevelScreen";

    if (!listening(layer)) {
        if (stall(screen.empty() ? "the game" : screen, "input to come back")) {
            return false;
        }
        Moves(out).wait(kLookAgainSeconds);
        return true;
    }
    const SceneView scene(*layer, director.time());
    const std::size_t queued = out.size();
    shotScreen_ = screen;
    Moves moves(
        out, [this](std::vector<ScriptCommand>& o, const std::string& label) { shot(o, label); });

    if (isMenu) {
        if (screen == "MainScreen" && phase_ == Phase::Homeward) {
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_)
                    .count();
            std::string summary;
            double game = 0.0;
            for (const auto& [name, seconds] : levelTimes_) {
                char part[96];
                std::snprintf(part, sizeof part, "%s%s %.1f s", summary.empty() ? "" : ", ",
                              name.c_str(), seconds);
                summary += part;
                game += seconds;
            }
            engine::log(engine::LogPriority::Info, kTag,
                        "finished: %s; levels %.1f s of game time, %.1f s wall time",
                        summary.c_str(), game, wall);
            phase_ = Phase::Done;
            return false;
        }
        if (shootIdleHint(moves, kTapHintShotSeconds)) {
            return true;
        }
        menu(screen, scene, moves);
        if (stall(screen, phase_ == Phase::Homeward ? "the main menu" : "the level to start")) {
            return false;
        }
    } else {
        if (layer != layer_) {
            startLevel(*layer);
            if (!player_) {
                engine::log(engine::LogPriority::Error, kTag, "%s has no player",
                            levelName_.c_str());
                failed_ = true;
                phase_ = Phase::Done;
                return false;
            }
            moves.shot("start");
            if (shootIdleHint(moves, kDragHintShotSeconds)) {
                return true;
            }
        }
        const engine::Node* nextButton = scene.find("nextButton");
        const engine::Node* menuButton = scene.find("menuButton");
        if (phase_ == Phase::Playing && nextButton && nextButton->scale() > 0.0f) {
            finishLevel();
            moves.shot("end");
            moves.wait(kCelebrationShotSeconds);
            moves.shot("celebration");
            moves.tap(scene.centre(*nextButton));
            phase_ = Phase::Leaving;
        } else if (phase_ == Phase::Playing && menuButton &&
                   menuButton->numberOfRunningActions() > 0) {
            // The last level pulses its menu button at its end.
            finishLevel();
            moves.shot("end");
            moves.wait(kTakeOffShotSeconds);
            moves.shot("take-off");
            moves.wait(kAfterTakeOffShotSeconds);
            moves.shot("after the take-off");
            moves.tap(scene.centre(*menuButton));
            phase_ = Phase::Homeward;
        } else if (phase_ == Phase::Playing) {
            player_->play(scene, moves);
            const int progress = player_->progress(scene);
            if (progress != lastProgress_) {
                lastProgress_ = progress;
                progressed();
            }
            if (stall(levelName_, player_->awaiting(scene))) {
                return false;
            }
        } else if (stall(levelName_, "the next screen")) {
            return false;
        }
    }
    if (const std::optional<engine::Vec2> at = touchOutsideThePicture(out, queued)) {
        engine::log(engine::LogPriority::Error, kTag,
                    "%s: a touch at (%.0f, %.0f) of the layer falls outside the picture",
                    screen.c_str(), static_cast<double>(at->x), static_cast<double>(at->y));
        failed_ = true;
        phase_ = Phase::Done;
        return false;
    }
    if (moves.empty()) {
        moves.wait(kLookAgainSeconds);
    }
    return true;
}

} // namespace harness
