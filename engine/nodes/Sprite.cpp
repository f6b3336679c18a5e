// Sprite: a picture file name plus the picture's size as content size. The pixels are the
// renderer's business; a picture that cannot be read keeps the placeholder size.
#include "engine/nodes/Sprite.h"

#include "engine/base/Assets.h"

namespace engine {

Sprite::Sprite(std::string file) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setTexture(file);
}

void Sprite::setTexture(const std::string& file) {
    if (hasPicture_ && file != file_) {
        previous_ = file_;
    }
    file_ = file;
    // Assets logs an unreadable picture once per file.
    const std::optional<Size> size = Assets::pictureSize(file);
    hasPicture_ = size.has_value();
    setContentSize(size ? *size : kPlaceholderSize);
}

} // namespace engine
