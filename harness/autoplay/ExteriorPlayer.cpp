// The autoplay's player of the outside wash. It takes the tool the panel offers and plays its job
// the way a child who knows the level does: the sponge over every bare spot, the shower over every
// foam spot, the blower over every drop (going round again for drops it missed while they were
// tiny), the spray onto each injury, the fan spray onto the fan its marker points at, then in the
// popup the spray onto the crack and the spare wing into the gap, and last the towel rubbed over
// the grime. Sweeps move a steady hand's step a frame; shots are taken half way through each
// sweep, at each hit and after each task.
#include "harness/autoplay/LevelPlayer.h"

#include "app/SpriteRow.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace harness {
namespace {

using engine::Vec2;

// The level's rules as a player knows them.
constexpr int kTools = 6;
constexpr std::uint8_t kFoam = 200;
constexpr std::uint8_t kDrop = 255;
constexpr Vec2 kParked{100000, 100000};
// Where the finger goes so that a tool works on a target at p.
constexpr Vec2 kSpongeReach{100, -75};  // the sponge's soapy face is up and to the left
constexpr Vec2 kShowerReach{100, 25};   // the water lands down and to the left of the head
constexpr Vec2 kBlowerReach{0, -5};     // the blower's mouth is under the finger
constexpr Vec2 kCarried{0, -100};       // sprays and the towel are held 100 above the finger
constexpr std::uint8_t kGrimeGone = 30; // the towel is done below this
constexpr float kStep = 8.0f;           // the longest move a frame
constexpr float kTowelSweep = 220.0f;   // half the width of the towel's back and forth

const char* const kAfterTask[kTools] = {"after the foam",  "after the shower", "after the blower",
                                        "after the spray", "after the fan",    "after the towel"};

bool parked(const engine::Node& n) {
    return n.position() == kParked;
}

// Points a frame apart from `from` to `to`.
void walk(std::vector<Vec2>& path, Vec2 from, Vec2 to) {
    const Vec2 d = to - from;
    const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(d.x, d.y) / kStep)));
    for (int i = 1; i <= steps; ++i) {
        path.push_back(from + d * (static_cast<float>(i) / static_cast<float>(steps)));
    }
}

class ExteriorPlayer : public LevelPlayer {
public:
    void play(const SceneView& scene, Moves& moves) override {
        const engine::Node* popup = scene.find("fanPopup");
        if (popup && popup->scaleX() > 0.0f) {
            playPopup(scene, moves, *popup);
            return;
        }
        if (holdingFanSpray_) {
            aimFanSpray(scene, moves);
            return;
        }
        const int step = offered(scene);
        if (step < 0) {
            return; // the level has ended
        }
        if (step > lastStep_) {
            if (lastStep_ >= 0) {
                moves.shot(kAfterTask[lastStep_]);
            }
            lastStep_ = step;
        }
        const engine::Node* onPanel = scene.find(indexedName("panelTools", step));
        if (onPanel->opacity() != 255) {
            return; // on its way back
        }
        finger_ = scene.centre(*onPanel);
        switch (step) {
        case 0:
            sweep(
                scene, moves, kSpongeReach,
                [](const engine::Node& s) { return s.opacity() != kFoam; }, "sponging");
            break;
        case 1:
            sweep(
                scene, moves, kShowerReach,
                [](const engine::Node& s) { return s.opacity() == kFoam; }, "showering");
            break;
        case 2:
            sweep(
                scene, moves, kBlowerReach,
                [](const engine::Node& s) { return s.opacity() == kDrop && s.scaleX() > 0.0f; },
                "blowing");
            break;
        case 3:
            sprayInjury(scene, moves);
            break;
        case 4:
            moves.down(finger_);
            moves.waitFrame();
            holdingFanSpray_ = true;
            break;
        case 5:
            towel(scene, moves);
            break;
        default:
            break;
        }
    }

    int progress(const SceneView& scene) const override {
        int done = 0;
        for (const engine::Node* s : scene.list("spots")) {
            const auto* spot = dynamic_cast<const engine::Sprite*>(s);
            const bool drop = spot && spot->texture() == "Drop.png";
            done += s->opacity() == kFoam ? 1 : drop ? (s->opacity() == kDrop ? 2 : 3) : 0;
        }
        for (const engine::Node* injury : scene.list("injuries", 1)) {
            done += injury->scaleX() < 1.0f ? 1 : 0;
        }
        for (const char* part : {"fanCrack", "fanWing"}) {
            const engine::Node* n = scene.find(part);
            done += n && n->scaleX() < 1.0f ? 1 : 0;
        }
        const engine::Node* wind = scene.find("fanWind");
        done += wind && wind->isVisible() ? 1 : 0;
        if (const engine::Node* grime = scene.find("dust2")) {
            done += 255 - grime->opacity();
        }
        return offered(scene) * 1000 + done;
    }

    std::string awaiting(const SceneView& scene) const override {
        static const char* const kJobs[kTools] = {
            "the foam over every spot", "the foam rinsed into drops", "the drops blown dry",
            "both injuries sprayed",    "the fan repaired",           "the grime wiped off"};
        const int step = offered(scene);
        return step < 0 ? "the end of the level" : kJobs[step];
    }

private:
    // The tool the panel offers, -1 once the panel has gone.
    static int offered(const SceneView& scene) {
        const engine::Node* panel = scene.find("sidePanel");
        if (!panel || parked(*panel)) {
            return -1;
        }
        for (int i = 0; i < kTools; ++i) {
            const engine::Node* tool = scene.find(indexedName("panelTools", i));
            if (tool && tool->scaleX() > 0.0f) {
                return i;
            }
        }
        return -1;
    }

    // Picks the tool and moves the finger, in list order, to every spot still waiting for it.
    template <class Waiting>
    void sweep(const SceneView& scene, Moves& moves, Vec2 reach, Waiting waiting,
               const std::string& doing) {
        std::vector<Vec2> path;
        Vec2 at = finger_;
        for (const engine::Node* s : scene.list("spots")) {
            if (waiting(*s)) {
                const Vec2 to = s->position() + reach;
                walk(path, at, to);
                at = to;
            }
        }
        if (path.empty()) {
            return;
        }
        moves.down(finger_);
        const std::size_t half = path.size() / 2;
        moves.moveThrough({path.begin(), path.begin() + static_cast<std::ptrdiff_t>(half)});
        if (shotsOf_.insert(doing)) {
            moves.shot(doing);
        }
        moves.moveThrough({path.begin() + static_cast<std::ptrdiff_t>(half), path.end()});
        moves.up(path.back());
    }

    void sprayInjury(const SceneView& scene, Moves& moves) {
        for (const engine::Node* injury : scene.list("injuries", 1)) {
            if (injury->scaleX() > 0.0f) {
                carryTo(moves, injury->position() + kCarried, "spraying an injury");
                return;
            }
        }
    }

    void aimFanSpray(const SceneView& scene, Moves& moves) {
        holdingFanSpray_ = false;
        const engine::Node* marker = scene.find("hints[1]");
        if (!marker || parked(*marker)) {
            moves.up(finger_);
            return;
        }
        std::vector<Vec2> path;
        walk(path, finger_, marker->position() + kCarried);
        moves.moveThrough(path);
        moves.up(path.back());
    }

    void playPopup(const SceneView& scene, Moves& moves, const engine::Node& popup) {
        if (popup.scaleX() < 1.0f) {
            return; // opening or closing
        }
        const engine::Node* spray = scene.find("popupItems[1]");
        const engine::Node* spare = scene.find("popupItems[2]");
        const engine::Node* crack = scene.find("fanCrack");
        const engine::Node* wing = scene.find("fanWing");
        if (!spray || !spare || !crack || !wing) {
            return;
        }
        if (!popupShot_) {
            popupShot_ = true;
            moves.shot("the fan popup");
        }
        if (spray->scaleX() > 0.0f && crack->scaleX() > 0.0f) {
            finger_ = scene.centre(*spray);
            carryTo(moves, scene.inLayer(*crack, crack->position()), "spraying the crack");
        } else if (spare->scaleX() >= 0.7f && spare->isVisible() && wing->scaleX() == 0.0f) {
            if (!spareShot_) {
                spareShot_ = true;
                moves.shot("the spare wing offered");
            }
            finger_ = scene.centre(*spare);
            carryTo(moves, scene.inLayer(*wing, wing->position()), "the fan turning");
        }
    }

    // Down on what finger_ is on, a steady carry to `to`, a look at what it did, the finger up.
    void carryTo(Moves& moves, Vec2 to, const std::string& shot) {
        std::vector<Vec2> path;
        walk(path, finger_, to);
        moves.down(finger_);
        moves.moveThrough(path);
        moves.wait(0.4);
        moves.shot(shot);
        moves.up(to);
    }

    void towel(const SceneView& scene, Moves& moves) {
        const engine::Node* grime = scene.find("dust2");
        if (!grime || grime->opacity() == 0) {
            return;
        }
        // Back and forth across the plane's middle, a little lower on each pass, one more rub
        // than the grime needs.
        const Vec2 middle = grime->position() + kCarried;
        const int rubs = grime->opacity() - kGrimeGone + 1;
        std::vector<Vec2> path;
        walk(path, finger_, middle);
        for (int i = 0; i < rubs; ++i) {
            const float pass = static_cast<float>((i / 40) % 3);
            path.push_back(middle + Vec2(kTowelSweep * std::sin(static_cast<float>(i) * 0.16f),
                                         -40.0f * pass));
        }
        moves.down(finger_);
        const std::size_t half = path.size() / 2;
        moves.moveThrough({path.begin(), path.begin() + static_cast<std::ptrdiff_t>(half)});
        if (shotsOf_.insert("wiping")) {
            moves.shot("wiping");
        }
        moves.moveThrough({path.begin() + static_cast<std::ptrdiff_t>(half), path.end()});
        moves.up(path.back());
    }

    // Labels already shot, so each sweep's shot is taken once.
    struct Labels {
        std::vector<std::string> seen;
        bool insert(const std::string& label) {
            if (std::find(seen.begin(), seen.end(), label) != seen.end()) {
                return false;
            }
            seen.push_back(label);
            return true;
        }
    };

    int lastStep_ = -1;
    Vec2 finger_;
    bool holdingFanSpray_ = false;
    bool popupShot_ = false;
    bool spareShot_ = false;
    Labels shotsOf_;
};

} // namespace

std::unique_ptr<LevelPlayer> makeExteriorPlayer() {
    return std::make_unique<ExteriorPlayer>();
}

} // namespace harness
