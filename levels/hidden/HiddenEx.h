// HiddenEx: the hidden objects level (level 3). Five objects hide faintly in the cabin; the child
// drags the magnifier over the scene, and an object under it lights up, flies to its slot on the
// bottom panel, and after the fifth find the level celebrates and shows its next button. The
// frame (LevelFrame) gives the background, top buttons, deferred input, hold, back key and the
// celebration; this level never asks the host for an advert (its row of the level table).
#pragma once

#include "levels/common/LevelFrame.h"

#include <array>
#include <memory>

namespace engine {
class Scene;
}

class HiddenEx : public LevelFrame {
public:
    HiddenEx();
    static std::unique_ptr<engine::Scene> createScene();

    // The panel, its icons, the hidden objects at their hiding places and the magnifier.
    void createBottomPanel();
    // A mark on each slot, hidden until its object lands there: an icon with its found object on
    // it looks the same as the icon alone, so without the mark the panel would not show what is
    // still to be found.
    void createFoundMarks();

protected:
    void createContent() override;
    void levelTouchBegan(engine::Touch* touch) override;
    void levelTouchMoved(engine::Touch* touch) override;
    void levelTouchEnded(engine::Touch* touch) override;
    // The magnifier carried over the first object not found yet.
    std::optional<HintMove> nextMove() const override;

private:
    // Object i lights up under the magnifier: the magnifier frames it and pulses, touches pause,
    // and the found step follows 0.8 s later.
    void find(int i);
    // Sparkles at the object, its jump to the panel, the dimmed icon, and after the fifth find
    // (`find` counts the finds from 1) the celebration.
    void foundStep(int i, int find);

    engine::Sprite* panel = nullptr;
    engine::Sprite* magnifier = nullptr;
    // Numbered from 1, as the pictures are; entry 0 and 6.. stay empty.
    std::array<engine::Sprite*, 100> panelIcons{};
    std::array<engine::Sprite*, 100> hiddenItems{};
    std::array<engine::Vec2, 100> panelSlots{};
    engine::Vec2 magnifierHome;
    int holdingMagnifier = 0;
    int foundCount = 0;
    // Numbered from 1, as the slots are; at scale 0 until their object is found.
    std::array<engine::Sprite*, 100> foundMarks{};
};
