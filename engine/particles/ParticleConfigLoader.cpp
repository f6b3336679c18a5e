// ParticleConfigLoader: plist keys -> ParticleConfig, and the embedded picture's base64 + inflate.
// It knows the key names of the common particle editors' format; it does not check that the
// values make a pretty effect. Needs pugixml, zlib, Assets (to find the file) and the log.
#include "engine/particles/ParticleConfigLoader.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine {
namespace {

constexpr const char* kTag = "particles";

using Setter = void (*)(ParticleConfig&, float);

struct NumericKey {
    const char* name;
    Setter set;
};

int toInt(float v) {
    return static_cast<int>(std::lround(v));
}

// Every numeric key the engine understands; anything else in the file is ignored.
constexpr std::array kNumericKeys{
    NumericKey{"maxParticles", [](ParticleConfig& c, float v) { c.maxParticles = toInt(v); }},
    NumericKey{"duration", [](ParticleConfig& c, float v) { c.duration = v; }},
    NumericKey{"emitterType", [](ParticleConfig& c, float v) { c.emitterType = toInt(v); }},
    NumericKey{"particleLifespan", [](ParticleConfig& c, float v) { c.life = v; }},
    NumericKey{"particleLifespanVariance", [](ParticleConfig& c, float v) { c.lifeVar = v; }},
    NumericKey{"angle", [](ParticleConfig& c, float v) { c.angle = v; }},
    NumericKey{"angleVariance", [](ParticleConfig& c, float v) { c.angleVar = v; }},
    NumericKey{"sourcePositionVariancex", [](ParticleConfig& c, float v) { c.posVar.x = v; }},
    NumericKey{"sourcePositionVariancey", [](ParticleConfig& c, float v) { c.posVar.y = v; }},
    NumericKey{"startParticleSize", [](ParticleConfig& c, float v) { c.startSize = v; }},
    NumericKey{"startParticleSizeVariance", [](ParticleConfig& c, float v) { c.startSizeVar = v; }},
    NumericKey{"finishParticleSize", [](ParticleConfig& c, float v) { c.endSize = v; }},
    NumericKey{"finishParticleSizeVariance", [](ParticleConfig& c, float v) { c.endSizeVar = v; }},
    NumericKey{"rotationStart", [](ParticleConfig& c, float v) { c.startSpin = v; }},
    NumericKey{"rotationStartVariance", [](ParticleConfig& c, float v) { c.startSpinVar = v; }},
    NumericKey{"rotationEnd", [](ParticleConfig& c, float v) { c.endSpin = v; }},
    NumericKey{"rotationEndVariance", [](ParticleConfig& c, float v) { c.endSpinVar = v; }},
    NumericKey{"startColorRed", [](ParticleConfig& c, float v) { c.startColor.r = v; }},
    NumericKey{"startColorGreen", [](ParticleConfig& c, float v) { c.startColor.g = v; }},
    NumericKey{"startColorBlue", [](ParticleConfig& c, float v) { c.startColor.b = v; }},
    NumericKey{"startColorAlpha", [](ParticleConfig& c, float v) { c.startColor.a = v; }},
    NumericKey{"startColorVarianceRed", [](ParticleConfig& c, float v) { c.startColorVar.r = v; }},
    NumericKey{"startColorVarianceGreen",
               [](ParticleConfig& c, float v) { c.startColorVar.g = v; }},
    NumericKey{"startColorVarianceBlue", [](ParticleConfig& c, float v) { c.startColorVar.b = v; }},
    NumericKey{"startColorVarianceAlpha",
               [](ParticleConfig& c, float v) { c.startColorVar.a = v; }},
    NumericKey{"finishColorRed", [](ParticleConfig& c, float v) { c.endColor.r = v; }},
    NumericKey{"finishColorGreen", [](ParticleConfig& c, float v) { c.endColor.g = v; }},
    NumericKey{"finishColorBlue", [](ParticleConfig& c, float v) { c.endColor.b = v; }},
    NumericKey{"finishColorAlpha", [](ParticleConfig& c, float v) { c.endColor.a = v; }},
    NumericKey{"finishColorVarianceRed", [](ParticleConfig& c, float v) { c.endColorVar.r = v; }},
    NumericKey{"finishColorVarianceGreen", [](ParticleConfig& c, float v) { c.endColorVar.g = v; }},
    NumericKey{"finishColorVarianceBlue", [](ParticleConfig& c, float v) { c.endColorVar.b = v; }},
    NumericKey{"finishColorVarianceAlpha", [](ParticleConfig& c, float v) { c.endColorVar.a = v; }},
    NumericKey{"blendFuncSource", [](ParticleConfig& c, float v) { c.blendSrc = toInt(v); }},
    NumericKey{"blendFuncDestination", [](ParticleConfig& c, float v) { c.blendDst = toInt(v); }},
    NumericKey{"speed", [](ParticleConfig& c, float v) { c.speed = v; }},
    NumericKey{"speedVariance", [](ParticleConfig& c, float v) { c.speedVar = v; }},
    NumericKey{"gravityx", [](ParticleConfig& c, float v) { c.gravity.x = v; }},
    NumericKey{"gravityy", [](ParticleConfig& c, float v) { c.gravity.y = v; }},
    NumericKey{"radialAcceleration", [](ParticleConfig& c, float v) { c.radialAccel = v; }},
    NumericKey{"radialAccelVariance", [](ParticleConfig& c, float v) { c.radialAccelVar = v; }},
    NumericKey{"tangentialAcceleration", [](ParticleConfig& c, float v) { c.tangentialAccel = v; }},
    NumericKey{"tangentialAccelVariance",
               [](ParticleConfig& c, float v) { c.tangentialAccelVar = v; }},
    NumericKey{"maxRadius", [](ParticleConfig& c, float v) { c.maxRadius = v; }},
    NumericKey{"maxRadiusVariance", [](ParticleConfig& c, float v) { c.maxRadiusVar = v; }},
    NumericKey{"minRadius", [](ParticleConfig& c, float v) { c.minRadius = v; }},
    NumericKey{"rotatePerSecond", [](ParticleConfig& c, float v) { c.rotatePerSecond = v; }},
    NumericKey{"rotatePerSecondVariance",
               [](ParticleConfig& c, float v) { c.rotatePerSecondVar = v; }},
};

const NumericKey* findNumericKey(std::string_view name) {
    for (const NumericKey& k : kNumericKeys) {
        if (name == k.name) {
            return &k;
        }
    }
    return nullptr;
}

bool parseNumber(const char* text, float& out) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') {
        ++text;
    }
    if (*text == '\0') {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') {
        ++end;
    }
    if (*end != '\0' || !std::isfinite(v)) {
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// <real>, <integer>, a numeric <string>, <true/> or <false/>.
bool numericValue(const pugi::xml_node& value, float& out) {
    const std::string_view kind = value.name();
    if (kind == "true") {
        out = 1;
        return true;
    }
    if (kind == "false") {
        out = 0;
        return true;
    }
    if (kind == "real" || kind == "integer" || kind == "string") {
        return parseNumber(value.child_value(), out);
    }
    return false;
}

int base64Digit(unsigned char ch) {
    if (ch >= 'A' && ch <= 'Z') {
        return ch - 'A';
    }
    if (ch >= 'a' && ch <= 'z') {
        return ch - 'a' + 26;
    }
    if (ch >= '0' && ch <= '9') {
        return ch - '0' + 52;
    }
    if (ch == '+' || ch == '-') {
        return 62;
    }
    if (ch == '/' || ch == '_') {
        return 63;
    }
    return -1;
}

bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int count = 0;
    bool padding = false;
    for (const char c : text) {
        const auto ch = static_cast<unsigned char>(c);
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            continue;
        }
        if (ch == '=') {
            padding = true;
            continue;
        }
        const int digit = base64Digit(ch);
        if (digit < 0 || padding) {
            return false;
        }
        bits = (bits << 6) | static_cast<unsigned>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFFu));
        }
    }
    return !out.empty();
}

bool inflateAll(const std::string& in, std::string& out) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // 32 + MAX_WBITS: gzip (what the editors write) or a bare zlib stream, detected from the
    // header.
    if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK) {
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            break;
        }
        out.append(chunk, sizeof chunk - zs.avail_out);
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // truncated stream
        }
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END && !out.empty();
}

} // namespace

bool decodeTextureImageData(std::string_view base64, std::string& out) {
    std::string packed;
    if (!decodeBase64(base64, packed)) {
        out.clear();
        return false;
    }
    if (!inflateAll(packed, out)) {
        out.clear();
        return false;
    }
    return true;
}

bool loadParticleConfig(const std::string& file, ParticleConfig& out) {
    const std::string path = Assets::fullPath(file);
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(path, ec)) {
        log(LogPriority::Warn, kTag, "%s: description file not found; the emitter stays empty",
            path.c_str());
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    if (!parsed) {
        log(LogPriority::Warn, kTag, "%s: not valid XML (%s at byte %lld); the emitter stays empty",
            path.c_str(), parsed.description(), static_cast<long long>(parsed.offset));
        return false;
    }
    const pugi::xml_node dict = doc.child("plist").child("dict");
    if (!dict) {
        log(LogPriority::Warn, kTag,
            "%s: not a plist with a top-level <dict>; the emitter stays empty", path.c_str());
        return false;
    }

    ParticleConfig cfg = out;
    std::string textureName;
    std::string textureImageData;
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        pugi::xml_node value = key.next_sibling();
        while (value && value.type() != pugi::node_element) {
            value = value.next_sibling();
        }
        if (!value || std::string_view(value.name()) == "key") {
            continue; // a key without a value keeps its default
        }
        const std::string_view name = key.child_value();
        if (name == "textureFileName") {
            textureName = value.child_value();
            continue;
        }
        if (name == "textureImageData") {
            textureImageData = value.child_value();
            continue;
        }
        const NumericKey* k = findNumericKey(name);
        if (k == nullptr) {
            continue;
        }
        float v = 0;
        if (!numericValue(value, v)) {
            log(LogPriority::Warn, kTag,
                "%s: key %s has no usable number ('%s'); keeping the default", path.c_str(),
                k->name, value.child_value());
            continue;
        }
        k->set(cfg, v);
    }

    cfg.textureFile.clear();
    cfg.textureData.clear();
    if (!textureName.empty()) {
        const std::filesystem::path name(textureName);
        const std::filesystem::path beside =
            name.is_absolute() ? name : std::filesystem::path(path).parent_path() / name;
        if (std::filesystem::is_regular_file(beside, ec)) {
            cfg.textureFile = beside.string();
        }
    }
    if (cfg.textureFile.empty() && !textureImageData.empty()) {
        if (!decodeTextureImageData(textureImageData, cfg.textureData)) {
            log(LogPriority::Warn, kTag,
                "%s: textureImageData is not base64 of a gzip stream; using the soft dot",
                path.c_str());
        }
    } else if (cfg.textureFile.empty() && !textureName.empty()) {
        log(LogPriority::Warn, kTag, "%s: texture %s not found beside it; using the soft dot",
            path.c_str(), textureName.c_str());
    }
    out = std::move(cfg);
    return true;
}

} // namespace engine
