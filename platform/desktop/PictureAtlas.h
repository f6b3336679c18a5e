// PictureAtlas: every picture one SDL renderer draws, decoded on first use and packed straight into
// that renderer's page textures, so that many small pictures sit in one texture and draw in one
// batch, and each picture is kept once (in its texture; the decoded image is freed once it is
// uploaded, and SDL's software renderer keeps its textures in memory itself). Pictures smaller
// than 512 x 512 go onto 2048 x 2048 pages (shelf packing, 2 px padding of which the inner pixel
// repeats the picture's edge); bigger ones get a texture of their own. Transparent pixels take
// their neighbours' colour, so linear filtering of straight alpha shows no dark fringe. Pictures
// without a transparent pixel are marked opaque (drawn unblended). Every shared page also holds a
// white patch for plain coloured quads, and the first one the built-in soft dot for particles.
// keepOnly() drops the pictures no running scene uses: their slots are reused by pictures of the
// same size or smaller, and a page left without pictures goes.
// It is the PictureSource of the engine's draw lists. Needs SDL2 and SDL2_image; main thread only.
#pragma once

#include "engine/platform/PictureSource.h"

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

struct AtlasPicture : PictureRegion {
    SDL_Rect rect{}; // the picture itself, in page pixels, without padding
    SDL_Rect slot{}; // what it takes of a shared page, padding included
};

class PictureAtlas : public PictureSource {
public:
    static constexpr int kPageSize = 2048;
    static constexpr int kSharedLimit = 512; // pictures at least this wide or high get a page
    static constexpr int kPadding = 2;
    static constexpr int kWhiteSize = 8;

    // `sdl` is borrowed and must outlive the atlas.
    explicit PictureAtlas(SDL_Renderer* sdl);
    ~PictureAtlas() override;
    PictureAtlas(const PictureAtlas&) = delete;
    PictureAtlas& operator=(const PictureAtlas&) = delete;

    // The picture at `path` (a full path), decoded, packed and uploaded on first use; nullptr
    // when it cannot be read or decoded (logged once per path).
    const AtlasPicture* picture(const std::string& path) override;
    // A picture decoded from encoded bytes (PNG ...), kept under `key`; nullptr on failure.
    const AtlasPicture* pictureFromMemory(const std::string& key,
                                          const std::string& bytes) override;
    // The built-in soft white dot (particles without a picture of their own).
    const AtlasPicture& softDot() override;
    // The inner texels of the white patch on `page`, or nullptr when the page has none.
    const AtlasPicture* whitePatch(int page) override;
    // The white patch on the first shared page (created on demand).
    const AtlasPicture* anyWhitePatch() override;

    // Forgets every picture whose key is not in `keep` (the soft dot stays); pointers handed out
    // for them are invalid afterwards.
    void keepOnly(const std::unordered_set<std::string>& keep) override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    // nullptr for a page that was released.
    SDL_Texture* pageTexture(int page) const;
    int pageWidth(int page) const { return pages_[static_cast<size_t>(page)].w; }
    int pageHeight(int page) const { return pages_[static_cast<size_t>(page)].h; }
    // Textures held now and their pixels' bytes.
    int textureCount() const;
    std::size_t textureBytes() const;
    int pictureCount() const { return static_cast<int>(byKey_.size()); }

private:
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    struct Page {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        bool shared = false;
        int pictures = 0; // live pictures on it (the white patch not counted)
        std::vector<Shelf> shelves;
        std::vector<SDL_Rect> freeSlots; // slots of released pictures
        AtlasPicture white;              // inner white texels; rect.w == 0 when none
    };

    // Bleeds, packs and uploads a decoded surface (takes ownership); nullptr when out of room.
    const AtlasPicture* add(const std::string& key, SDL_Surface* decoded);
    int newPage(int w, int h, bool shared);
    int newSharedPage();
    bool packOnPage(Page& page, int w, int h, SDL_Rect& slot);
    const AtlasPicture* remember(const std::string& key, int page, const SDL_Rect& rect,
                                 const SDL_Rect& slot, bool opaque);
    AtlasPicture regionOf(int page, const SDL_Rect& rect) const;
    void dropPage(Page& page);

    SDL_Renderer* sdl_;
    bool software_ = false;
    std::vector<Page> pages_;
    // Failures are kept as nullptr so that a bad file is decoded (and logged) only once.
    std::unordered_map<std::string, std::unique_ptr<AtlasPicture>> byKey_;
    AtlasPicture softDot_;
    bool hasSoftDot_ = false;
};

} // namespace engine
