// level_bench: each level's heaviest moment (the moment of its longest frames, measured), reached
// by the game itself from launch through a scene script in bench/scenes/ (one a level, the
// outside wash two: at its start and mid-sponge), then measured three ways, one benchmark each per
// scene:
//   BM_LevelUpdate  one frame's update on the headless platform (actions, timers, particles,
//                   input), no drawing: the update budget;
//   BM_LevelFrame   one offscreen frame at 1280 x 720: the update, the engine's draw list and
//                   its submission through the SdlRenderer on SDL's software renderer;
//   BM_LevelFrozen  the moment frozen (no update), drawn by the engine and by the floor in turn
//                   in one loop: the engine's draw list and submission, then the same frame's SDL
//                   calls replayed straight into SDL without the engine (what SDL itself needs to
//                   draw it, the floor the frame is held to). Counters engineMs, floorMs and
//                   ratio (engine over floor): the same frame each time, so the ratio holds
//                   however the machine's speed drifts.
// Counters: calls (SDL draw calls a frame), quads, nodes, actions (running), particles (live), all
// read at the moment. Each repetition starts the game afresh and runs a fixed number of frames
// (10 s of updates, 2 s of drawn frames), so what is timed stays near the moment the script names
// rather than hours of game time later; the median of the repetitions is the figure.
// The SDL calls are caught by defining their symbols here and handing them on (dlsym next), so
// the replay is exactly what the engine asked SDL to do; the quads the renderer draws itself
// (SdlRenderer::SoftwareQuad, after an SDL_RenderFlush) are replayed in their place by the same
// drawing. The replay's pixels are compared with the engine's frame once, and a difference (a
// call the replay does not know) fails the benchmark.
// Needs the built game and assets (PLANECARE_ASSETS_DIR, PLANECARE_SOURCE_DIR), SDL2, SDL2_image.
#include "app/AppDelegate.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/store/Store.h"
#include "harness/Script.h"
#include "harness/ScriptRunner.h"
#include "menus/MenuScreens.h"
#include "platform/desktop/OffscreenPlatform.h"
#include "platform/desktop/SdlRenderer.h"
#include "platform/headless/HeadlessPlatform.h"

#include <SDL.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- the SDL calls of one frame ---------------------------------------------------------------

struct Call {
    enum class Kind {
        Clear,
        DrawColor,
        DrawBlend,
        TextureBlend,
        Clip,
        Geometry,
        FillRect,
        Flush,
        SoftwareQuad
    };
    Kind kind = Kind::Clear;
    SDL_Texture* texture = nullptr;
    SDL_Color colour{};
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    bool hasClip = false;
    SDL_Rect clip{};
    SDL_FRect rect{};
    std::vector<SDL_Vertex> vertices{};
    std::vector<int> indices{};
    engine::SdlRenderer::SoftwareQuad quad{};
};

bool gRecording = false;
std::vector<Call> gCalls;
int gDrawCalls = 0; // geometry and fill calls since the last reset

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void record(Call call) {
    if (gRecording) {
        gCalls.push_back(std::move(call));
    }
}

} // namespace

// The engine's calls land here first (this program defines the symbols), then go on to SDL.
extern "C" {

int SDL_RenderClear(SDL_Renderer* r) {
    record({.kind = Call::Kind::Clear});
    static const auto real = next<int (*)(SDL_Renderer*)>("SDL_RenderClear");
    return real(r);
}

int SDL_SetRenderDrawColor(SDL_Renderer* r, Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha) {
    record({.kind = Call::Kind::DrawColor, .colour = {red, green, blue, alpha}});
    static const auto real =
        next<int (*)(SDL_Renderer*, Uint8, Uint8, Uint8, Uint8)>("SDL_SetRenderDrawColor");
    return real(r, red, green, blue, alpha);
}

int SDL_SetRenderDrawBlendMode(SDL_Renderer* r, SDL_BlendMode mode) {
    record({.kind = Call::Kind::DrawBlend, .blend = mode});
    static const auto real =
        next<int (*)(SDL_Renderer*, SDL_BlendMode)>("SDL_SetRenderDrawBlendMode");
    return real(r, mode);
}

int SDL_SetTextureBlendMode(SDL_Texture* t, SDL_BlendMode mode) {
    record({.kind = Call::Kind::TextureBlend, .texture = t, .blend = mode});
    static const auto real = next<int (*)(SDL_Texture*, SDL_BlendMode)>("SDL_SetTextureBlendMode");
    return real(t, mode);
}

int SDL_RenderSetClipRect(SDL_Renderer* r, const SDL_Rect* rect) {
    Call c{.kind = Call::Kind::Clip, .hasClip = rect != nullptr};
    if (rect) {
        c.clip = *rect;
    }
    record(std::move(c));
    static const auto real = next<int (*)(SDL_Renderer*, const SDL_Rect*)>("SDL_RenderSetClipRect");
    return real(r, rect);
}

int SDL_RenderFlush(SDL_Renderer* r) {
    record({.kind = Call::Kind::Flush});
    static const auto real = next<int (*)(SDL_Renderer*)>("SDL_RenderFlush");
    return real(r);
}

int SDL_RenderFillRectF(SDL_Renderer* r, const SDL_FRect* rect) {
    ++gDrawCalls;
    record({.kind = Call::Kind::FillRect, .rect = *rect});
    static const auto real = next<int (*)(SDL_Renderer*, const SDL_FRect*)>("SDL_RenderFillRectF");
    return real(r, rect);
}

int SDL_RenderGeometryRaw(SDL_Renderer* r, SDL_Texture* t, const float* xy, int xyStride,
                          const SDL_Color* colour, int colourStride, const float* uv, int uvStride,
                          int vertexCount, const void* indices, int indexCount, int indexSize) {
    ++gDrawCalls;
    if (gRecording) {
        Call c{.kind = Call::Kind::Geometry, .texture = t};
        const auto at = [](const void* base, int stride, int i) {
            return static_cast<const char*>(base) + static_cast<std::ptrdiff_t>(stride) * i;
        };
        for (int i = 0; i < vertexCount; ++i) {
            const auto* p = reinterpret_cast<const float*>(at(xy, xyStride, i));
            const auto* q = reinterpret_cast<const float*>(at(uv, uvStride, i));
            c.vertices.push_back({{p[0], p[1]},
                                  *reinterpret_cast<const SDL_Color*>(at(colour, colourStride, i)),
                                  {q[0], q[1]}});
        }
        for (int i = 0; i < indexCount; ++i) {
            const void* idx = at(indices, indexSize, i);
            c.indices.push_back(indexSize == 4   ? *static_cast<const int*>(idx)
                                : indexSize == 2 ? *static_cast<const Uint16*>(idx)
                                                 : *static_cast<const Uint8*>(idx));
        }
        gCalls.push_back(std::move(c));
    }
    static const auto real =
        next<int (*)(SDL_Renderer*, SDL_Texture*, const float*, int, const SDL_Color*, int,
                     const float*, int, int, const void*, int, int)>("SDL_RenderGeometryRaw");
    return real(r, t, xy, xyStride, colour, colourStride, uv, uvStride, vertexCount, indices,
                indexCount, indexSize);
}

} // extern "C"

namespace {

using namespace engine;

constexpr float kFrame = 1.0f / 60.0f;
constexpr Size kWindow{1280, 720};

// The calls as the engine made them, straight into SDL (no recording while replaying), onto
// `target`, the renderer's surface.
void replay(SDL_Renderer* sdl, SDL_Surface* target, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        switch (c.kind) {
        case Call::Kind::Clear:
            SDL_RenderClear(sdl);
            break;
        case Call::Kind::DrawColor:
            SDL_SetRenderDrawColor(sdl, c.colour.r, c.colour.g, c.colour.b, c.colour.a);
            break;
        case Call::Kind::DrawBlend:
            SDL_SetRenderDrawBlendMode(sdl, c.blend);
            break;
        case Call::Kind::TextureBlend:
            SDL_SetTextureBlendMode(c.texture, c.blend);
            break;
        case Call::Kind::Clip:
            SDL_RenderSetClipRect(sdl, c.hasClip ? &c.clip : nullptr);
            break;
        case Call::Kind::FillRect:
            SDL_RenderFillRectF(sdl, &c.rect);
            break;
        case Call::Kind::Flush:
            SDL_RenderFlush(sdl);
            break;
        case Call::Kind::SoftwareQuad:
            SdlRenderer::drawSoftwareQuad(target, c.quad);
            break;
        case Call::Kind::Geometry:
            SDL_RenderGeometry(sdl, c.texture, c.vertices.data(),
                               static_cast<int>(c.vertices.size()), c.indices.data(),
                               static_cast<int>(c.indices.size()));
            break;
        }
    }
}

// The game launched on `platform` and driven by the scene script to the moment it names.
class Game {
public:
    Game(Platform& platform, const std::string& script) : platform_(platform) {
        engine::setLogSink([](const std::string&) {});
        Assets::setRoot(PLANECARE_ASSETS_DIR);
        seedRandom(1);
        storePath_ = std::filesystem::temp_directory_path() /
                     ("planecare-bench-" + std::to_string(::getpid()) + ".store");
        std::filesystem::remove(storePath_);
        store_ = std::make_unique<Store>(storePath_.string());
        Director& director = Director::instance();
        director.setStore(store_.get());
        if (!platform.init(kWindow) ||
            !(app_.initGLContextAttrs(), app_.applicationDidFinishLaunching())) {
            error_ = "the game did not start";
            return;
        }
        const harness::Script parsed = harness::loadScript(script);
        if (!parsed.ok()) {
            error_ = parsed.error;
            return;
        }
        harness::ScriptRunner runner(parsed.commands, platform, app_, {});
        if (runner.runStepped() == harness::ScriptRunner::End::GameEnded) {
            error_ = "the game ended during the scene script";
        }
    }
    ~Game() {
        Director& director = Director::instance();
        director.reset();
        director.setStore(nullptr);
        platform_.shutdown();
        store_.reset();
        std::filesystem::remove(storePath_);
        engine::setLogSink(nullptr);
    }
    const std::string& error() const { return error_; }

private:
    Platform& platform_;
    AppDelegate app_{menuScreens()};
    std::filesystem::path storePath_;
    std::unique_ptr<Store> store_;
    std::string error_;
};

void countScene(benchmark::State& state) {
    int nodes = 0, actions = 0, particles = 0;
    const std::function<void(const Node&)> walk = [&](const Node& n) {
        ++nodes;
        actions += n.numberOfRunningActions();
        if (const auto* p = dynamic_cast<const ParticleSystem*>(&n)) {
            particles += static_cast<int>(p->particles().size());
        }
        for (const auto& child : n.children()) {
            walk(*child);
        }
    };
    if (const Scene* scene = Director::instance().runningScene()) {
        walk(*scene);
    }
    state.counters["nodes"] = nodes;
    state.counters["actions"] = actions;
    state.counters["particles"] = particles;
}

// False, with the benchmark skipped and the reason given, when the game did not reach its scene.
bool ready(benchmark::State& state, const Game& game) {
    if (!game.error().empty()) {
        state.SkipWithError(game.error().c_str());
        return false;
    }
    return true;
}

void BM_LevelUpdate(benchmark::State& state, const std::string& script) {
    HeadlessPlatform platform;
    Game game(platform, script);
    if (!ready(state, game)) {
        return;
    }
    countScene(state);
    for (auto _ : state) {
        platform.frame(kFrame);
    }
}

void BM_LevelFrame(benchmark::State& state, const std::string& script) {
    OffscreenPlatform platform;
    Game game(platform, script);
    if (!ready(state, game)) {
        return;
    }
    platform.frame(kFrame);
    state.counters["calls"] = platform.renderer()->geometryCalls();
    state.counters["quads"] = platform.renderer()->quads();
    countScene(state);
    for (auto _ : state) {
        platform.frame(kFrame);
    }
}

void BM_LevelFrozen(benchmark::State& state, const std::string& script) {
    OffscreenPlatform platform;
    Game game(platform, script);
    if (!ready(state, game)) {
        return;
    }
    Director& director = Director::instance();
    // The moment frozen: drawn again and again, never updated. Once recorded as the engine draws
    // it, and the replay checked against its pixels.
    director.drawFrame();
    platform.renderer()->setSoftwareQuadObserver([](const SdlRenderer::SoftwareQuad& q) {
        record({.kind = Call::Kind::SoftwareQuad, .quad = q});
    });
    gCalls.clear();
    gRecording = true;
    gDrawCalls = 0;
    director.drawFrame();
    gRecording = false;
    platform.renderer()->setSoftwareQuadObserver(nullptr);
    const int drawCalls = gDrawCalls;
    const Size size = platform.size();
    std::vector<Color4B> engineFrame;
    for (int y = 0; y < static_cast<int>(size.height); y += 7) {
        for (int x = 0; x < static_cast<int>(size.width); x += 7) {
            engineFrame.push_back(platform.pixel(x, y));
        }
    }
    SDL_Renderer* sdl = platform.sdlRenderer();
    replay(sdl, platform.surface(), gCalls);
    std::size_t i = 0, differ = 0;
    for (int y = 0; y < static_cast<int>(size.height); y += 7) {
        for (int x = 0; x < static_cast<int>(size.width); x += 7) {
            const Color4B a = engineFrame[i++];
            const Color4B b = platform.pixel(x, y);
            differ += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
    }
    if (differ > 0) {
        const std::string why = std::to_string(differ) + " sampled pixels of the replay differ";
        state.SkipWithError(why.c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration engine{}, floor{};
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        director.drawFrame();
        const Clock::time_point b = Clock::now();
        replay(sdl, platform.surface(), gCalls);
        floor += Clock::now() - b;
        engine += b - a;
    }
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double engineMs = std::chrono::duration<double, std::milli>(engine).count() / n;
    const double floorMs = std::chrono::duration<double, std::milli>(floor).count() / n;
    state.counters["engineMs"] = engineMs;
    state.counters["floorMs"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? engineMs / floorMs : 0;
    state.counters["calls"] = drawCalls;
}

constexpr int kRepetitions = 5;

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> scenes;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(PLANECARE_SOURCE_DIR) / "bench" / "scenes")) {
        if (entry.path().extension() == ".script") {
            scenes.push_back(entry.path());
        }
    }
    std::sort(scenes.begin(), scenes.end());
    for (const auto& scene : scenes) {
        const std::string name = scene.stem().string();
        const std::string path = scene.string();
        benchmark::RegisterBenchmark(("BM_LevelUpdate/" + name).c_str(), BM_LevelUpdate, path)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(600)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("BM_LevelFrame/" + name).c_str(), BM_LevelFrame, path)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(120)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("BM_LevelFrozen/" + name).c_str(), BM_LevelFrozen, path)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(120)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
