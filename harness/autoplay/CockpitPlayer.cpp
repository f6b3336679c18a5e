// The autoplay's player of the cockpit (level 5), as a child who knows it plays: the dashboard
// screws with the yellow screwdriver, the dust with the cloth and the slot screws with the coral
// screwdriver, in an order of its own drawn at its creation; then a device from the popup, the
// three wires in the wire popup (each from a side drawn at its creation), and the plate's screws
// into the empty holes. It reads only the scene: node names, pictures, positions, boxes, opacity,
// scale and running actions.
#include "harness/autoplay/LevelPlayer.h"

#include "app/SpriteRow.h"
#include "engine/base/Random.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace harness {
namespace {

using engine::Vec2;

// What a child knows of the tools: where each works from the finger.
constexpr Vec2 kDashTipFromFinger{-50, 140};
// Each offset runs from the finger to the working point, with y growing upwards, so the finger
// target is the scene point minus the offset. A dashboard screw at (300, 500) needs the finger at
// (350, 360).
constexpr Vec2 kSlotTipFromFinger{0, -170};
constexpr Vec2 kClothFromFinger{0, 100};
constexpr Vec2 kPlateScrewFromFinger{0, 80};
constexpr float kApproach = 60; // the tip comes at a screw from the side, clear of its neighbours
constexpr int kApproachMoves = 14;
constexpr int kFinalMoves = 4;
constexpr int kRubMoves = 240; // the dust needs 225 rubs
constexpr float kRubSwing = 50;
// Keep this even: joinWire plays it as two halves of 12 around its shot, and an odd count would
// lose a move to integer division.
constexpr int kWireMoves = 24;
constexpr double kIdle = 0.1;
constexpr double kAfterShot = 1.0;

// Opacity doubles as a state mark. 255 is a tool still to be used, a screw not yet taken out or a
// loose plate screw; in the slot row 0 is an empty hole and 253 a hole filled again.
constexpr std::uint8_t kReady = 255;
constexpr std::uint8_t kHole = 0;
constexpr std::uint8_t kBackIn = 253;

// The values index both the toolIcons list and kDone in play, so their order must match those two.
enum Step { kDash, kDust, kSlot };

// The match is exact, so a screw part way through a fade counts neither as ready nor as a hole.
int countAt(const std::vector<const engine::Node*>& nodes, std::uint8_t opacity) {
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [&](const engine::Node* n) {
        return n->opacity() == opacity;
    }));
}

class CockpitPlayer : public LevelPlayer {
public:
    CockpitPlayer() {
        // The order of the three free steps, the device and the side each wire is joined from.
        const std::uint32_t r = engine::random32();
        static constexpr std::array<std::array<Step, 3>, 6> kOrders{{{kDash, kDust, kSlot},
                                                                     {kDash, kSlot, kDust},
                                                                     {kDust, kDash, kSlot},
                                                                     {kDust, kSlot, kDash},
                                                                     {kSlot, kDash, kDust},
                                                                     {kSlot, kDust, kDash}}};
        // One random number feeds all three picks. With r = 1000, 1000 % 6 = 4 gives slot, dash,
        // dust; 125 % 5 + 1 gives device 1; and 1000 >> 8 = 3 sets the bits of wires 1 and 2,
        // which start from the right, while wire 3 starts from the left.
        order_ = kOrders[r % kOrders.size()];
        device_ = static_cast<int>((r / 8) % 5) + 1;
        sides_ = (r >> 8) & 7;
    }

    // Works out the next job afresh from the scene on each call and does at most one: a tap, a
    // wire, a screw or a rub. Only the picks drawn at creation and the record of shots carry over,
    // so a job that did not take is simply tried again.
    void play(const SceneView& scene, Moves& moves) override {
        const Parts p = read(scene);
        if (!p.complete) {
            return;
        }
        static constexpr const char* kDone[] = {"after the dashboard screws", "after the dust",
                                                "after the slot screws"};
        // The shot waits until the finished tool is idle, so that it does not catch the tool in
        // flight.
        for (Step s : {kDash, kDust, kSlot}) {
            if (stepDone(p, s) && idle(p.tools[s])) {
                once(moves, kDone[s]);
            }
        }
        // An open popup goes before the plate and the tools; a scale of 0 means closed.
        if (p.itemPopup->scaleX() > 0) {
            chooseDevice(scene, p, moves);
        } else if (p.wirePopup->scaleX() > 0) {
            joinWire(scene, p, moves);
        } else if (plateReady(p) && countAt(p.slotScrews, kHole) > 0) {
            fillHole(scene, p, moves);
        } else if (!useNextTool(scene, p, moves)) {
            moves.wait(kIdle); // a popup is on its way, or a tool is flying home
        }
    }

    int progress(const SceneView& scene) const override {
        const Parts p = read(scene);
        if (!p.complete) {
            return 0;
        }
        // The sum runs from 0 to 277: 255 for the dust, 6 for the dashboard screws, 12 for the
        // slot screws, 1 for the device and 3 for the wires.
        int done = 255 - p.dust->opacity();
        done += 6 - countAt(p.dashScrews, kReady);
        done += 6 - countAt(p.slotScrews, kReady);
        // A slot screw counts twice over the level: 0 at opacity 255, 1 as an empty hole, 2 once
        // back in. Filling a hole therefore shows as progress too.
        done += countAt(p.slotScrews, kBackIn);
        done += p.slotItem->isVisible() ? 1 : 0;
        for (int n = 1; n <= 3; ++n) {
            done += p.fullWires[n]->opacity() == 255 ? 1 : 0;
        }
        return done;
    }

    std::string awaiting(const SceneView& scene) const override {
        const Parts p = read(scene);
        if (!p.complete) {
            return "the cockpit's parts to be on screen";
        }
        // The tests follow the order of play, so the text names the job that play is busy with.
        if (p.itemPopup->scaleX() > 0) {
            return "a device to be chosen";
        }
        if (p.wirePopup->scaleX() > 0) {
            return "the wires to be joined";
        }
        if (plateReady(p)) {
            return "the plate screws to fill the holes";
        }
        return "the screws to come out and the dust to fade";
    }

private:
    // Filled anew by read for each call and not kept. The wire arrays have four places so that
    // wire n sits at index n, and place 0 stays null; the vectors count from 0, so useItems[0] is
    // device 1.
    struct Parts {
        bool complete = false;
        const engine::Node* dust = nullptr;
        const engine::Node* slotItem = nullptr;
        const engine::Node* itemPopup = nullptr;
        const engine::Node* wirePopup = nullptr;
        const engine::Node* plate = nullptr;
        std::vector<const engine::Node*> dashScrews, slotScrews, tools, useItems, plateScrews;
        std::array<const engine::Node*, 4> leftWires{}, rightWires{}, fullWires{}, leftEnds{},
            rightEnds{};
    };

    static Parts read(const SceneView& scene) {
        Parts p;
        p.dust = scene.find("dust");
        p.slotItem = scene.find("slotItem");
        p.itemPopup = scene.find("itemPopup");
        p.wirePopup = scene.find("wirePopup");
        p.plate = scene.find("plate");
        p.dashScrews = scene.list("dashScrews");
        p.slotScrews = scene.list("slotScrews");
        p.tools = scene.list("toolIcons");
        p.useItems = scene.list("useItems", 1);
        p.plateScrews = scene.list("plateScrews");
        bool wires = true;
        for (int n = 1; n <= 3; ++n) {
            p.leftWires[n] = scene.find(indexedName("leftWires", n));
            p.rightWires[n] = scene.find(indexedName("rightWires", n));
            p.fullWires[n] = scene.find(indexedName("fullWires", n));
            p.leftEnds[n] = scene.find(indexedName("leftEnds", n));
            p.rightEnds[n] = scene.find(indexedName("rightEnds", n));
            wires = wires && p.leftWires[n] && p.rightWires[n] && p.fullWires[n] && p.leftEnds[n] &&
                    p.rightEnds[n];
        }
        // The other methods index these lists and follow these pointers without checks of their
        // own, so they must run only when this holds.
        p.complete = wires && p.dust && p.slotItem && p.itemPopup && p.wirePopup && p.plate &&
                     p.dashScrews.size() == 6 && p.slotScrews.size() == 6 && p.tools.size() == 3 &&
                     p.useItems.size() == 5 && p.plateScrews.size() == 6;
        return p;
    }

    // The plate has flown in and rests.
    static bool plateReady(const Parts& p) {
        // Being idle is not enough, since a plate resting at x 2000 or beyond has not come in yet.
        // The screws must rest as well, so the next one is not picked up while another is still
        // moving.
        return idle(p.plate) && p.plate->position().x < 2000 &&
               std::all_of(p.plateScrews.begin(), p.plateScrews.end(), idle);
    }

    void once(Moves& moves, const std::string& label) {
        if (std::find(shots_.begin(), shots_.end(), label) == shots_.end()) {
            shots_.push_back(label);
            moves.shot(label);
        }
    }

    // Judged by the tool's icon alone, not by the screws or the dust.
    bool stepDone(const Parts& p, Step s) const { return p.tools[s]->opacity() != kReady; }

    // True when a tool was given its turn; false when all three are done or the next one is still
    // moving. It does not skip ahead to a later tool, which keeps the drawn order.
    bool useNextTool(const SceneView& scene, const Parts& p, Moves& moves) {
        for (Step s : order_) {
            if (stepDone(p, s)) {
                continue;
            }
            const engine::Node* tool = p.tools[s];
            if (!idle(tool)) {
                return false;
            }
            const Vec2 grip = scene.centre(*tool);
            if (s == kDust) {
                rub(scene, p, grip, moves);
            } else {
                unscrew(scene, s == kDash ? p.dashScrews : p.slotScrews, grip,
                        s == kDash ? kDashTipFromFinger : kSlotTipFromFinger, moves);
            }
            return true;
        }
        return false;
    }

    // Takes out one screw a call, the first in the list still at 255. For the yellow screwdriver
    // and a screw at (600, 300) the finger's goal is (650, 160); it comes down beside it at (710,
    // 160), then slides the last 60 to the left.
    void unscrew(const SceneView& scene, const std::vector<const engine::Node*>& screws, Vec2 grip,
                 Vec2 tipFromFinger, Moves& moves) {
        auto left = std::find_if(screws.begin(), screws.end(),
                                 [](const engine::Node* s) { return s->opacity() == kReady; });
        if (left == screws.end()) {
            moves.wait(kIdle);
            return;
        }
        const Vec2 screw = scene.inLayer(**left, (*left)->position());
        const Vec2 finger = screw - tipFromFinger;
        // From the side away from the middle of the screen, where no neighbour stands.
        const float side = screw.x > 507 ? kApproach : -kApproach;
        const Vec2 beside{finger.x + side, finger.y};
        moves.drag(grip, beside, kApproachMoves);
        // All six still in place means this is the first screw, so later ones take no shot. The
        // sign of the tip's y tells the tools apart: 140 is yellow, -170 coral.
        if (countAt(screws, kReady) == 6) {
            moves.shot(tipFromFinger.y > 0 ? "the yellow screwdriver at work"
                                           : "the coral screwdriver at work");
        }
        moves.moveThrough(evenPoints(beside, finger, kFinalMoves));
        moves.up(finger);
    }

    void rub(const SceneView& scene, const Parts& p, Vec2 grip, Moves& moves) {
        const Vec2 centre = scene.centre(*p.dust) - kClothFromFinger;
        moves.drag(grip, centre, kApproachMoves);
        std::vector<Vec2> swings;
        for (int i = 0; i < kRubMoves; ++i) {
            const float dx = (i % 2 == 0) ? kRubSwing : -kRubSwing;
            // The height cycles through -16, -8, 0, 8, 16 while the side flips on each move, which
            // gives ten different points before the pattern repeats.
            const float dy = static_cast<float>(i % 5) * 8.0f - 16.0f;
            swings.push_back({centre.x + dx, centre.y + dy});
            // At i = 120 the first 121 points are played and cleared, so that the shot falls in
            // mid-rub with the finger still down; the other 119 follow after the loop.
            if (i == kRubMoves / 2) {
                moves.moveThrough(swings);
                swings.clear();
                moves.shot("the cloth on the dust");
            }
        }
        moves.moveThrough(swings);
        moves.up(centre);
    }

    void chooseDevice(const SceneView& scene, const Parts& p, Moves& moves) {
        // Tap only once it has grown in and stands still; it shrinks away after the choice.
        if (!idle(p.itemPopup) || p.slotItem->isVisible()) {
            // A visible slot item means the choice is already made, so the shrinking popup is not
            // tapped again.
            moves.wait(kIdle);
            return;
        }
        once(moves, "the device popup");
        moves.tap(scene.centre(*p.useItems[device_ - 1]));
        moves.wait(kAfterShot);
        moves.shot("the device in the slot");
    }

    void joinWire(const SceneView& scene, const Parts& p, Moves& moves) {
        if (!idle(p.wirePopup)) {
            moves.wait(kIdle);
            return;
        }
        once(moves, "the wire popup");
        // Joins one wire a call, the lowest not yet joined; a full wire at opacity 255 is done.
        for (int n = 1; n <= 3; ++n) {
            if (p.fullWires[n]->opacity() == 255) {
                continue;
            }
            const bool fromLeft = ((sides_ >> (n - 1)) & 1) == 0;
            const engine::Node* half = fromLeft ? p.leftWires[n] : p.rightWires[n];
            const engine::Node* otherEnd = fromLeft ? p.rightEnds[n] : p.leftEnds[n];
            const Vec2 to = scene.inLayer(*otherEnd, otherEnd->position());
            const Vec2 from = scene.centre(*half);
            moves.drag(from, from + (to - from) * 0.5f, kWireMoves / 2);
            // Wire 1 takes the shot on each try, the others only if none has been taken yet.
            if (n == 1 || !wireShot_) {
                wireShot_ = true;
                moves.shot("a wire being joined");
            }
            std::vector<Vec2> rest;
            for (int i = 1; i <= kWireMoves / 2; ++i) {
                // The product is a float before the division, so nothing is cut to a whole number:
                // i = 3 gives 0.625 of the way and i = 12 exactly 1, the far end.
                rest.push_back(from + (to - from) * (0.5f + 0.5f * i / (kWireMoves / 2)));
            }
            moves.moveThrough(rest);
            moves.up(to);
            return;
        }
        // All three are joined and the popup has yet to close.
        moves.wait(kIdle);
    }

    void fillHole(const SceneView& scene, const Parts& p, Moves& moves) {
        once(moves, "the plate with its screws");
        // A loose screw still lying on the plate, taken from its top where no other covers it.
        const engine::Node* screw = nullptr;
        // There is no break, so the last loose screw in the list is the one taken.
        for (const engine::Node* s : p.plateScrews) {
            if (s->opacity() == kReady) {
                screw = s;
            }
        }
        auto hole = std::find_if(p.slotScrews.begin(), p.slotScrews.end(),
                                 [](const engine::Node* s) { return s->opacity() == kHole; });
        if (!screw || hole == p.slotScrews.end()) {
            moves.wait(kIdle);
            return;
        }
        const engine::Rect box = scene.box(*screw);
        // The grip is 3 below the box's top edge. A hole at (400, 300) puts the finger at (400,
        // 220), as the screw rides 80 above it.
        const Vec2 grip{box.midX(), box.maxY() - 3};
        const Vec2 at = scene.inLayer(**hole, (*hole)->position());
        const Vec2 finger = at - kPlateScrewFromFinger;
        moves.drag(grip, finger, kApproachMoves);
        moves.up(finger);
    }

    std::array<Step, 3> order_{};
    // From 1 to 5, so one is taken off to index useItems.
    int device_ = 1;
    // Bit n - 1 belongs to wire n: clear starts from the left, set from the right.
    unsigned sides_ = 0;
    bool wireShot_ = false;
    std::vector<std::string> shots_;
};

} // namespace

std::unique_ptr<LevelPlayer> makeCockpitPlayer() {
    return std::make_unique<CockpitPlayer>();
}

} // namespace harness
