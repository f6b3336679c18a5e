// WebPictures: every picture the browser's renderer draws, decoded in C++ (PngCodec) on first
// use and packed straight into WebGL page textures where the engine's PicturePages places it, as
// on the desktop, so that both show the same pixels: transparent pixels take their neighbours'
// colour, the inner pixel of a shared picture's padding repeats its edge, pictures without a
// transparent pixel are marked opaque (drawn unblended). Each picture is kept once, in its
// texture (the decoded pixels are freed once uploaded). Files larger than the engine's picture
// limits are refused before they are decoded, as on the desktop.
// It is the PictureSource of the engine's draw lists. Needs a current WebGL 2 context (the
// renderer's); main thread only.
#pragma once

#include "engine/render/PicturePages.h"
#include "platform/web/PngCodec.h"

#include <string>
#include <vector>

namespace engine {

class WebPictures : public PicturePages {
public:
    WebPictures() = default;
    ~WebPictures() override;

    const PagedPicture* picture(const std::string& path) override;
    const PagedPicture* pictureFromMemory(const std::string& key,
                                          const std::string& bytes) override;

    // The page's texture (a GL name), 0 for a page that was released.
    unsigned pageTexture(int page) const;

private:
    const PagedPicture* add(const std::string& key, RgbaImage picture);

    bool makeTexture(int page, int w, int h) override;
    void freeTexture(int page) override;
    void fillWhite(int page, const PixelRect& r) override;
    const PagedPicture* addSoftDot(const std::string& key) override;

    std::vector<unsigned> textures_; // by page
};

} // namespace engine
