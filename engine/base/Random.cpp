// The engine-wide random source: one Mersenne twister, seeded from std::random_device at first
// use unless seedRandom() comes first. Main thread only, like the rest of the engine.
#include "engine/base/Random.h"

#include <cmath>
#include <random>

namespace engine {
namespace {

std::mt19937& generator() {
    static std::mt19937 gen = [] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        return std::mt19937(seq);
    }();
    return gen;
}

} // namespace

std::uint32_t random32() {
    return static_cast<std::uint32_t>(generator()());
}

void seedRandom(std::uint64_t seed) {
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
    generator().seed(seq);
}

float randomRange(float lo, float hi) {
    const double unit = static_cast<double>(random32()) / 4294967296.0;
    const float v = static_cast<float>(lo + (static_cast<double>(hi) - lo) * unit);
    // Rounding to float may land on hi itself; keep the range half-open.
    if (hi > lo && v >= hi) {
        return std::nextafter(hi, lo);
    }
    return v;
}

} // namespace engine
