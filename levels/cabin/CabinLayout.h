// CabinLayout: what makes one cabin-cleaning level differ from the other. The cabin
// (InteriorCleaning) and the galley (Kitchen) are one implementation (CabinCleaning) read from two
// of these tables; every number or picture in which they differ is a field here, so the two
// tables side by side are the whole difference between the levels.
#pragma once

#include "engine/math/Vec2.h"

#include <array>

struct CabinLayout {
    // Where the ten loose items lie (their homes), in picture order "I_DustbinDust1.png" on.
    std::array<engine::Vec2, 10> itemHomes;
    std::array<engine::Vec2, 3> wallDusts;
    // The paired dirt, numbers 1 and 2 in this order.
    std::array<engine::Vec2, 2> yellowDusts;
    std::array<engine::Vec2, 2> whiteDusts;
    std::array<engine::Vec2, 2> floorDusts;
    std::array<const char*, 2> floorDustPictures;

    // The panel items (dustbin and tools) are made at (200 - inset, panelY); the dustbin stays
    // there, its mouth has its lower edge at binMouthY, and a dropped item is put at dropFromY
    // and sinks to dropToY while it shrinks.
    float panelY = 0.0f;
    float binMouthY = 0.0f;
    float dropFromY = 0.0f;
    float dropToY = 0.0f;

    // Tool 4, the floor tool: its picture on the panel and the scale it grows in to there.
    const char* tool4Picture = nullptr;
    float tool4Scale = 1.0f;
    // While tool 4 is dragged: useItem5 (this picture) stands at the finger plus useItem5Offset,
    // useItem5_1 shows only if showsUseItem5_1, and the working area (floorHitBox, the box of
    // "I_PanelItem4.png" stretched floorHitBoxScaleX in x) is centred at the finger plus
    // floorHitBoxOffset.
    const char* useItem5Picture = nullptr;
    engine::Vec2 useItem5Offset;
    bool showsUseItem5_1 = true;
    engine::Vec2 floorHitBoxOffset;
    float floorHitBoxScaleX = 1.0f;
};
