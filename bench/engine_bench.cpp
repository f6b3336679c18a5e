// Engine frame cost: a scene of many sprites, each running a repeating sequence of interval
// actions, stepped headless (no drawing) at 1/60 s per iteration; and the hit test the screens
// run over their items at every touch. Needs only the engine and a picture file it writes itself.
#include "engine/actions/Actions.h"
#include "engine/base/Assets.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>

using namespace engine;

// Counts heap allocations so that the frame benchmark can report how many a frame makes.
namespace {
std::atomic<long> gAllocations{0};
} // namespace

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
// GCC pairs the inlined free with the replaced new and warns although the pair is consistent.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// Only the PNG signature and IHDR are read for sizes, so a header is enough here.
std::string writePictureHeader() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("planecare-engine-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,  0, 0,
                                 13,   'I', 'H', 'D', 'R',  0,    0,    0,    48, 0, 0,
                                 0,    32,  8,   6,   0,    0,    0,    0,    0,  0, 0};
    std::ofstream(dir / "item.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    Assets::setRoot(dir.string());
    return dir.string();
}

Scene* buildScene(int sprites) {
    Director& d = Director::instance();
    d.reset();
    writePictureHeader();
    auto scene = Scene::create();
    Scene* raw = scene.get();
    for (int i = 0; i < sprites; ++i) {
        auto s = Sprite::create("item.png");
        s->setPosition(static_cast<float>(i % 64) * 16.0f, static_cast<float>(i / 64) * 24.0f);
        // Different lengths so that parts end in different frames, as on a real screen.
        const float k = 0.5f + static_cast<float>(i % 7) * 0.1f;
        s->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(k, Vec2(20, 10)), ScaleTo::create(k * 0.5f, 1.3f),
                             RotateBy::create(k, 90.0f), FadeTo::create(k * 0.5f, 120),
                             MoveBy::create(k, Vec2(-20, -10)), ScaleTo::create(k * 0.5f, 1.0f),
                             FadeTo::create(k * 0.5f, 255), CallFunc::create([] {}))));
        raw->addChild(std::move(s));
    }
    d.runWithScene(std::move(scene));
    return raw;
}

void BM_StepSpritesWithActions(benchmark::State& state) {
    const int sprites = static_cast<int>(state.range(0));
    buildScene(sprites);
    Director& d = Director::instance();
    d.mainLoopStep(1.0f / 60.0f, false); // starts every action
    const long before = gAllocations.load();
    for (auto _ : state) {
        d.mainLoopStep(1.0f / 60.0f, false);
    }
    const long allocations = gAllocations.load() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * sprites);
    d.reset();
}
BENCHMARK(BM_StepSpritesWithActions)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_HitTestSprites(benchmark::State& state) {
    const int sprites = static_cast<int>(state.range(0));
    Scene* scene = buildScene(sprites);
    // As a screen does at a touch: into the layer's space once, then every item's box.
    const Vec2 touch = scene->convertToNodeSpace(Vec2(500, 300));
    for (auto _ : state) {
        int hits = 0;
        for (const auto& c : scene->children()) {
            hits += c->boundingBox().containsPoint(touch) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * sprites);
    Director::instance().reset();
}
BENCHMARK(BM_HitTestSprites)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
