// A level's popup (see Popup.h).
#include "levels/common/Popup.h"

#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"

#include <cstdint>
#include <memory>

namespace {

constexpr engine::Color4B kShadeColour{0, 0, 0, 255};
constexpr std::uint8_t kShadeOpacity = 150;

} // namespace

Popup createPopup(engine::Node* level, const std::string& name, int z, engine::Size shadeSize,
                  float inset) {
    Popup popup;
    // Pictures can be added while the scale is 0. Growing the layer later brings them all in
    // together.
    popup.layer = level->addChild(std::make_unique<engine::Layer>(), z);
    popup.layer->setName(name);
    popup.layer->setScale(0.0f);
    // Added first, so pictures added later at the same z-order draw over the shade.
    popup.shade = popup.layer->addChild(engine::LayerColor::create(kShadeColour, shadeSize));
    popup.shade->setName(name + "Shade");
    popup.shade->setOpacity(kShadeOpacity);
    // With an inset of 80 the shade starts at x -80, covering the strip left of the design area.
    popup.shade->setPosition(-inset, 0);
    return popup;
}
