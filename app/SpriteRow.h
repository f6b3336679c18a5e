// SpriteRow: one sprite of a screen's table, with named fields, so a screen lists its pictures as
// rows (designated initialisers) instead of runs of separate constants, and creates and names
// each one with a single call. The tall-screen inset moves a row's position along the side it
// names, outward from the centre.
#pragma once

#include "engine/math/Vec2.h"

#include <string>

namespace engine {
class Node;
class Sprite;
} // namespace engine

// Which way the horizontal inset moves a row: Left subtracts it from x, Right adds it to x, Up
// adds it to y and Down subtracts it from y (the main menu's title and play button).
enum class InsetSide { None, Left, Right, Up, Down };

struct SpriteRow {
    const char* image = nullptr;
    engine::Vec2 pos{};
    int z = 0;
    float scale = 1.0f;
    engine::Vec2 anchor{0.5f, 0.5f};
    InsetSide inset = InsetSide::None;
    const char* name = nullptr; // the member the sprite is kept in; nullptr: unnamed
};

// The row's position with the inset applied along its side.
engine::Vec2 insetPosition(const SpriteRow& row, float inset);

// createSprite with the row's picture, inset position, z-order and scale, then its anchor and name.
engine::Sprite* createSprite(engine::Node* parent, const SpriteRow& row, float inset);

// "member[i]": the name of the i-th node of a member that holds a list or an array.
std::string indexedName(const char* member, int i);
