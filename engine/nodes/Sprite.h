// Sprite: a node showing one picture file. Anchor (0.5, 0.5); content size = the picture's pixel
// size, read from the file (64 x 64 and one log line when it cannot be read). Flip x mirrors the
// picture without touching scale or the box.
#pragma once

#include "engine/nodes/Node.h"

#include <string>
#include <vector>

namespace engine {

class Sprite : public Node {
public:
    explicit Sprite(std::string file);
    static std::unique_ptr<Sprite> create(const std::string& file) {
        return std::make_unique<Sprite>(file);
    }
    std::string typeName() const override { return "Sprite"; }

    const std::string& texture() const { return file_; }
    // Replaces the picture and takes its size.
    void setTexture(const std::string& file);
    bool isFlippedX() const { return flippedX_; }
    void setFlippedX(bool f) { flippedX_ = f; }
    // False when the picture could not be read (the renderer draws a placeholder).
    bool hasPicture() const { return hasPicture_; }
    // The picture it showed before the last setTexture() (empty when none), which a renderer
    // still making the new one may show meanwhile.
    const std::string& previousTexture() const { return previous_; }
    // Pictures it is about to show (an animation's frames), for the renderer to make ahead.
    const std::vector<std::string>& upcomingTextures() const { return upcoming_; }
    void setUpcomingTextures(std::vector<std::string> files) { upcoming_ = std::move(files); }

private:
    std::string file_;
    bool flippedX_ = false;
    bool hasPicture_ = false;
    std::string previous_;
    std::vector<std::string> upcoming_;
};

} // namespace engine
