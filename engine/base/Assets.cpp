// Assets: the asset root (default: "assets" beside the running program), full paths, and picture
// sizes read from the PNG signature and IHDR chunk. Sizes (and failures) are cached per name, so
// a file that cannot be read is logged once. Does not decode pictures.
#include "engine/base/Assets.h"

#include "engine/base/Log.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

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

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Reads the IHDR size; returns an explanation on failure.
std::optional<Size> readPngSize(const std::string& path, const char*& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "missing or unreadable file";
        return std::nullopt;
    }
    std::array<unsigned char, 24> h{};
    in.read(reinterpret_cast<char*>(h.data()), h.size());
    if (in.gcount() != static_cast<std::streamsize>(h.size())) {
        why = "file too short for a PNG header";
        return std::nullopt;
    }
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (int i = 0; i < 8; ++i) {
        if (h[static_cast<std::size_t>(i)] != kSignature[i]) {
            why = "not a PNG file";
            return std::nullopt;
        }
    }
    if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') {
        why = "PNG without IHDR header";
        return std::nullopt;
    }
    const std::uint32_t w = bigEndian32(&h[16]);
    const std::uint32_t hgt = bigEndian32(&h[20]);
    if (w == 0 || hgt == 0 || w > 0x7fffffffu || hgt > 0x7fffffffu) {
        why = "PNG with an invalid size";
        return std::nullopt;
    }
    return Size(static_cast<float>(w), static_cast<float>(hgt));
}

} // namespace

void Assets::setRoot(const std::string& dir) {
    AssetState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.root = dir;
    s.rootSet = true;
    // The same names now mean other files.
    s.sizes.clear();
}

const std::string& Assets::root() {
    AssetState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.rootSet) {
        s.root = defaultRoot();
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
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.sizes.find(name);
        if (it != s.sizes.end()) {
            return it->second;
        }
    }
    const std::string path = fullPath(name);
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
    s.sizes[name] = size;
    return size;
}

void Assets::clearCache() {
    AssetState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sizes.clear();
}

} // namespace engine
