// Shared fixture for the engine tests: a clean director per test, a private asset folder with
// picture files written on demand (valid PNGs of any size), and frame stepping helpers.
// Drives Director::mainLoopStep directly; needs no platform.
#pragma once

#include "engine/base/Assets.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace enginetest {

inline constexpr float kFrame = 1.0f / 60.0f;

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    }
    return ~crc;
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void chunk(std::vector<std::uint8_t>& out, const char* type,
                  const std::vector<std::uint8_t>& body) {
    put32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, crc32(typed.data(), typed.size()));
}

// A complete transparent RGBA PNG (stored deflate blocks), so any decoder accepts it.
inline std::vector<std::uint8_t> pngBytes(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    const std::vector<std::uint8_t> raw(static_cast<std::size_t>(h) * (1 + 4 * w), 0);
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        const std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(len));
        z.push_back(static_cast<std::uint8_t>(len >> 8));
        z.push_back(static_cast<std::uint8_t>(~len));
        z.push_back(static_cast<std::uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

inline std::string fixtureDir() {
    // Never freed, so that the clean-up at exit can still read it.
    static const std::string* dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("planecare-engine-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fixtureDir(), ec);
        });
        return new std::string(d.string());
    }();
    return *dir;
}

// Writes name (relative to the fixture folder) as a w x h picture.
inline void writePng(const std::string& name, std::uint32_t w, std::uint32_t h) {
    const std::vector<std::uint8_t> bytes = pngBytes(w, h);
    std::ofstream(fixtureDir() + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline void writeFile(const std::string& name, const std::string& content) {
    std::ofstream(fixtureDir() + "/" + name, std::ios::binary) << content;
}

// A renderer that draws nothing: it counts the lists it is given (and notes "draw" in `log`) and
// the sizes of the textures it is asked for, and keeps no pixels.
struct CountingRenderer : engine::Renderer {
    std::vector<std::string>* log = nullptr;
    int frames = 0;
    engine::Size output{1024, 768};
    bool preScaled = false;
    std::vector<std::pair<int, int>> made;
    engine::Size outputSize() override { return output; }
    engine::DrawOptions drawOptions() const override { return {.preScaledPictures = preScaled}; }
    void submit(const engine::DrawList&) override {
        ++frames;
        if (log != nullptr) {
            log->push_back("draw");
        }
    }
    bool createTexture(int, int w, int h) override {
        made.emplace_back(w, h);
        return true;
    }
    void updateTexture(int, const engine::PixelRect&, const std::uint8_t*) override {}
    void freeTexture(int) override {}
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::instance().reset();
        engine::Director::instance().setView(nullptr);
        engine::Director::instance().setRenderer(nullptr);
        engine::Assets::setRoot(fixtureDir());
    }
    void TearDown() override { engine::Director::instance().reset(); }

    static engine::Director& director() { return engine::Director::instance(); }
    static void step(int frames = 1, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) {
            engine::Director::instance().mainLoopStep(dt, false);
        }
    }
    // Runs a fresh scene and returns it.
    static engine::Scene* runScene() {
        auto scene = engine::Scene::create();
        engine::Scene* raw = scene.get();
        engine::Director::instance().runWithScene(std::move(scene));
        return raw;
    }
};

} // namespace enginetest
