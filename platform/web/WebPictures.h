// WebPictures: every picture the browser's renderer draws, decoded once (PngCodec) and packed
// into shared pages by the desktop's rules, so that both show the same pixels: pictures smaller
// than 512 x 512 go onto 2048 x 2048 pages (shelf packing, 2 px padding of which the inner pixel
// repeats the picture's edge); bigger ones get a page of their own; transparent pixels take their
// neighbours' colour; every shared page holds a white patch and the first one the soft dot.
// It is the PictureSource of the engine's draw lists. It does not own textures: the renderer
// uploads the rectangles each page has gained (additions). Main thread only.
#pragma once

#include "engine/platform/PictureSource.h"
#include "platform/web/PngCodec.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class WebPictures : public PictureSource {
public:
    static constexpr int kPageSize = 2048;
    static constexpr int kSharedLimit = 512;
    static constexpr int kPadding = 2;
    static constexpr int kWhiteSize = 8;

    static WebPictures& instance();

    const PictureRegion* picture(const std::string& path) override;
    const PictureRegion* pictureFromMemory(const std::string& key,
                                           const std::string& bytes) override;
    const PictureRegion& softDot() override;
    const PictureRegion* whitePatch(int page) override;
    const PictureRegion* anyWhitePatch() override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    const RgbaImage& page(int index) const { return pages_[static_cast<size_t>(index)].image; }
    const std::vector<PixelRect>& pageAdditions(int index) const {
        return pages_[static_cast<size_t>(index)].additions;
    }

private:
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    struct Page {
        RgbaImage image;
        bool shared = false;
        std::vector<Shelf> shelves;
        std::vector<PixelRect> additions;
        PictureRegion white;
        bool hasWhite = false;
    };

    const PictureRegion* add(const std::string& key, RgbaImage picture);
    int newSharedPage();
    bool packOnPage(Page& page, int w, int h, int& x, int& y);
    const PictureRegion* remember(const std::string& key, int page, const PixelRect& rect);
    PictureRegion regionOf(int page, const PixelRect& rect) const;

    std::vector<Page> pages_;
    std::unordered_map<std::string, std::unique_ptr<PictureRegion>> byKey_;
    PictureRegion softDot_;
    bool hasSoftDot_ = false;
};

} // namespace engine
