// WebPictures: every picture the browser's renderer draws, decoded in C++ (PngCodec) on first
// use and packed straight into WebGL page textures by the desktop atlas's rules, so that both
// show the same pixels: pictures smaller than 512 x 512 go onto 2048 x 2048 pages (shelf packing,
// 2 px padding of which the inner pixel repeats the picture's edge), bigger ones get a texture of
// their own; transparent pixels take their neighbours' colour; pictures without a transparent
// pixel are marked opaque (drawn unblended); every shared page holds a white patch and the first
// one the soft dot. Each picture is kept once, in its texture (the decoded pixels are freed once
// uploaded). keepOnly() drops the pictures no running scene uses: their slots are reused by
// pictures of the same size or smaller, and a page left without pictures goes. Files larger than
// the engine's picture limits are refused before they are decoded, as on the desktop.
// It is the PictureSource of the engine's draw lists. Needs a current WebGL 2 context (the
// renderer's); main thread only.
#pragma once

#include "engine/platform/PictureSource.h"
#include "platform/web/PngCodec.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct WebPicture : PictureRegion {
    PixelRect slot; // what it takes of a shared page, padding included
};

class WebPictures : public PictureSource {
public:
    static constexpr int kPageSize = 2048;
    static constexpr int kSharedLimit = 512;
    static constexpr int kPadding = 2;
    static constexpr int kWhiteSize = 8;

    WebPictures() = default;
    ~WebPictures() override;
    WebPictures(const WebPictures&) = delete;
    WebPictures& operator=(const WebPictures&) = delete;

    const WebPicture* picture(const std::string& path) override;
    const WebPicture* pictureFromMemory(const std::string& key, const std::string& bytes) override;
    const WebPicture& softDot() override;
    const WebPicture* whitePatch(int page) override;
    const WebPicture* anyWhitePatch() override;
    void keepOnly(const std::unordered_set<std::string>& keep) override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    // The page's texture (a GL name), 0 for a page that was released.
    unsigned pageTexture(int page) const;
    int textureCount() const;
    std::size_t textureBytes() const;
    int pictureCount() const { return static_cast<int>(byKey_.size()); }

private:
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    struct Page {
        unsigned texture = 0;
        int w = 0, h = 0;
        bool shared = false;
        int pictures = 0; // live pictures on it (the white patch not counted)
        std::vector<Shelf> shelves;
        std::vector<PixelRect> freeSlots;
        WebPicture white;
        bool hasWhite = false;
    };

    const WebPicture* add(const std::string& key, RgbaImage picture);
    int newPage(int w, int h, bool shared);
    int newSharedPage();
    bool packOnPage(Page& page, int w, int h, PixelRect& slot);
    const WebPicture* remember(const std::string& key, int page, const PixelRect& rect,
                               const PixelRect& slot, bool opaque);
    WebPicture regionOf(int page, const PixelRect& rect) const;
    void dropPage(Page& page);
    const WebPicture* refuse(const std::string& key);

    std::vector<Page> pages_;
    // Failures are kept as nullptr so that a bad file is decoded (and logged) only once.
    std::unordered_map<std::string, std::unique_ptr<WebPicture>> byKey_;
    WebPicture softDot_;
    bool hasSoftDot_ = false;
};

} // namespace engine
