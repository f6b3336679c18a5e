// DesktopTestSupport: small fixtures the desktop tests write for themselves: a temporary
// directory, PNG pictures painted by a function, WAV sounds, particle description files, and the
// SDL drivers that need no display or sound card. Needs SDL2 and SDL2_image.
#pragma once

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace desktoptest {

// The drivers CTest sets, for runs of the test program by hand.
// A window event as SDL would deliver it.
inline SDL_Event windowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

inline void useHeadlessDrivers() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

inline std::string makeTempDir(const char* tag) {
    std::string pattern = std::string("/tmp/planecare-") + tag + "-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string("/tmp");
}

// Writes a w x h PNG; argb(x, y) gives each pixel as 0xAARRGGBB, y = 0 the top row.
inline bool writePng(const std::string& path, int w, int h,
                     const std::function<std::uint32_t(int x, int y)>& argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            row[x] = argb(x, y);
        }
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

inline bool writeSolidPng(const std::string& path, int w, int h, std::uint32_t argb) {
    return writePng(path, w, h, [argb](int, int) { return argb; });
}

inline void writeLE(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

// A mono 16-bit 22050 Hz sine of `seconds`.
inline bool writeWav(const std::string& path, double seconds) {
    constexpr std::uint32_t kRate = 22050;
    const auto samples = static_cast<std::uint32_t>(seconds * kRate);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    writeLE(out, 36 + samples * 2, 4);
    out.write("WAVEfmt ", 8);
    writeLE(out, 16, 4);
    writeLE(out, 1, 2); // PCM
    writeLE(out, 1, 2); // mono
    writeLE(out, kRate, 4);
    writeLE(out, kRate * 2, 4);
    writeLE(out, 2, 2);
    writeLE(out, 16, 2);
    out.write("data", 4);
    writeLE(out, samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double v = std::sin(2.0 * 3.14159265358979 * 440.0 * i / kRate) * 8000.0;
        writeLE(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) & 0xffff, 2);
    }
    return static_cast<bool>(out);
}

inline bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// A particle description with the given extra <key>/<value> lines inside the top-level dict.
inline bool writePlist(const std::string& path, const std::string& entries) {
    return writeText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<plist version=\"1.0\"><dict>\n" +
                               entries + "</dict></plist>\n");
}

inline int countLogLines(const std::string& needle) {
    int n = 0;
    for (const std::string& line : engine::logHistory()) {
        n += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

} // namespace desktoptest
