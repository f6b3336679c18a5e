// Assets: the asset root (default: "assets" beside the running program), full paths, and picture
// sizes read from the PNG signature and IHDR chunk. Sizes (and failures) are cached per full
// path, so a file that cannot be read is logged once. Does not decode pictures.
#include "engine/base/Assets.h"

#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace engine {
namespace {

struct AssetState {
    std::mutex mutex;
    std::string root;
    bool rootSet = false;
    std::map<std::string, std::optional<Size>> sizes;
};

AssetState& state() {
    static AssetState* s = new AssetState();
    return *s;
}

std::string defaultRoot() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return "assets";
    }
    return (exe.parent_path() / "assets").string();
}

// A folder named from the working directory, named from the root instead, so that a full path
// made from it is full: made full again, it names the same file.
std::string absoluteDir(const std::string& dir) {
    if (dir.empty() || dir.front() == '/') {
        return dir;
    }
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(dir, ec);
    if (ec) {
        return dir;
    }
    std::string named = full.lexically_normal().string();
    while (named.size() > 1 && named.back() == '/') {
        named.pop_back();
    }
    return named;
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Reads the IHDR size; returns an explanation on failure.
std::optional<Size> readPngSize(const std::string& path, const char*& why) {
    RegularFile file(path);
    std::string head;
    if (file.status() == RegularFile::Status::NotRegular) {
        why = "not a regular file";
        return std::nullopt;
    }
    if (!file.readPrefix(kPngHeaderBytes, head)) {
        why = "missing or unreadable file";
        return std::nullopt;
    }
    const std::optional<PngHeader> header = readPngHeader(head, why);
    if (!header) {
        return std::nullopt;
    }
    return Size(static_cast<float>(header->width), static_cast<float>(header->height));
}

} // namespace

std::optional<PngHeader> readPngHeader(std::string_view bytes, const char*& why) {
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, h)) {
        why = bytes.size() < 8 ? "file too short for a PNG header" : "not a PNG file";
        return std::nullopt;
    }
    if (bytes.size() < kPngHeaderBytes) {
        why = "file too short for a PNG header";
        return std::nullopt;
    }
    if (bigEndian32(&h[8]) != 13 || h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') {
        why = "PNG without IHDR header";
        return std::nullopt;
    }
    PngHeader png;
    png.width = bigEndian32(&h[16]);
    png.height = bigEndian32(&h[20]);
    png.bitDepth = h[24];
    png.colourType = h[25];
    png.interlaced = h[28] == 1;
    if (png.width == 0 || png.height == 0 || png.width > 0x7fffffffu || png.height > 0x7fffffffu) {
        why = "PNG with an invalid size";
        return std::nullopt;
    }
    if (png.width > kMaxPictureSide || png.height > kMaxPictureSide) {
        why = "larger than 4096 x 4096";
        return std::nullopt;
    }
    return png;
}

std::size_t pngImageDataBytes(const PngHeader& header) {
    // Samples per pixel by colour type (grey, -, RGB, palette, grey+alpha, -, RGBA); unknown
    // types count as the widest, so the answer is never too small.
    static constexpr int kChannels[7] = {1, 4, 3, 1, 2, 4, 4};
    const int channels =
        header.colourType >= 0 && header.colourType < 7 ? kChannels[header.colourType] : 4;
    const std::size_t depth = header.bitDepth > 0 && header.bitDepth <= 16
                                  ? static_cast<std::size_t>(header.bitDepth)
                                  : 16;
    const std::size_t bitsPerPixel = static_cast<std::size_t>(channels) * depth;
    const auto rows = [&](std::size_t w, std::size_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    const std::size_t w = header.width;
    const std::size_t h = header.height;
    if (!header.interlaced) {
        return rows(w, h);
    }
    // Adam7: seven reduced pictures, each of whole scanlines.
    struct Pass {
        std::size_t x0, dx, y0, dy;
    };
    static constexpr Pass kPasses[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                        {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    std::size_t total = 0;
    for (const Pass& p : kPasses) {
        const std::size_t pw = w > p.x0 ? (w - p.x0 + p.dx - 1) / p.dx : 0;
        const std::size_t ph = h > p.y0 ? (h - p.y0 + p.dy - 1) / p.dy : 0;
        total += rows(pw, ph);
    }
    return total;
}

void Assets::setRoot(const std::string& dir) {
    AssetState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = absoluteDir(dir);
    s.rootSet = true;
    // The same names now mean other files.
    s.sizes.clear();
}

const std::string& Assets::root() {
    AssetState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.rootSet) {
        s.root = absoluteDir(defaultRoot());
        s.rootSet = true;
    }
    return s.root;
}

std::string Assets::fullPath(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    const std::string& r = root();
    if (r.empty()) {
        return name;
    }
    return r + "/" + name;
}

bool Assets::exists(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(fullPath(name), ec);
}

std::optional<Size> Assets::pictureSize(const std::string& name) {
    AssetState& s = state();
    const std::string path = fullPath(name);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.sizes.find(path);
        if (it != s.sizes.end()) {
            return it->second;
        }
    }
    const char* why = "";
    std::optional<Size> size = name.empty() ? std::nullopt : readPngSize(path, why);
    if (name.empty()) {
        why = "empty file name";
    }
    if (!size) {
        log(LogPriority::Warn, "Assets", "cannot read picture '%s' (%s): %s", name.c_str(),
            path.c_str(), why);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sizes[path] = size;
    return size;
}

void Assets::clearCache() {
    AssetState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sizes.clear();
}

namespace {
// Main thread only, as the screens that ask.
std::set<std::string>& arrivingPacks() {
    static std::set<std::string> packs;
    return packs;
}
} // namespace

void Assets::setArriving(const std::string& pack, bool arriving) {
    if (arriving) {
        arrivingPacks().insert(pack);
    } else if (arrivingPacks().erase(pack) > 0) {
        clearCache();
    }
}

bool Assets::arriving(const std::string& pack) {
    return arrivingPacks().count(pack) > 0;
}

bool Assets::anyArriving() {
    return !arrivingPacks().empty();
}

} // namespace engine
