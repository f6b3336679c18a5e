// render_bench: the cost of one offscreen frame at 1280 x 720 of two scenes, each drawn by the
// engine beside a floor: the same quads written by hand straight into SDL_RenderGeometry on the
// same kind of software renderer.
// - BM_LevelScene*: what a level draws (see below), its update inside the timed loop, the
//   engine's pixels compared with the floor's once (pixelsOff: the share of pixels that differ),
//   the median of five repetitions reported.
// - BM_RenderFrame*: a made-up heavy frame, drawing only: a 1280 x 768 background, 300 turned
//   and faded sprites of 20 pictures, two emitters of 200 particles each, one additive.
// Counters: calls (draw calls per frame), quads, allocs (C++ heap allocations per frame on the
// engine's side), sdlAllocs and sdlImages (SDL's own allocations per frame, and those of a
// megabyte or more: temporary images). The pictures and particle descriptions are written into
// a temporary directory at start; PLANECARE_BENCH_SHOT=file.png saves the engine's frames. Needs
// SDL2, SDL2_image, the engine and the desktop platform.
#include "engine/actions/Actions.h"
#include "engine/base/Assets.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/Renderer.h"
#include "platform/desktop/OffscreenPlatform.h"
#include "platform/desktop/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

// The replacement new and delete below are a malloc/free pair; GCC cannot see that through the
// inlined call sites of this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Constant-initialised, so it is ready even for allocations made by static initialisers that run
// before main. The benchmarks read it on both sides of a frame and report the difference, never
// the absolute value.
std::atomic<long> gAllocations{0};

} // namespace

// Counts the C++ heap allocations (SDL's own mallocs are not ours to count).
void* operator new(std::size_t n) {
    // Relaxed order is enough: just the total matters, and no other data is published through this
    // counter.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, while operator new must
    // give a non-null pointer even for zero bytes. So a request for 0 asks for 1.
    if (void* p = std::malloc(n != 0 ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form, which a compiler may call when it knows the object's size. It has to be replaced
// along with the plain one so that both release what malloc returned; free needs no size.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace engine;

// The window is 1280 x 720 while scenes are laid out in 1024 x 768 units, so x is stretched by
// 1.25 and y shrunk by 0.9375. A turned square is therefore no longer square in pixels.
constexpr int kWindowW = 1280;
constexpr int kWindowH = 720;
constexpr int kPictures = 20;
constexpr int kSprites = 300;
// Becomes maxParticles in both emitter descriptions, so it caps each emitter's live particles.
constexpr int kParticlesEach = 200;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Placement in design units with y upwards and rotation in degrees clockwise. The engine's scene
// and the hand-written floor both read these same records, which is what makes their quads
// comparable. `picture` indexes Fixture::sizes and names the file picN.png.
struct SpriteSpec {
    int picture;
    float x, y, rotation;
    std::uint8_t opacity;
};

// Filled once by fixture() and handed out as const afterwards, so the benchmarks share one set of
// files and placements.
struct Fixture {
    std::string dir;
    std::vector<int> sizes; // picture k is sizes[k] x sizes[k]
    std::vector<SpriteSpec> sprites;
};

// Draws a checkerboard of 8-pixel squares in two shades, optionally cut to an ellipse that touches
// the picture's edges, and saves it as PNG. Returns false if the surface cannot be made or the
// save fails.
bool writePicture(const std::string& path, int w, int h, Uint32 colour, bool disc) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        // pitch is the row length in bytes and may be more than 4 * w, so the row is found by
        // bytes first and only then viewed as 32-bit pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            // Pixel centres mapped to -0.5..0.5 on each axis, so the inscribed disc has radius 0.5
            // and the test compares with 0.25. In a 48 x 48 picture the corner gives about 0.24 +
            // 0.24 = 0.48, which is outside.
            const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            const bool inside = !disc || dx * dx + dy * dy < 0.25f;
            // XOR flips one bit in each colour channel of alternate squares and leaves alpha
            // alone: at x = 8, y = 0, 0xff5080b0 becomes 0xff70a090. Pixels outside the disc are
            // 0, fully transparent.
            row[x] = inside ? (colour ^ static_cast<Uint32>((x / 8 + y / 8) % 2 * 0x202020)) : 0;
        }
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// Opened in binary mode so the bytes land unchanged. With an element size of 1 the write returns a
// byte count, so a short write is reported as false; the file is closed either way.
bool writeText(const std::string& path, const std::string& text) {
    SDL_RWops* f = SDL_RWFromFile(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = SDL_RWwrite(f, text.data(), 1, text.size()) == text.size();
    SDL_RWclose(f);
    return ok;
}

// Both emitters share every setting except the destination blend factor and the texture. The floor
// must mirror that choice: SDL_BLENDMODE_ADD for the additive one, SDL_BLENDMODE_BLEND for the
// other.
std::string emitterPlist(bool additive, const char* texture) {
    std::string p =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>maxParticles</key><integer>" +
        std::to_string(kParticlesEach) +
        "</integer>"
        "<key>particleLifespan</key><real>2</real>"
        "<key>angleVariance</key><real>180</real>"
        "<key>speed</key><real>40</real>"
        "<key>sourcePositionVariancex</key><real>300</real>"
        "<key>sourcePositionVariancey</key><real>200</real>"
        "<key>startParticleSize</key><real>24</real>"
        "<key>startParticleSizeVariance</key><real>8</real>"
        "<key>rotationEnd</key><real>360</real>"
        "<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>0.8</real>"
        "<key>startColorBlue</key><real>0.3</real><key>startColorAlpha</key><real>1</real>"
        "<key>finishColorAlpha</key><real>0.5</real>"
        "<key>blendFuncSource</key><integer>770</integer>"
        "<key>blendFuncDestination</key><integer>" +
        std::string(additive ? "1" : "771") + "</integer>";
    // With a null texture the key is left out altogether; the floor draws those particles with
    // particleDot() instead.
    if (texture != nullptr) {
        p += std::string("<key>textureFileName</key><string>") + texture + "</string>";
    }
    return p + "</dict></plist>";
}

// The function-local static runs the lambda on the first call and returns the same object from
// then on. The generator has a fixed seed, so pictures and placements repeat from run to run;
// adding or moving an rng() call shifts each value drawn after it.
const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture fx;
        std::string pattern = "/tmp/planecare-render-bench-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and
        // `pattern` then holds the created directory's name.
        fx.dir = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
        writePicture(fx.dir + "/bg.png", 1280, 768, 0xff5080b0u, false);
        std::mt19937 rng(7);
        for (int k = 0; k < kPictures; ++k) {
            // Gives 48 to 128 pixels. The upper bound matters: the floor packs these pictures into
            // 128-pixel cells, and a larger one would run into its neighbour.
            const int size = 48 + static_cast<int>(rng() % 81);
            fx.sizes.push_back(size);
            // The random part fills just the colour bits and the alpha byte is forced to 0xff.
            // Even-numbered pictures are discs, odd ones full squares.
            writePicture(fx.dir + "/pic" + std::to_string(k) + ".png", size, size,
                         0xff000000u | (rng() & 0xffffffu), k % 2 == 0);
        }
        writePicture(fx.dir + "/confetti.png", 8, 16, 0xffffffffu, false);
        writeText(fx.dir + "/sparks.plist", emitterPlist(true, nullptr));
        writeText(fx.dir + "/confetti.plist", emitterPlist(false, "confetti.png"));
        for (int i = 0; i < kSprites; ++i) {
            // Members in a braced list are evaluated from left to right, so the order of these
            // draws is fixed: picture, x, y, rotation, then an opacity of 128 to 255.
            fx.sprites.push_back({static_cast<int>(rng() % kPictures),
                                  static_cast<float>(rng() % 1024), static_cast<float>(rng() % 768),
                                  static_cast<float>(rng() % 360),
                                  static_cast<std::uint8_t>(128 + rng() % 128)});
        }
        return fx;
    }();
    // The directory goes when the program ends.
    static const struct Cleanup {
        // Its own copy of the path: this static is built after `f` and so destroyed before it, but
        // it does not depend on that order.
        std::string dir;
        ~Cleanup() {
            // This overload reports file system errors through its argument. The throwing one
            // could let an exception leave a destructor, which ends the program through
            // std::terminate.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } cleanup{f.dir};
    return f;
}

// The engine's scene, live particles included; the director is left with it running.
void buildScene(ParticleSystem*& sparks, ParticleSystem*& confetti) {
    // Taken first because the first call writes the files that the sprites and emitters below
    // name.
    const Fixture& fx = fixture();
    Director::instance().reset();
    // Must come before the create calls, which give bare file names that are looked up under this
    // root.
    Assets::setRoot(fx.dir);
    seedRandom(11); // the same particles in every run
    auto scene = Scene::create();
    auto bg = Sprite::create("bg.png");
    // The centre of the 1024 x 768 design space. The picture is 1280 wide, so it reaches from -128
    // to 1152 and hangs over both sides. Its z of -1 puts it beneath the sprites, and the
    // emitters' 5 puts them on top.
    bg->setPosition(512, 384);
    scene->addChild(std::move(bg), -1);
    for (const SpriteSpec& s : fx.sprites) {
        auto sprite = Sprite::create("pic" + std::to_string(s.picture) + ".png");
        sprite->setPosition(s.x, s.y);
        sprite->setRotation(s.rotation);
        sprite->setOpacity(s.opacity);
        scene->addChild(std::move(sprite));
    }
    auto a = ParticleSystem::create("sparks.plist");
    a->setPosition(350, 400);
    // The scene takes ownership; the caller gets a plain pointer, to be used only while this scene
    // lives, so before the director's next reset.
    sparks = scene->addChild(std::move(a), 5);
    auto b = ParticleSystem::create("confetti.plist");
    b->setPosition(700, 350);
    confetti = scene->addChild(std::move(b), 5);
    Director::instance().runWithScene(std::move(scene));
    // Three seconds of 1/60 s steps fill both emitters (200 each: 100 a second for 2 s).
    for (int i = 0; i < 180; ++i) {
        // The false argument leaves drawing out, so filling the emitters renders nothing.
        Director::instance().mainLoopStep(1.0f / 60.0f, false);
    }
}

// Times drawing alone: the loop never steps the director, so each iteration draws the same frozen
// particles and sprites.
void BM_RenderFrameOffscreen(benchmark::State& state) {
    OffscreenPlatform platform;
    if (!platform.init({kWindowW, kWindowH})) {
        state.SkipWithError("no software renderer");
        return;
    }
    ParticleSystem* sparks = nullptr;
    ParticleSystem* confetti = nullptr;
    buildScene(sparks, confetti);
    SdlRenderer& renderer = *platform.renderer();
    Director& director = Director::instance();
    // Kept outside the loop so that one-time loading counts neither as frame time nor as frame
    // allocations.
    director.drawFrame(); // loads and packs the pictures
    if (const char* shot = std::getenv("PLANECARE_BENCH_SHOT")) {
        platform.saveFrame(shot); // to look at what is measured
    }
    long allocations = 0;
    for (auto _ : state) {
        // Sampled tightly around drawFrame, so allocations made elsewhere, such as by the
        // benchmark library, stay out of the sum.
        const long before = gAllocations.load(std::memory_order_relaxed);
        director.drawFrame();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    // The renderer belongs to the platform and the particles to the running scene, so the counters
    // have to be read before the shutdown and reset below.
    state.counters["calls"] = benchmark::Counter(renderer.geometryCalls());
    state.counters["quads"] = benchmark::Counter(renderer.quads());
    state.counters["particles"] = benchmark::Counter(
        static_cast<double>(sparks->particles().size() + confetti->particles().size()));
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations) /
                           static_cast<double>(std::max<int64_t>(1, state.iterations())));
    platform.shutdown();
    Director::instance().reset();
}
// The least of the repetitions: on a shared machine the other runs only add interference.
double fastest(const std::vector<double>& v) {
    // Receives one value per repetition and needs at least one, since the result of min_element is
    // dereferenced.
    return *std::min_element(v.begin(), v.end());
}

// No repetition count is set here, so the "min" row appears when repetitions are asked for on the
// command line: the library computes statistics from two runs upwards.
BENCHMARK(BM_RenderFrameOffscreen)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// --- the floor: hand-written quads ------------------------------------------------------------

struct RawQuad {
    float cx, cy;   // centre, window pixels
    // Kept in design units although the centre is in pixels: the quad must be turned before the
    // uneven 1.25 by 0.9375 scaling, or its shape would differ from the engine's.
    float hw, hh;   // half size, design units
    float rotation; // degrees clockwise
    SDL_Rect src;   // texel rectangle
    SDL_Color colour;
};

// Quads that share a texture and blend mode and go out in one SDL_RenderGeometry call. The texture
// is borrowed: two batches may hold the same pointer, so the benchmark destroys textures itself.
struct RawBatch {
    SDL_Texture* texture = nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<RawQuad> quads;
};

// The texture gets its own copy of the pixels, so the surface stays the caller's to free. The
// blend mode set here is replaced by the batch's own when it is drawn.
SDL_Texture* textureFrom(SDL_Renderer* r, SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// Converts whatever layout the PNG decoder chose to ARGB8888 and frees the decoded surface. The
// caller owns the result, which is null if loading or conversion fails; SDL_FreeSurface accepts
// null.
SDL_Surface* loadArgb(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    SDL_Surface* argb =
        loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(loaded);
    return argb;
}

// The floor's particle picture: 32 x 32 white, its alpha falling off with the square of the
// distance from the centre.
SDL_Surface* particleDot() {
    SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float d = std::hypot(x + 0.5f - 16.0f, y + 0.5f - 16.0f) / 16.0f;
            // d is 0 in the centre and 1 at a distance of 16 pixels; the clamp keeps corners,
            // where d is about 1.37, from squaring back to a visible alpha. A pixel next to the
            // centre has d = 0.044, t = 0.956 and alpha 232.
            const float t = std::max(0.0f, 1.0f - d);
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(dot->pixels) + y * dot->pitch)[x] =
                (static_cast<Uint32>(t * t * 255.0f) << 24) | 0xffffffu;
        }
    }
    return dot;
}

// Gathers its quads once, before the loop. What is timed is turning them into vertices, the four
// draw calls and SDL's rasterising.
void BM_RenderFrameRawSDL(benchmark::State& state) {
    const Fixture& fx = fixture();
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_ARGB8888);
    // The software renderer draws straight into `target` and does not own it, so the surface has
    // to outlive the renderer.
    SDL_Renderer* r = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (r == nullptr) {
        state.SkipWithError("no software renderer");
        return;
    }
    // One hand-packed texture for the 20 pictures (a row of 128 px cells) and the confetti.
    SDL_Surface* sheet =
        SDL_CreateRGBSurfaceWithFormat(0, 128 * 8, 128 * 3, 32, SDL_PIXELFORMAT_ARGB8888);
    std::vector<SDL_Rect> cells;
    for (int k = 0; k < kPictures; ++k) {
        SDL_Surface* pic = loadArgb(fx.dir + "/pic" + std::to_string(k) + ".png");
        // Eight cells to a row: picture 19 lands in column 3 of row 2, at (384, 256). The 20
        // pictures leave the last four of the 24 cells empty.
        SDL_Rect at{(k % 8) * 128, (k / 8) * 128, pic->w, pic->h};
        // A plain copy, alpha included. Blending would mix see-through pixels with the empty sheet
        // and change their colour.
        SDL_SetSurfaceBlendMode(pic, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(pic, nullptr, sheet, &at);
        // SDL_BlitSurface writes the rectangle it really covered back into `at`. Pictures fit
        // their cells, so this is the picture's own size and serves as its source rectangle.
        cells.push_back(at);
        SDL_FreeSurface(pic);
    }
    SDL_Surface* strip = loadArgb(fx.dir + "/confetti.png");
    // The last cell of the sheet, which no picture uses. Sharing the sheet lets the confetti use
    // the sprites' texture.
    SDL_Rect stripAt{128 * 7, 128 * 2, strip->w, strip->h};
    SDL_SetSurfaceBlendMode(strip, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(strip, nullptr, sheet, &stripAt);
    SDL_FreeSurface(strip);
    SDL_Surface* dot = particleDot();
    SDL_Surface* bgSurface = loadArgb(fx.dir + "/bg.png");

    // The same quads as the engine's scene, in the same order and the same mapping.
    const float sx = kWindowW / 1024.0f, sy = kWindowH / 768.0f;
    // Design units to window pixels, with y turned over because SDL counts downwards: (512, 384)
    // becomes (640, 360).
    auto px = [&](float x, float y) { return SDL_FPoint{x * sx, kWindowH - y * sy}; };
    RawBatch bg{textureFrom(r, bgSurface), SDL_BLENDMODE_BLEND, {}};
    RawBatch sprites{textureFrom(r, sheet), SDL_BLENDMODE_BLEND, {}};
    RawBatch sparks{textureFrom(r, dot), SDL_BLENDMODE_ADD, {}};
    RawBatch confetti{sprites.texture, SDL_BLENDMODE_BLEND, {}};
    const SDL_FPoint bgCentre = px(512, 384);
    // Half sizes of 640 x 384 units become 800 x 360 pixels, so the background covers the full
    // height and hangs 160 pixels over each side.
    bg.quads.push_back(
        {bgCentre.x, bgCentre.y, 640, 384, 0, {0, 0, 1280, 768}, {255, 255, 255, 255}});
    for (const SpriteSpec& s : fx.sprites) {
        const SDL_FPoint c = px(s.x, s.y);
        const float half = static_cast<float>(fx.sizes[static_cast<size_t>(s.picture)]) * 0.5f;
        sprites.quads.push_back({c.x,
                                 c.y,
                                 half,
                                 half,
                                 s.rotation,
                                 cells[static_cast<size_t>(s.picture)],
                                 {255, 255, 255, s.opacity}});
    }
    ParticleSystem* engineSparks = nullptr;
    ParticleSystem* engineConfetti = nullptr;
    // Runs the engine's scene to the same moment with the same random seed, just to take its
    // particles from it.
    buildScene(engineSparks, engineConfetti);
    auto copyParticles = [&](const ParticleSystem& ps, RawBatch& into, SDL_Rect src) {
        for (const Particle& p : ps.particles()) {
            const SDL_FPoint c = px(p.pos.x, p.pos.y);
            auto byte = [](float v) {
                // Clamped first because a colour may leave 0..1 and converting an out-of-range
                // value would wrap in a byte. 0.8 gives 204.
                return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            into.quads.push_back(
                {c.x,
                 c.y,
                 p.size * 0.5f,
                 p.size * 0.5f,
                 p.rotation,
                 src,
                 {byte(p.color.r), byte(p.color.g), byte(p.color.b), byte(p.color.a)}});
        }
    };
    // The particles are copied as quads here, before the reset ends the scene that the two
    // pointers lead into.
    copyParticles(*engineSparks, sparks, {0, 0, 32, 32});
    copyParticles(*engineConfetti, confetti, stripAt);
    Director::instance().reset();

    // Reused by each batch and frame: clear() keeps the capacity, so the buffers stop growing
    // after the first frame.
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    int calls = 0;
    auto draw = [&](const RawBatch& b) {
        int tw = 0, th = 0;
        // SDL_RenderGeometry wants texture coordinates from 0 to 1, so texel rectangles are
        // divided by the texture's size.
        SDL_QueryTexture(b.texture, nullptr, nullptr, &tw, &th);
        verts.clear();
        indices.clear();
        for (const RawQuad& q : b.quads) {
            const float c = std::cos(q.rotation * kDegToRad), s = std::sin(q.rotation * kDegToRad);
            // Design-space half axes, turned clockwise, then scaled to pixels (y down).
            const float ax = q.hw * c * sx, ay = q.hw * s * sy;
            // (ax, ay) runs from the centre to the picture's right edge and (bx, by) to its top
            // edge. At 90 degrees with hw = 10 the first is (0, 9.375), pointing down the window,
            // and the second points right: a clockwise quarter turn.
            const float bx = q.hh * s * sx, by = -q.hh * c * sy;
            const float u0 = static_cast<float>(q.src.x) / tw,
                        v0 = static_cast<float>(q.src.y) / th;
            const float u1 = static_cast<float>(q.src.x + q.src.w) / tw;
            const float v1 = static_cast<float>(q.src.y + q.src.h) / th;
            const int base = static_cast<int>(verts.size());
            // Corners go bottom left, bottom right, top right, top left. The bottom pair takes v1
            // because texture rows count downwards.
            verts.push_back({{q.cx - ax - bx, q.cy - ay - by}, q.colour, {u0, v1}});
            verts.push_back({{q.cx + ax - bx, q.cy + ay - by}, q.colour, {u1, v1}});
            verts.push_back({{q.cx + ax + bx, q.cy + ay + by}, q.colour, {u1, v0}});
            verts.push_back({{q.cx - ax + bx, q.cy - ay + by}, q.colour, {u0, v0}});
            // Two triangles sharing the diagonal from corner 1 to corner 3; `base` moves the
            // indices to this quad's four vertices.
            for (int i : {0, 1, 3, 1, 2, 3}) {
                indices.push_back(base + i);
            }
        }
        SDL_SetTextureBlendMode(b.texture, b.blend);
        SDL_RenderGeometry(r, b.texture, verts.data(), static_cast<int>(verts.size()),
                           indices.data(), static_cast<int>(indices.size()));
        ++calls;
    };
    for (auto _ : state) {
        // Reset per frame so that the counter ends up holding one frame's calls, not the sum over
        // the loop.
        calls = 0;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        draw(bg);
        draw(sprites);
        draw(sparks);
        draw(confetti);
        // SDL may just queue the geometry until now. Presenting inside the loop makes the actual
        // rasterising part of the measured time.
        SDL_RenderPresent(r);
    }
    state.counters["calls"] = benchmark::Counter(calls);
    state.counters["quads"] = benchmark::Counter(static_cast<double>(
        bg.quads.size() + sprites.quads.size() + sparks.quads.size() + confetti.quads.size()));
    // Three textures for four batches, since the confetti batch borrows the sprites' one. Textures
    // go before the renderer, and the renderer before the surface it draws into.
    SDL_DestroyTexture(bg.texture);
    SDL_DestroyTexture(sprites.texture);
    SDL_DestroyTexture(sparks.texture);
    SDL_FreeSurface(bgSurface);
    SDL_FreeSurface(dot);
    SDL_FreeSurface(sheet);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_RenderFrameRawSDL)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// --- the level scene: what a level draws, its update inside the timed loop -------------------
//
// A 1280 x 768 background without transparent pixels (drawn at 1280 x 720, so scaled, across the
// window's left and right edges), 150 upright and 50 turned partly transparent stains of 100 to
// 180 units, two running emitters (one additive) and running actions (turns, moves, fades). Each
// iteration is one whole frame: the update, then the drawing. The floor runs the same update and
// draws the same quads by hand.

constexpr int kStains = 8;
// The upright stains come first in the list, so index 150 is the first one given a random
// rotation.
constexpr int kLevelUpright = 150;
constexpr int kLevelTurned = 50;

// Here `size` is the wanted edge length in design units; the pictures are all 128 pixels and get
// scaled by size / 128.
struct StainSpec {
    int picture;
    float x, y, size, rotation;
    std::uint8_t opacity;
};

// A soft-edged disc, half see-through in its middle: partly transparent like dirt on a level.
bool writeStain(const std::string& path, int size, Uint32 colour) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) {
        return false;
    }
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
            // The first factor rises from 0.5 in the centre towards 1 at the rim; the second stays
            // near 1 and drops steeply to 0 close to the rim, which softens the edge. The centre
            // gives alpha 127 and halfway out (d = 0.5) gives 190.
            const float a = d < 1.0f ? (0.5f + 0.5f * d) * (1.0f - std::pow(d, 8.0f)) : 0.0f;
            // Transparent pixels keep the stain's colour, so sampling between neighbours at the
            // rim would not pull in black.
            row[x] = (static_cast<Uint32>(a * 255.0f) << 24) | (colour & 0xffffffu);
        }
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

const std::vector<StainSpec>& stainSpecs() {
    static const std::vector<StainSpec> specs = [] {
        // Creates the directory that the pictures below are written into. The generator here is
        // separate from the fixture's, so changes to one scene's draws leave the other scene as it
        // was.
        const Fixture& fx = fixture();
        writePicture(fx.dir + "/level_bg.png", 1280, 768, 0xff6a90a8u, false);
        std::mt19937 rng(23);
        for (int k = 0; k < kStains; ++k) {
            writeStain(fx.dir + "/stain" + std::to_string(k) + ".png", 128, rng() & 0xffffffu);
        }
        std::vector<StainSpec> out;
        for (int i = 0; i < kLevelUpright + kLevelTurned; ++i) {
            // Positions stay at least 40 units inside the design space and sizes run from 100 to
            // 180. The conditional draws no rotation for upright stains, so changing their number
            // shifts the random values that follow.
            out.push_back({static_cast<int>(rng() % kStains), static_cast<float>(40 + rng() % 944),
                           static_cast<float>(40 + rng() % 688),
                           static_cast<float>(100 + rng() % 81),
                           i < kLevelUpright ? 0.0f : static_cast<float>(rng() % 360),
                           static_cast<std::uint8_t>(200 + rng() % 56)});
        }
        return out;
    }();
    return specs;
}

// Borrowed pointers into the running scene, which owns the nodes. They hold until the director is
// reset, so LevelFloor must finish drawing before that.
struct LevelScene {
    std::vector<Sprite*> stains;
    ParticleSystem* sparks = nullptr;
    ParticleSystem* confetti = nullptr;
};

// The level's scene, running, with its actions going and its emitters full.
LevelScene buildLevelScene() {
    const Fixture& fx = fixture();
    // Besides returning the list, the first call writes the background and stain pictures loaded
    // below.
    const std::vector<StainSpec>& specs = stainSpecs();
    Director::instance().reset();
    Assets::setRoot(fx.dir);
    seedRandom(11);
    LevelScene out;
    auto scene = Scene::create();
    auto bg = Sprite::create("level_bg.png");
    // Puts the left edge of the 1280-wide picture at 512 - 640 = -128, the same offset that
    // LevelFloor::draw writes out by hand.
    bg->setPosition(512, 384);
    scene->addChild(std::move(bg), -1);
    for (size_t i = 0; i < specs.size(); ++i) {
        const StainSpec& s = specs[i];
        auto sprite = Sprite::create("stain" + std::to_string(s.picture) + ".png");
        sprite->setPosition(s.x, s.y);
        sprite->setScale(s.size / 128.0f);
        sprite->setRotation(s.rotation);
        sprite->setOpacity(s.opacity);
        // Turned ones keep turning, every fifth upright one drifts to and fro: running actions.
        if (s.rotation != 0.0f) {
            // 45 degrees a second, so a full turn takes four rounds, or 8 seconds.
            sprite->runAction(RepeatForever::create(RotateBy::create(2.0f, 90.0f)));
        } else if (i % 5 == 0) {
            // The two moves cancel out, so the stain returns to its start every two seconds and
            // does not wander off in a long run.
            sprite->runAction(RepeatForever::create(
                Sequence::create(MoveBy::create(1.0f, {12, 0}), MoveBy::create(1.0f, {-12, 0}))));
        }
        // Stored in the order the stains are added. The floor draws them in this order, which
        // decides which of two overlapping stains lies on top.
        out.stains.push_back(scene->addChild(std::move(sprite)));
    }
    auto a = ParticleSystem::create("sparks.plist");
    a->setPosition(350, 400);
    out.sparks = scene->addChild(std::move(a), 5);
    auto b = ParticleSystem::create("confetti.plist");
    b->setPosition(700, 350);
    out.confetti = scene->addChild(std::move(b), 5);
    Director::instance().runWithScene(std::move(scene));
    // The actions advance along with the emitters, so the stains no longer sit where their specs
    // say; the floor therefore reads the live nodes.
    for (int i = 0; i < 180; ++i) {
        Director::instance().mainLoopStep(1.0f / 60.0f, false);
    }
    return out;
}

// SDL's own heap, counted through its memory functions: a steady frame should need none of it.
std::atomic<long> gSdlAllocations{0};
std::atomic<long> gSdlBigAllocations{0}; // a megabyte or more: temporary images
// SDL's original functions, to which the counting wrappers forward. They must be filled in before
// the wrappers are installed, or the first call would go through a null pointer.
SDL_malloc_func gSdlMalloc = nullptr;
SDL_calloc_func gSdlCalloc = nullptr;
SDL_realloc_func gSdlRealloc = nullptr;
SDL_free_func gSdlFree = nullptr;

void countSdl(size_t n) {
    gSdlAllocations.fetch_add(1, std::memory_order_relaxed);
    // Large requests are counted in both totals. A 1280 x 720 image at 4 bytes a pixel is
    // 3,686,400 bytes and so lands in each.
    if (n >= 1024 * 1024) {
        gSdlBigAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}
void* SDLCALL sdlMalloc(size_t n) {
    countSdl(n);
    return gSdlMalloc(n);
}
void* SDLCALL sdlCalloc(size_t n, size_t size) {
    countSdl(n * size);
    return gSdlCalloc(n, size);
}
void* SDLCALL sdlRealloc(void* p, size_t n) {
    // Counts as one allocation of the full new size, even if the block could grow where it is.
    countSdl(n);
    return gSdlRealloc(p, n);
}
void SDLCALL sdlFree(void* p) {
    // Not counted, but needed: SDL_SetMemoryFunctions takes the four functions as a set and
    // refuses null ones.
    gSdlFree(p);
}
// Before SDL allocates anything.
const bool gSdlCounted = [] {
    // Runs as a static initialiser, before main. The originals are fetched first, since after the
    // exchange this call would return the wrappers and they would end up calling themselves.
    SDL_GetMemoryFunctions(&gSdlMalloc, &gSdlCalloc, &gSdlRealloc, &gSdlFree);
    return SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree) == 0;
}();

// Pixels of two same-sized ARGB surfaces that differ by more than a little in any channel.
double differingShare(SDL_Surface* a, SDL_Surface* b) {
    // Both surfaces are walked with the first one's width and height, so the second must be at
    // least as large.
    long off = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* ra =
            reinterpret_cast<const Uint32*>(static_cast<Uint8*>(a->pixels) + y * a->pitch);
        const auto* rb =
            reinterpret_cast<const Uint32*>(static_cast<Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) {
            // Blue, green and red; alpha, in the top byte, is not compared.
            for (int shift : {0, 8, 16}) {
                // Made signed before subtracting, because an unsigned difference would wrap round
                // when the second pixel is brighter.
                const int d = static_cast<int>((ra[x] >> shift) & 0xff) -
                              static_cast<int>((rb[x] >> shift) & 0xff);
                // Small rounding and sampling differences pass: 200 against 224 is equal enough,
                // 200 against 225 is not. The break makes a pixel count once, however many
                // channels differ.
                if (d > 24 || d < -24) {
                    ++off;
                    break;
                }
            }
        }
    }
    return static_cast<double>(off) / (static_cast<double>(a->w) * a->h);
}

// The floor's frame: the same quads by hand from the scene's live state, one call per texture.
struct LevelFloor {
    // Pointers borrowed from the benchmark, which creates and destroys them. quad() collects
    // vertices, flush() sends them as one call, and draw() arranges these into a frame.
    SDL_Renderer* r = nullptr;
    SDL_Texture* bg = nullptr;
    SDL_Texture* stains = nullptr; // the stains side by side in one strip
    SDL_Texture* dot = nullptr;
    SDL_Texture* confetti = nullptr;
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    int calls = 0;

    void quad(const AffineTransform& toPixels, const AffineTransform& m, float w, float h,
              SDL_FRect uv, SDL_Color c) {
        // The right-hand matrix acts first: m takes the picture's own w x h rectangle, origin at
        // its bottom left, into design space, and toPixels takes that into the window.
        const AffineTransform t = toPixels * m;
        auto p = [&](float x, float y) {
            return SDL_FPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
        };
        const int base = static_cast<int>(verts.size());
        // Picture space has y upwards, so y = 0 is the bottom edge and takes the lower end of the
        // texture rectangle.
        verts.push_back({p(0, 0), c, {uv.x, uv.y + uv.h}});
        verts.push_back({p(w, 0), c, {uv.x + uv.w, uv.y + uv.h}});
        verts.push_back({p(w, h), c, {uv.x + uv.w, uv.y}});
        verts.push_back({p(0, h), c, {uv.x, uv.y}});
        for (int i : {0, 1, 3, 1, 2, 3}) {
            indices.push_back(base + i);
        }
    }
    void flush(SDL_Texture* t, SDL_BlendMode mode) {
        SDL_SetTextureBlendMode(t, mode);
        SDL_RenderGeometry(r, t, verts.data(), static_cast<int>(verts.size()), indices.data(),
                           static_cast<int>(indices.size()));
        // Emptied so the next group starts at vertex 0. Each group of quads needs its own flush,
        // or it would be drawn with the next group's texture and blend mode.
        verts.clear();
        indices.clear();
        ++calls;
    }
    void particles(const AffineTransform& toPixels, const ParticleSystem& ps, SDL_Texture* t,
                   SDL_BlendMode mode) {
        for (const Particle& p : ps.particles()) {
            const float half = p.size * 0.5f;
            auto byte = [](float v) {
                return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            // Read from right to left: centre the square on the origin, turn it, then move it to
            // the particle's place. At size 24 the first step puts the corners at -12 and 12, so
            // the turn is about the middle.
            const AffineTransform m = AffineTransform::translation(p.pos) *
                                      AffineTransform::rotationClockwise(p.rotation) *
                                      AffineTransform::translation({-half, -half});
            quad(toPixels, m, p.size, p.size, {0, 0, 1, 1},
                 {byte(p.color.r), byte(p.color.g), byte(p.color.b), byte(p.color.a)});
        }
        flush(t, mode);
    }
    void draw(const LevelScene& level) {
        calls = 0;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        AffineTransform toPixels;
        toPixels.a = kWindowW / 1024.0f;
        // Negative because window rows count downwards; with ty = 720, design y = 0 maps to row
        // 720 and y = 768 to row 0.
        toPixels.d = -kWindowH / 768.0f;
        toPixels.ty = kWindowH;
        // The background unblended: it has no transparent pixel.
        quad(toPixels, AffineTransform::translation({-128, 0}), 1280, 768, {0, 0, 1, 1},
             {255, 255, 255, 255});
        flush(bg, SDL_BLENDMODE_NONE);
        for (const Sprite* s : level.stains) {
            // The picture number is read from the file name: "stain" fills places 0 to 4, so place
            // 5 is the digit in "stain3.png". This holds while kStains is at most 10 and the names
            // keep their form.
            const int k = s->texture()[5] - '0';
            // Drawn at the unscaled 128 x 128, since the node's transform already carries its
            // scale, turn and current position. Stain 3 takes the strip from u = 0.375, an eighth
            // wide.
            quad(toPixels, s->nodeToParentTransform(), 128, 128,
                 {static_cast<float>(k) / kStains, 0, 1.0f / kStains, 1},
                 {255, 255, 255, s->opacity()});
        }
        flush(stains, SDL_BLENDMODE_BLEND);
        // The emitters come after the stains and in the order they were added to the scene, sparks
        // first, to match the engine's layering.
        particles(toPixels, *level.sparks, dot, SDL_BLENDMODE_ADD);
        particles(toPixels, *level.confetti, confetti, SDL_BLENDMODE_BLEND);
        SDL_RenderPresent(r);
    }
};

void BM_LevelSceneOffscreen(benchmark::State& state) {
    OffscreenPlatform platform;
    if (!platform.init({kWindowW, kWindowH})) {
        state.SkipWithError("no software renderer");
        return;
    }
    // The returned pointers are not needed here, because the engine draws its own scene.
    buildLevelScene();
    Director& director = Director::instance();
    director.mainLoopStep(1.0f / 60.0f, true); // loads the pictures
    long allocations = 0, sdlAllocations = 0, sdlBig = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        const long sdlBefore = gSdlAllocations.load(std::memory_order_relaxed);
        const long bigBefore = gSdlBigAllocations.load(std::memory_order_relaxed);
        // One whole frame, update and drawing, so the allocation counts cover both.
        director.mainLoopStep(1.0f / 60.0f, true);
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        sdlAllocations += gSdlAllocations.load(std::memory_order_relaxed) - sdlBefore;
        sdlBig += gSdlBigAllocations.load(std::memory_order_relaxed) - bigBefore;
    }
    // At least 1, so that the per-frame averages never divide by zero.
    const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    // Figures of the last frame drawn, read while the director still has them, before the reset.
    const RenderStats stats = director.frameStats().render;
    state.counters["calls"] = benchmark::Counter(stats.drawCalls);
    state.counters["quads"] = benchmark::Counter(stats.quads);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations) / n);
    state.counters["sdlAllocs"] = benchmark::Counter(static_cast<double>(sdlAllocations) / n);
    state.counters["sdlImages"] = benchmark::Counter(static_cast<double>(sdlBig) / n);
    platform.shutdown();
    Director::instance().reset();
}

void BM_LevelSceneRawSDL(benchmark::State& state) {
    const Fixture& fx = fixture();
    // Called for its effect: the first call writes the level's background and stain pictures,
    // which are loaded just below.
    stainSpecs();
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_ARGB8888);
    LevelFloor floor;
    floor.r = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (floor.r == nullptr) {
        state.SkipWithError("no software renderer");
        return;
    }
    SDL_Surface* bg = loadArgb(fx.dir + "/level_bg.png");
    SDL_Surface* strip =
        SDL_CreateRGBSurfaceWithFormat(0, 128 * kStains, 128, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int k = 0; k < kStains; ++k) {
        SDL_Surface* pic = loadArgb(fx.dir + "/stain" + std::to_string(k) + ".png");
        // One 128-pixel cell per stain in a single row, the layout that draw() assumes when it
        // turns a stain number into k / kStains.
        SDL_Rect at{k * 128, 0, 128, 128};
        SDL_SetSurfaceBlendMode(pic, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(pic, nullptr, strip, &at);
        SDL_FreeSurface(pic);
    }
    SDL_Surface* dot = particleDot();
    SDL_Surface* confetti = loadArgb(fx.dir + "/confetti.png");
    floor.bg = SDL_CreateTextureFromSurface(floor.r, bg);
    floor.stains = SDL_CreateTextureFromSurface(floor.r, strip);
    floor.dot = SDL_CreateTextureFromSurface(floor.r, dot);
    floor.confetti = SDL_CreateTextureFromSurface(floor.r, confetti);
    for (SDL_Texture* t : {floor.bg, floor.stains, floor.dot, floor.confetti}) {
        // Set explicitly so that the scale quality hint, which SDL applies when a texture is
        // created, cannot change how the floor samples its pictures.
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    const LevelScene level = buildLevelScene();
    Director& director = Director::instance();

    // Once: the engine's frame of this very state beside the floor's.
    {
        OffscreenPlatform engine;
        if (engine.init({kWindowW, kWindowH})) {
            // Draws without a step, so the floor's frame further down shows exactly the same
            // positions and particles. If this platform cannot start, the comparison is skipped
            // and the timing still runs.
            director.drawFrame();
            SDL_Surface* mine =
                SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_ARGB8888);
            for (int y = 0; y < kWindowH; ++y) {
                for (int x = 0; x < kWindowW; ++x) {
                    const Color4B c = engine.pixel(x, y);
                    // Packs the engine's pixel into the target's ARGB layout with full alpha, so
                    // the two surfaces can be compared and saved alike.
                    reinterpret_cast<Uint32*>(static_cast<Uint8*>(mine->pixels) +
                                              y * mine->pitch)[x] =
                        0xff000000u | (Uint32(c.r) << 16) | (Uint32(c.g) << 8) | c.b;
                }
            }
            // Has to come before the comparison, as this is what fills `target`.
            floor.draw(level);
            state.counters["pixelsOff"] = benchmark::Counter(differingShare(mine, target));
            if (const char* shot = std::getenv("PLANECARE_BENCH_SHOT")) {
                // The suffix goes after the whole given name: file.png leads to file.png.level.png
                // and file.png.level-floor.png.
                IMG_SavePNG(mine, (std::string(shot) + ".level.png").c_str());
                IMG_SavePNG(target, (std::string(shot) + ".level-floor.png").c_str());
            }
            SDL_FreeSurface(mine);
            engine.shutdown();
        }
    }
    for (auto _ : state) {
        // The engine's benchmark pays for this update too, so the gap between the two results
        // comes from drawing.
        director.mainLoopStep(1.0f / 60.0f, false); // the same update
        floor.draw(level);
    }
    state.counters["calls"] = benchmark::Counter(floor.calls);
    // Ends the scene that `level` points into, so it has to stay behind the last floor.draw().
    Director::instance().reset();
    for (SDL_Texture* t : {floor.bg, floor.stains, floor.dot, floor.confetti}) {
        // Released from the dependent end: textures before their renderer, and the renderer before
        // the surface it draws into.
        SDL_DestroyTexture(t);
    }
    for (SDL_Surface* s : {bg, strip, dot, confetti}) {
        SDL_FreeSurface(s);
    }
    SDL_DestroyRenderer(floor.r);
    SDL_FreeSurface(target);
}

BENCHMARK(BM_LevelSceneOffscreen)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LevelSceneRawSDL)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
