// render_bench: the cost of one offscreen frame at 1280 x 720 of a scene shaped like the
// heaviest level (a 1280 x 768 background, 300 turned and faded sprites of 20 pictures, two
// emitters of 200 particles each, one additive), drawn by the engine's SdlRenderer, against the
// floor: the same quads written by hand straight into SDL_RenderGeometry on the same kind of
// software renderer. Counters: calls (SDL_RenderGeometry calls per frame), quads, and allocs
// (C++ heap allocations per frame on the engine's side). The pictures and particle descriptions
// are written into a temporary directory at start; PLANECARE_BENCH_SHOT=file.png saves the
// engine's frame. Needs SDL2, SDL2_image, the engine and the
// desktop platform.
#include "engine/base/Assets.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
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

std::atomic<long> gAllocations{0};

} // namespace

// Counts the C++ heap allocations (SDL's own mallocs are not ours to count).
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n != 0 ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace engine;

constexpr int kWindowW = 1280;
constexpr int kWindowH = 720;
constexpr int kPictures = 20;
constexpr int kSprites = 300;
constexpr int kParticlesEach = 200;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

struct SpriteSpec {
    int picture;
    float x, y, rotation;
    std::uint8_t opacity;
};

struct Fixture {
    std::string dir;
    std::vector<int> sizes; // picture k is sizes[k] x sizes[k]
    std::vector<SpriteSpec> sprites;
};

bool writePicture(const std::string& path, int w, int h, Uint32 colour, bool disc) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            const bool inside = !disc || dx * dx + dy * dy < 0.25f;
            row[x] = inside ? (colour ^ static_cast<Uint32>((x / 8 + y / 8) % 2 * 0x202020)) : 0;
        }
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

bool writeText(const std::string& path, const std::string& text) {
    SDL_RWops* f = SDL_RWFromFile(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = SDL_RWwrite(f, text.data(), 1, text.size()) == text.size();
    SDL_RWclose(f);
    return ok;
}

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
    if (texture != nullptr) {
        p += std::string("<key>textureFileName</key><string>") + texture + "</string>";
    }
    return p + "</dict></plist>";
}

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture fx;
        std::string pattern = "/tmp/planecare-render-bench-XXXXXX";
        fx.dir = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
        writePicture(fx.dir + "/bg.png", 1280, 768, 0xff5080b0u, false);
        std::mt19937 rng(7);
        for (int k = 0; k < kPictures; ++k) {
            const int size = 48 + static_cast<int>(rng() % 81);
            fx.sizes.push_back(size);
            writePicture(fx.dir + "/pic" + std::to_string(k) + ".png", size, size,
                         0xff000000u | (rng() & 0xffffffu), k % 2 == 0);
        }
        writePicture(fx.dir + "/confetti.png", 8, 16, 0xffffffffu, false);
        writeText(fx.dir + "/sparks.plist", emitterPlist(true, nullptr));
        writeText(fx.dir + "/confetti.plist", emitterPlist(false, "confetti.png"));
        for (int i = 0; i < kSprites; ++i) {
            fx.sprites.push_back({static_cast<int>(rng() % kPictures),
                                  static_cast<float>(rng() % 1024), static_cast<float>(rng() % 768),
                                  static_cast<float>(rng() % 360),
                                  static_cast<std::uint8_t>(128 + rng() % 128)});
        }
        return fx;
    }();
    // The directory goes when the program ends.
    static const struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } cleanup{f.dir};
    return f;
}

// The engine's scene, live particles included; the director is left with it running.
void buildScene(ParticleSystem*& sparks, ParticleSystem*& confetti) {
    const Fixture& fx = fixture();
    Director::instance().reset();
    Assets::setRoot(fx.dir);
    seedRandom(11); // the same particles in every run
    auto scene = Scene::create();
    auto bg = Sprite::create("bg.png");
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
    sparks = scene->addChild(std::move(a), 5);
    auto b = ParticleSystem::create("confetti.plist");
    b->setPosition(700, 350);
    confetti = scene->addChild(std::move(b), 5);
    Director::instance().runWithScene(std::move(scene));
    // Three seconds of 1/60 s steps fill both emitters (200 each: 100 a second for 2 s).
    for (int i = 0; i < 180; ++i) {
        Director::instance().mainLoopStep(1.0f / 60.0f, false);
    }
}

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
    renderer.render(director); // loads and packs the pictures
    if (const char* shot = std::getenv("PLANECARE_BENCH_SHOT")) {
        platform.saveFrame(shot); // to look at what is measured
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        renderer.render(director);
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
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
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_RenderFrameOffscreen)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// --- the floor: hand-written quads ------------------------------------------------------------

struct RawQuad {
    float cx, cy;   // centre, window pixels
    float hw, hh;   // half size, design units
    float rotation; // degrees clockwise
    SDL_Rect src;   // texel rectangle
    SDL_Color colour;
};

struct RawBatch {
    SDL_Texture* texture = nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<RawQuad> quads;
};

SDL_Texture* textureFrom(SDL_Renderer* r, SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

SDL_Surface* loadArgb(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    SDL_Surface* argb =
        loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(loaded);
    return argb;
}

void BM_RenderFrameRawSDL(benchmark::State& state) {
    const Fixture& fx = fixture();
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_ARGB8888);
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
        SDL_Rect at{(k % 8) * 128, (k / 8) * 128, pic->w, pic->h};
        SDL_SetSurfaceBlendMode(pic, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(pic, nullptr, sheet, &at);
        cells.push_back(at);
        SDL_FreeSurface(pic);
    }
    SDL_Surface* strip = loadArgb(fx.dir + "/confetti.png");
    SDL_Rect stripAt{128 * 7, 128 * 2, strip->w, strip->h};
    SDL_SetSurfaceBlendMode(strip, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(strip, nullptr, sheet, &stripAt);
    SDL_FreeSurface(strip);
    SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float d = std::hypot(x + 0.5f - 16.0f, y + 0.5f - 16.0f) / 16.0f;
            const float t = std::max(0.0f, 1.0f - d);
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(dot->pixels) + y * dot->pitch)[x] =
                (static_cast<Uint32>(t * t * 255.0f) << 24) | 0xffffffu;
        }
    }
    SDL_Surface* bgSurface = loadArgb(fx.dir + "/bg.png");

    // The same quads as the engine's scene, in the same order and the same mapping.
    const float sx = kWindowW / 1024.0f, sy = kWindowH / 768.0f;
    auto px = [&](float x, float y) { return SDL_FPoint{x * sx, kWindowH - y * sy}; };
    RawBatch bg{textureFrom(r, bgSurface), SDL_BLENDMODE_BLEND, {}};
    RawBatch sprites{textureFrom(r, sheet), SDL_BLENDMODE_BLEND, {}};
    RawBatch sparks{textureFrom(r, dot), SDL_BLENDMODE_ADD, {}};
    RawBatch confetti{sprites.texture, SDL_BLENDMODE_BLEND, {}};
    const SDL_FPoint bgCentre = px(512, 384);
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
    buildScene(engineSparks, engineConfetti);
    auto copyParticles = [&](const ParticleSystem& ps, RawBatch& into, SDL_Rect src) {
        for (const Particle& p : ps.particles()) {
            const SDL_FPoint c = px(p.pos.x, p.pos.y);
            auto byte = [](float v) {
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
    copyParticles(*engineSparks, sparks, {0, 0, 32, 32});
    copyParticles(*engineConfetti, confetti, stripAt);
    Director::instance().reset();

    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    int calls = 0;
    auto draw = [&](const RawBatch& b) {
        int tw = 0, th = 0;
        SDL_QueryTexture(b.texture, nullptr, nullptr, &tw, &th);
        verts.clear();
        indices.clear();
        for (const RawQuad& q : b.quads) {
            const float c = std::cos(q.rotation * kDegToRad), s = std::sin(q.rotation * kDegToRad);
            // Design-space half axes, turned clockwise, then scaled to pixels (y down).
            const float ax = q.hw * c * sx, ay = q.hw * s * sy;
            const float bx = q.hh * s * sx, by = -q.hh * c * sy;
            const float u0 = static_cast<float>(q.src.x) / tw,
                        v0 = static_cast<float>(q.src.y) / th;
            const float u1 = static_cast<float>(q.src.x + q.src.w) / tw;
            const float v1 = static_cast<float>(q.src.y + q.src.h) / th;
            const int base = static_cast<int>(verts.size());
            verts.push_back({{q.cx - ax - bx, q.cy - ay - by}, q.colour, {u0, v1}});
            verts.push_back({{q.cx + ax - bx, q.cy + ay - by}, q.colour, {u1, v1}});
            verts.push_back({{q.cx + ax + bx, q.cy + ay + by}, q.colour, {u1, v0}});
            verts.push_back({{q.cx - ax + bx, q.cy - ay + by}, q.colour, {u0, v0}});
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
        calls = 0;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        draw(bg);
        draw(sprites);
        draw(sparks);
        draw(confetti);
        SDL_RenderPresent(r);
    }
    state.counters["calls"] = benchmark::Counter(calls);
    state.counters["quads"] = benchmark::Counter(static_cast<double>(
        bg.quads.size() + sprites.quads.size() + sparks.quads.size() + confetti.quads.size()));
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

} // namespace

BENCHMARK_MAIN();
