// ParticleConfigLoader: plist keys -> ParticleConfig, and the embedded picture's base64 + inflate.
// It knows the key names of the common particle editors' format; it does not check that the
// values make a pretty effect. Needs pugixml, zlib, Assets (to find the file and read picture
// headers), RegularFile and the log.
#include "engine/particles/ParticleConfigLoader.h"

#include "engine/base/Assets.h"
#include "engine/base/RegularFile.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>

namespace engine {
namespace {

// Reads an emitter description from a property list into a ParticleConfig and finds its picture.
// loadParticleConfig parses the XML, walks the key and value pairs and stores numbers through a
// table of setters, working on a copy so that a failed load leaves the caller's config as it was.
// The picture is the named file if that exists, else embedded text that is decoded from base64 and
// inflated under a limit taken from the PNG header. Problems are logged once per file and topic,
// tracked in a mutex-guarded set that forgetParticleFileReports empties.
constexpr const char* kTag = "particles";

using Setter = void (*)(ParticleConfig&, float);

// Lambdas without captures convert to plain function pointers, so the table of these can be built
// at compile time.
struct NumericKey {
    const char* name;
    Setter set;
};

// Whole numbers of the file (counts, types, blend factors), clamped into int's range.
int toInt(float v) {
    // The clamp has to come before lround, which returns long: that has 32 bits on some platforms,
    // and a value outside its range gives no defined result. Floats just below 2^31 are 128 apart,
    // so the limit is 2^31 - 128; INT_MAX itself would round up to 2^31. Thus 3e9 becomes
    // 2147483520, and 2.5 becomes 3, as lround rounds halves away from zero.
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    return static_cast<int>(std::lround(std::clamp(v, -kLimit, kLimit)));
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

// Matches the whole name, case included, and returns null for an unknown key. The pointer leads
// into the static table, so it stays valid for the whole run.
const NumericKey* findNumericKey(std::string_view name) {
    for (const NumericKey& k : kNumericKeys) {
        if (name == k.name) {
            return &k;
        }
    }
    return nullptr;
}

// Accepts one number with optional white space around it and leaves out untouched on failure, so "
// 12.5 " gives 12.5 while "12px" and blank text are refused.
bool parseNumber(const char* text, float& out) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') {
        ++text;
    }
    // Blank text has to be refused here: strtod would convert nothing and stop at the terminator,
    // which the test at the end would take for a complete number.
    if (*text == '\0') {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') {
        ++end;
    }
    // Text that does not start with a number leaves end on its first character and fails here, as
    // does trailing text. strtod also reads "inf" and "nan", hence the finite test.
    if (*end != '\0' || !std::isfinite(v)) {
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// <real>, <integer>, a numeric <string>, <true/> or <false/>.
bool numericValue(const pugi::xml_node& value, float& out) {
    // Booleans carry their value in the element name and have no text, so they are settled before
    // any parsing.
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
    // Containers and other plist types end here; the caller logs them and keeps the value it had.
    return false;
}

// Takes both the standard alphabet and the URL variant with - and _ for the last two digits.
// Padding and white space give -1 too, so decodeBase64 has to deal with them before calling this.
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

// Returns false for a foreign character, for data after padding and for text that yields no bytes.
// After a failure out may hold the part decoded so far, which decodeTextureImageData clears.
bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int count = 0;
    bool padding = false;
    for (const char c : text) {
        const auto ch = static_cast<unsigned char>(c);
        // Property lists usually wrap and indent long data, so white space may stand anywhere.
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            continue;
        }
        // Padding is optional and its amount is not checked; it only forbids further digits.
        if (ch == '=') {
            padding = true;
            continue;
        }
        const int digit = base64Digit(ch);
        if (digit < 0 || padding) {
            return false;
        }
        // Digits add 6 bits each and a byte leaves as soon as 8 are waiting. For "TWFu", T is 19
        // and W is 22, so bits is 1238 with count 12; count drops to 4, and 1238 >> 4 is 77, the
        // letter M. Old bits shifted out at the top do no harm, because the type is unsigned and
        // only the low byte is kept.
        bits = (bits << 6) | static_cast<unsigned>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFFu));
        }
    }
    // Fewer than 8 bits left over at the end are padding bits and are dropped.
    return !out.empty();
}

// Room for what a PNG holds besides its image data: chunk headers, palette, text, metadata.
constexpr std::size_t kPngOverheadBytes = std::size_t{1} << 20;

// The most a PNG of this header can hold: its image data stored uncompressed, with room for
// deflate's block headers and the other chunks.
std::size_t maxPngFileBytes(const PngHeader& header) {
    const std::size_t data = pngImageDataBytes(header);
    // Stored deflate blocks need 5 bytes for up to 65535 bytes of data, so a 64th is ample. For
    // 6,400,000 data bytes the sum is 6,400,000 + 100,000 + 1,048,576 = 7,548,576, unless the
    // general cap for picture files is lower.
    return std::min(kMaxPictureFileBytes, data + data / 64 + kPngOverheadBytes);
}

// Inflates a gzip or zlib stream holding a PNG: the header first, then no more than a PNG of that
// size can need, so a small stream that would inflate without end is stopped early.
bool inflatePicture(const std::string& in, std::string& out, std::string& why) {
    z_stream zs;
    // Zeroed allocator fields make zlib use its default allocator, and inflateInit2 reads them, so
    // this has to come first.
    std::memset(&zs, 0, sizeof zs);
    // 32 + MAX_WBITS: gzip (what the editors write) or a bare zlib stream, detected from the
    // header.
    if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK) {
        why = "cannot start inflating";
        return false;
    }
    // zlib declares its input pointer without const in its default build, but inflate does not
    // write through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    std::size_t limit = 0; // known once the header is
    char chunk[16384];
    int rc = Z_OK;
    why.clear();
    // An empty why means no problem so far. The exits below leave only the loop, so inflateEnd
    // runs on each path once the stream has been set up.
    while (rc == Z_OK && why.empty()) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            break;
        }
        // The part of the chunk this round filled; it can be less than the whole chunk, or zero.
        const std::size_t n = sizeof chunk - zs.avail_out;
        // Tested before appending, so out does not grow past the limit once the limit is known.
        if (limit > 0 && out.size() + n > limit) {
            why = "inflates to more than a picture of its size holds";
            break;
        }
        if (out.size() + n > out.capacity()) {
            // Grow towards the limit, never far past it.
            const std::size_t cap = limit > 0 ? limit : kPngHeaderBytes + sizeof chunk;
            // Doubles the capacity but stops at the limit, and reserves at least what this append
            // needs. From a capacity of 16384 the next request is 32768, or the limit if that is
            // smaller and still has room for the data.
            out.reserve(std::max(out.size() + n, std::min(cap, 2 * out.capacity())));
        }
        out.append(chunk, n);
        // The header is read once, as soon as enough bytes are there. A stream that ends sooner is
        // tried as well, so that a short one is reported as no PNG.
        if (limit == 0 && (out.size() >= kPngHeaderBytes || rc == Z_STREAM_END)) {
            const char* bad = "";
            const std::optional<PngHeader> header = readPngHeader(out, bad);
            if (!header) {
                why = std::string("holds no usable PNG (") + bad + ")";
                break;
            }
            limit = maxPngFileBytes(*header);
            // The bytes collected before the header was known have not been measured against the
            // limit yet.
            if (out.size() > limit) {
                why = "inflates to more than a picture of its size holds";
                break;
            }
        }
        // Room left in the chunk means inflate had no more output waiting, so with the input used
        // up and no end marker nothing further can come. A full chunk proves nothing, as more
        // output may be pending, and the loop goes round again.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // truncated stream
        }
    }
    inflateEnd(&zs);
    // A limit or header message set above takes precedence; this one covers damaged and truncated
    // data.
    if (why.empty() && rc != Z_STREAM_END) {
        why = "is not a gzip stream";
    }
    return why.empty();
}

struct Reports {
    std::mutex mutex;
    std::set<std::string> done;
};

// The first call creates the object, and the language makes that initialisation thread-safe.
Reports& reports() {
    static Reports* r = new Reports(); // never destroyed: emitters may log at exit
    return *r;
}

} // namespace

void logParticleFileOnce(const std::string& file, const char* topic, const char* format, ...) {
    {
        Reports& r = reports();
        std::lock_guard<std::mutex> lock(r.mutex);
        // insert tells whether the pair is new, so test and mark are one step under the lock and
        // two threads cannot both log it. The newline keeps file and topic apart in the joined
        // key.
        if (!r.done.insert(file + '\n' + topic).second) {
            return;
        }
    }
    // The lock is already released here, so formatting and logging do not hold up other threads.
    // Messages longer than 1023 characters are cut.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" because a path or value in it may contain percent signs.
    log(LogPriority::Warn, kTag, "%s", text);
}

// After this a problem that still exists is logged again at the next load.
void forgetParticleFileReports() {
    Reports& r = reports();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.done.clear();
}

// On failure out is empty and why holds a phrase that completes a sentence starting with the key's
// name, as the caller's log message does.
bool decodeTextureImageData(std::string_view base64, std::string& out, std::string& why) {
    std::string packed;
    if (!decodeBase64(base64, packed)) {
        out.clear();
        why = "is not base64";
        return false;
    }
    if (!inflatePicture(packed, out, why)) {
        out.clear();
        return false;
    }
    return true;
}

bool loadParticleConfig(const std::string& file, ParticleConfig& out) {
    const std::string path = Assets::fullPath(file);
    // An empty name is passed on as an empty path instead of whatever fullPath makes of it.
    RegularFile in(file.empty() ? std::string() : path);
    std::string text;
    if (!in.readAll(kMaxDescriptionBytes, text)) {
        const bool missing = in.status() == RegularFile::Status::Missing;
        // Unreadable, malformed and wrongly structured files share the topic "file", so only the
        // first of these is logged for a path.
        logParticleFileOnce(path, "file", "%s: description file %s%s; the emitter stays empty",
                            path.c_str(), missing ? "" : "is ", in.problem().c_str());
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        logParticleFileOnce(
            path, "file", "%s: not valid XML (%s at byte %lld); the emitter stays empty",
            path.c_str(), parsed.description(), static_cast<long long>(parsed.offset));
        return false;
    }
    const pugi::xml_node dict = doc.child("plist").child("dict");
    if (!dict) {
        logParticleFileOnce(path, "file",
                            "%s: not a plist with a top-level <dict>; the emitter stays empty",
                            path.c_str());
        return false;
    }

    // Starting from the caller's values makes them the defaults for keys that are absent or
    // unusable.
    ParticleConfig cfg = out;
    std::string textureName;
    std::string textureImageData;
    // A plist dictionary is a flat run of siblings in which each key is followed by its value. If
    // a key occurs twice, the later usable value wins.
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        pugi::xml_node value = key.next_sibling();
        // Comments and text between a key and its value are nodes too and have to be stepped over.
        while (value && value.type() != pugi::node_element) {
            value = value.next_sibling();
        }
        // When another key follows directly, it is not consumed as a value; the outer loop visits
        // it next.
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
            // The key's name serves as the topic, so each bad key of a file gets its own line. The
            // value shown is cut to 40 characters.
            logParticleFileOnce(path, k->name,
                                "%s: key %s has no usable number ('%.40s'); keeping the default",
                                path.c_str(), k->name, value.child_value());
            continue;
        }
        k->set(cfg, v);
    }

    // The copy may carry a picture from the config passed in, which must not outlive a load that
    // finds none.
    cfg.textureFile.clear();
    cfg.textureData.clear();
    if (!textureName.empty()) {
        const std::filesystem::path name(textureName);
        // A relative name is taken from the description file's folder, not from the working
        // directory.
        const std::filesystem::path beside =
            name.is_absolute() ? name : std::filesystem::path(path).parent_path() / name;
        std::error_code ec;
        // The overload with an error code reports a failed lookup as false instead of throwing.
        if (std::filesystem::is_regular_file(beside, ec)) {
            cfg.textureFile = beside.string();
        }
    }
    // Embedded data is decoded only when no file was found, and a missing file is not logged if
    // there is such data to try. A picture that fails does not fail the load: both picture fields
    // stay empty and the numbers are still delivered.
    if (cfg.textureFile.empty() && !textureImageData.empty()) {
        std::string why;
        if (!decodeTextureImageData(textureImageData, cfg.textureData, why)) {
            logParticleFileOnce(path, "textureImageData",
                                "%s: textureImageData %s; using the soft dot", path.c_str(),
                                why.c_str());
        }
    } else if (cfg.textureFile.empty() && !textureName.empty()) {
        logParticleFileOnce(path, "textureFileName",
                            "%s: texture %.200s not found beside it; using the soft dot",
                            path.c_str(), textureName.c_str());
    }
    // The only write to the caller's config, made after every step that can return false.
    out = std::move(cfg);
    return true;
}

} // namespace engine
