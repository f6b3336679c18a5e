// PictureAtlas: every picture the desktop renderer draws, decoded once per process and packed
// into shared pages, so that many small pictures sit in one texture and draw in one batch.
// Pictures smaller than 512 x 512 go onto 2048 x 2048 pages (shelf packing, 2 px padding of which
// the inner pixel repeats the picture's edge); bigger ones get a page of their own. Transparent
// pixels take their neighbours' colour, so linear filtering of straight alpha shows no dark
// fringe. Every shared page also holds a white patch for plain coloured quads, and the first one
// the built-in soft dot for particles.
// It is the PictureSource of the engine's draw lists: regions carry their texture coordinates.
// It does not own textures: each renderer uploads the pages into its own textures (pageAdditions
// says which rectangles changed). Needs SDL2 and SDL2_image; main thread only.
#pragma once

#include "engine/platform/PictureSource.h"

#include <SDL.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct AtlasPicture : PictureRegion {
    SDL_Rect rect{}; // the picture itself, in page pixels, without padding
};

class PictureAtlas : public PictureSource {
public:
    static constexpr int kPageSize = 2048;
    static constexpr int kSharedLimit = 512; // pictures at least this wide or high get a page
    static constexpr int kPadding = 2;
    static constexpr int kWhiteSize = 8;

    static PictureAtlas& instance();
    PictureAtlas() = default;
    ~PictureAtlas() override;
    PictureAtlas(const PictureAtlas&) = delete;
    PictureAtlas& operator=(const PictureAtlas&) = delete;

    // The picture at `path` (a full path), decoded and packed on first use; nullptr when it
    // cannot be read or decoded (logged once per path).
    const AtlasPicture* picture(const std::string& path) override;
    // A picture decoded from encoded bytes (PNG ...), cached under `key`; nullptr on failure.
    const AtlasPicture* pictureFromMemory(const std::string& key,
                                          const std::string& bytes) override;
    // The built-in soft white dot (particles without a picture of their own).
    const AtlasPicture& softDot() override;
    // The inner texels of the white patch on `page`, or nullptr when the page has none.
    const AtlasPicture* whitePatch(int page) override;
    // The white patch on the first shared page (created on demand).
    const AtlasPicture* anyWhitePatch() override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    SDL_Surface* pageSurface(int page) const { return pages_[static_cast<size_t>(page)].surface; }
    // Rectangles written on the page so far, in order; a renderer uploads those it has not seen.
    const std::vector<SDL_Rect>& pageAdditions(int page) const {
        return pages_[static_cast<size_t>(page)].additions;
    }

private:
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    struct Page {
        SDL_Surface* surface = nullptr;
        bool shared = false;
        std::vector<Shelf> shelves;
        std::vector<SDL_Rect> additions;
        AtlasPicture white; // inner white texels; rect.w == 0 when none
    };

    // Converts, bleeds and packs a decoded surface (takes ownership); nullptr when out of room.
    const AtlasPicture* add(const std::string& key, SDL_Surface* decoded);
    int newSharedPage();
    bool packOnPage(Page& page, int w, int h, SDL_Point& at);
    const AtlasPicture* remember(const std::string& key, int page, const SDL_Rect& rect);
    AtlasPicture regionOf(int page, const SDL_Rect& rect) const;

    std::vector<Page> pages_;
    // Failures are kept as nullptr so that a bad file is decoded (and logged) only once.
    std::unordered_map<std::string, std::unique_ptr<AtlasPicture>> byKey_;
    AtlasPicture softDot_;
    bool hasSoftDot_ = false;
};

} // namespace engine
