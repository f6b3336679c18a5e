// Eating: the passenger meal level (level 4). Six passengers sit three on each side of the aisle,
// each blinking now and then; the child drags the five meal items from the tray to the four
// serving places, the plates the four hungry passengers hold out, and each item is served once: a
// drink is emptied, a sweet kept, the cookies eaten, the banana peeled, and the passenger served
// hops in their seat. The fifth serving ends the level. The frame (LevelFrame) gives the
// background, top buttons, deferred input, hold, back key and the celebration.
#pragma once

#include "levels/common/LevelFrame.h"

#include <array>
#include <memory>

namespace engine {
class Scene;
}

class Eating : public LevelFrame {
public:
    Eating();
    static std::unique_ptr<engine::Scene> createScene();
    // Runs the end-of-level celebration once all five items are served.
    using LevelFrame::LevelComplete;

    // The chairs and passengers, with the passengers' idle animations.
    void createAll();
    // The panel, the tray and the five meal items.
    void createPanel();

protected:
    void createBeforeBackground() override;
    void createContent() override;
    void levelTouchBegan(engine::Touch* touch) override;
    void levelTouchMoved(engine::Touch* touch) override;
    void levelTouchEnded(engine::Touch* touch) override;
    bool isComplete() const override;
    // The first item not served yet, carried to the next of the four places in turn.
    std::optional<HintMove> nextMove() const override;

private:
    // Item n is served at place k: the served mark, the hold, and the item's own serving action,
    // whose callback counts the serving.
    void serve(int n, int k);
    // The serving callbacks, one per kind of item, at the end of the item's serving action.
    void servedDrink(int k);
    void servedSweet(int k);
    void servedCookie(int k);
    void servedBanana(int k);
    // The passenger who holds out the plate of place k: a little hop and a happy sound.
    void cheer(int k);

    // Numbered from 1, as the pictures are; entry 0 stays empty.
    std::array<engine::Sprite*, 4> rightChairs{};
    std::array<engine::Sprite*, 4> leftCharacters{};
    std::array<engine::Sprite*, 4> leftChairs{};
    std::array<engine::Sprite*, 4> rightCharacters{};
    engine::Sprite* mealPanel = nullptr;
    std::array<engine::Sprite*, 6> mealItems{};
    engine::Sprite* tray = nullptr;
    std::array<engine::Vec2, 30> servePoints{};
    std::array<engine::Vec2, 30> mealItemHomes{};
    int heldMealItem = -1;
    int servedCount = 0;
};
