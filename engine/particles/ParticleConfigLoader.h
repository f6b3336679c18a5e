// ParticleConfigLoader: reads a particle description file (XML plist) into a ParticleConfig and
// decodes the embedded picture (base64 of gzip). It does not simulate or draw; it needs pugixml and
// zlib. Failures are logged (tag "particles") in one line each, once per file however many
// emitters the game builds from it; the caller gets false.
#pragma once

#include "engine/base/Log.h"
#include "engine/particles/ParticleSystem.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// A description file larger than this is refused unread.
inline constexpr std::size_t kMaxDescriptionBytes = std::size_t{16} << 20;

// Fills `out` from the description `file` (an asset name or an absolute path). Unknown keys are
// ignored and missing keys keep out's current (default) values. False, with one log line, when the
// file is missing, not a regular file, too large or not a plist with a top-level <dict>.
bool loadParticleConfig(const std::string& file, ParticleConfig& out);

// base64 text (whitespace ignored) of a gzip- or zlib-compressed PNG -> the PNG's bytes. False,
// with `why`, when the text is not base64, the blob does not inflate, is not a PNG of at most
// 4096 x 4096, or inflates to more than a PNG of its size needs (it is not inflated further).
bool decodeTextureImageData(std::string_view base64, std::string& out, std::string& why);

// Logs the line only the first time `topic` comes up for `file` (the game builds the same
// emitter at every celebration; one line a file says it all).
void logParticleFileOnce(const std::string& file, const char* topic, const char* format, ...)
    ENGINE_PRINTF(3, 4);
// Forgets what was logged, so that every file is reported afresh (new assets, tests).
void forgetParticleFileReports();

} // namespace engine
