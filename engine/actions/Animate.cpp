// Animate: frame-by-frame pictures on a Sprite. Picture k shows during [k * delay, (k+1) * delay);
// the last stays after the end. Only changes the picture when the frame index changes.
#include "engine/actions/Actions.h"

#include "engine/nodes/Sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::unique_ptr<Animate> Animate::create(std::vector<std::string> frames, float delay) {
    return std::make_unique<Animate>(std::move(frames), delay);
}

Animate::Animate(std::vector<std::string> frames, float delay)
    : ActionInterval(static_cast<float>(frames.size()) * std::max(delay, 0.0f)),
      frames_(std::move(frames)), delay_(std::max(delay, 0.0f)) {}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    shown_ = -1;
    if (auto* sprite = dynamic_cast<Sprite*>(target)) {
        sprite->setUpcomingTextures(frames_);
    }
}

void Animate::update(float t) {
    if (frames_.empty()) {
        return;
    }
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (!sprite) {
        return;
    }
    const int n = static_cast<int>(frames_.size());
    // A frame boundary reached by summed steps can be a hair short; let it count.
    int k = static_cast<int>(std::floor(static_cast<double>(t) * n + 1e-4));
    k = std::clamp(k, 0, n - 1);
    if (k != shown_) {
        shown_ = k;
        sprite->setTexture(frames_[static_cast<std::size_t>(k)]);
    }
}

} // namespace engine
