// Sprites from table rows (see SpriteRow.h).
#include "app/SpriteRow.h"

#include "app/Helpers.h"
#include "engine/nodes/Sprite.h"

// The inset pushes outwards on the named side: with 130, x = 100 becomes -30 for Left and 230 for
// Right. An inset of 0, as applyTallScreen returns without the tall-screen flag, changes nothing.
engine::Vec2 insetPosition(const SpriteRow& row, float inset) {
    switch (row.inset) {
    case InsetSide::Left:
        return {row.pos.x - inset, row.pos.y};
    case InsetSide::Right:
        return {row.pos.x + inset, row.pos.y};
    case InsetSide::Up:
        return {row.pos.x, row.pos.y + inset};
    case InsetSide::Down:
        return {row.pos.x, row.pos.y - inset};
    case InsetSide::None:
        break;
    }
    return row.pos;
}

engine::Sprite* createSprite(engine::Node* parent, const SpriteRow& row, float inset) {
    engine::Sprite* sprite = createSprite(parent, row.image, insetPosition(row, inset),
                                          static_cast<unsigned>(row.z), row.scale, row.scale);
    sprite->setAnchorPoint(row.anchor);
    // A row may have a null name; the sprite then stays unnamed.
    if (row.name) {
        sprite->setName(row.name);
    }
    return sprite;
}

// For example, "dust" and 2 give "dust[2]".
std::string indexedName(const char* member, int i) {
    return std::string(member) + "[" + std::to_string(i) + "]";
}
