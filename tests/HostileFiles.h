// HostileFiles: small files that unpack to huge ones, made in milliseconds: a deflate stream of
// one independent block repeated (a zip bomb), a PNG of any size whose image data is such a
// stream, and base64 for embedding either in a particle description. Needs zlib.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostile {

enum class Wrapper { Gzip, Zlib };

// `head` followed by `zeros` zero bytes, compressed; the trailer is right for the whole.
inline std::string deflatedZeros(const std::string& head, std::size_t zeros, Wrapper wrapper) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::string block(kBlock, '\0');
    const std::size_t blocks = zeros / kBlock;
    const std::string first = head + std::string(zeros % kBlock, '\0');
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, wrapper == Wrapper::Gzip ? 16 + MAX_WBITS : MAX_WBITS, 9,
                 Z_DEFAULT_STRATEGY);
    const auto deflateSome = [&zs](const std::string& in, int flush) {
        std::string produced;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs.avail_in = static_cast<uInt>(in.size());
        char buf[65536];
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            deflate(&zs, flush);
            produced.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0);
        return produced;
    };
    // A full flush makes every following block independent of what came before, so the bytes
    // of one block of zeros stand for any number of them.
    std::string out = deflateSome(first, Z_FULL_FLUSH);
    const std::string repeated = deflateSome(block, Z_FULL_FLUSH);
    std::string tail = deflateSome("", Z_FINISH);
    deflateEnd(&zs);
    for (std::size_t i = 0; i < blocks; ++i) {
        out += repeated;
    }
    const auto* firstBytes = reinterpret_cast<const Bytef*>(first.data());
    const auto* blockBytes = reinterpret_cast<const Bytef*>(block.data());
    const auto firstSize = static_cast<uInt>(first.size());
    if (wrapper == Wrapper::Gzip) {
        uLong crc = crc32(crc32(0, nullptr, 0), firstBytes, firstSize);
        const uLong blockCrc = crc32(crc32(0, nullptr, 0), blockBytes, kBlock);
        for (std::size_t i = 0; i < blocks; ++i) {
            crc = crc32_combine(crc, blockCrc, kBlock);
        }
        const auto total = static_cast<std::uint32_t>(first.size() + blocks * kBlock);
        tail.resize(tail.size() - 8);
        for (const std::uint32_t v : {static_cast<std::uint32_t>(crc), total}) {
            for (int b = 0; b < 4; ++b) {
                tail.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
            }
        }
    } else {
        uLong sum = adler32(adler32(0, nullptr, 0), firstBytes, firstSize);
        const uLong blockSum = adler32(adler32(0, nullptr, 0), blockBytes, kBlock);
        for (std::size_t i = 0; i < blocks; ++i) {
            sum = adler32_combine(sum, blockSum, kBlock);
        }
        tail.resize(tail.size() - 4);
        for (int b = 3; b >= 0; --b) {
            tail.push_back(static_cast<char>((sum >> (8 * b)) & 0xff));
        }
    }
    return out + tail;
}

inline void put32(std::string& out, std::uint32_t v) {
    for (int b = 3; b >= 0; --b) {
        out.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
    }
}

inline void pngChunk(std::string& out, const char* type, const std::string& body) {
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    put32(out, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                                reinterpret_cast<const Bytef*>(typed.data()),
                                                static_cast<uInt>(typed.size()))));
}

// The signature and IHDR of a w x h 8-bit RGBA PNG.
inline std::string pngHeader(std::uint32_t w, std::uint32_t h) {
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    pngChunk(out, "IHDR", ihdr);
    return out;
}

// A complete, valid, transparent w x h PNG of any size; `imageData` false leaves the image data
// out (a header that claims the size and nothing behind it).
inline std::string transparentPng(std::uint32_t w, std::uint32_t h, bool imageData = true) {
    std::string out = pngHeader(w, h);
    if (imageData) {
        const std::size_t rows = static_cast<std::size_t>(h) * (1 + 4 * std::size_t{w});
        pngChunk(out, "IDAT", deflatedZeros("", rows, Wrapper::Zlib));
    } else {
        pngChunk(out, "IDAT", "not image data");
    }
    pngChunk(out, "IEND", "");
    return out;
}

inline std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            v |= static_cast<std::uint8_t>(bytes[i + 2]);
        }
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

} // namespace hostile
