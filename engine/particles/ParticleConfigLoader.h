// ParticleConfigLoader: reads a particle description file (XML plist) into a ParticleConfig and
// decodes the embedded picture (base64 of gzip). It does not simulate or draw; it needs pugixml and
// zlib. Failures are logged (tag "particles") in one line each; the caller gets false.
#pragma once

#include "engine/particles/ParticleSystem.h"

#include <string>
#include <string_view>

namespace engine {

// Fills `out` from the description `file` (an asset name or an absolute path). Unknown keys are
// ignored and missing keys keep out's current (default) values. False, with one log line, when the
// file is missing or is not a plist with a top-level <dict>.
bool loadParticleConfig(const std::string& file, ParticleConfig& out);

// base64 text (whitespace ignored) of a gzip- or zlib-compressed blob -> the inflated bytes.
// False when the text is not base64 or the blob does not inflate.
bool decodeTextureImageData(std::string_view base64, std::string& out);

} // namespace engine
