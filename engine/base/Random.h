// The engine-wide uniform 32-bit random source. Seeded from the operating system unless a seed is
// given, so that a seeded run repeats exactly.
#pragma once

#include <cstdint>

namespace engine {

std::uint32_t random32();
void seedRandom(std::uint64_t seed);
// Uniform float in [lo, hi), drawn from one random32() value.
float randomRange(float lo, float hi);

} // namespace engine
