// PictureAtlas: every picture one SDL renderer draws, decoded on first use and packed straight into
// that renderer's page textures, so that many small pictures sit in one texture and draw in one
// batch, and each picture is kept once (in its texture; the decoded image is freed once it is
// uploaded, and SDL's software renderer keeps its textures in memory itself). Where each picture
// goes, the white patches and what keepOnly() drops are the engine's PicturePages; this file
// decodes, prepares the pixels and holds the textures. Transparent pixels take their neighbours'
// colour, so linear filtering of straight alpha shows no dark fringe, and the inner pixel of a
// shared picture's padding repeats its edge. Pictures without a transparent pixel are marked
// opaque (drawn unblended).
// It is the PictureSource of the engine's draw lists. Needs SDL2 and SDL2_image; main thread only.
#pragma once

#include "engine/render/PicturePages.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace engine {

class PictureAtlas : public PicturePages {
public:
    // `sdl` is borrowed and must outlive the atlas.
    explicit PictureAtlas(SDL_Renderer* sdl);
    ~PictureAtlas() override;

    // The picture at `path` (a full path), decoded, packed and uploaded on first use; nullptr
    // when it cannot be read or decoded (logged once per path).
    const PagedPicture* picture(const std::string& path) override;
    // A picture decoded from encoded bytes (PNG ...), kept under `key`; nullptr on failure.
    const PagedPicture* pictureFromMemory(const std::string& key,
                                          const std::string& bytes) override;

    // nullptr for a page that was released.
    SDL_Texture* pageTexture(int page) const;

private:
    // Bleeds, packs and uploads a decoded surface (takes ownership); nullptr when out of room.
    const PagedPicture* add(const std::string& key, SDL_Surface* decoded);

    bool makeTexture(int page, int w, int h) override;
    void freeTexture(int page) override;
    void fillWhite(int page, const PixelRect& r) override;
    const PagedPicture* addSoftDot(const std::string& key) override;

    SDL_Renderer* sdl_;
    bool software_ = false;
    std::vector<SDL_Texture*> textures_; // by page
};

} // namespace engine
