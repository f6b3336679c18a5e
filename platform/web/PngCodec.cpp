// PngCodec (see PngCodec.h): chunk reading, zlib inflation, the five row filters, sample
// unpacking and the Adam7 passes; the encoder writes IHDR, one IDAT and IEND. Needs zlib.
#include "platform/web/PngCodec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace engine {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// PNG stores its numbers highest byte first, so they are put together byte by byte, whatever the
// machine's own order or the alignment of p. The bytes are widened before the shift: as an int, a
// top byte of 0x80 or more would reach the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

struct Header {
    std::uint32_t width = 0, height = 0;
    // Colour is the PNG colour type: 0 grey, 2 RGB, 3 palette index, 4 grey with alpha, 6 RGBA. An
    // unknown type falls into the default of channels(), so valid() has to pass before the sizes
    // below mean anything.
    int depth = 0, colour = 0, interlace = 0;
    int channels() const {
        switch (colour) {
        case 0:
        case 3:
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        default:
            return 4;
        }
    }
    bool valid() const {
        // Besides following the format, this keeps depth to the values sample() and to8() can
        // handle; a depth of 0 would make to8() divide by zero.
        const bool depthOk =
            (colour == 0 &&
             (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
            (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
            ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
        return depthOk && (interlace == 0 || interlace == 1);
    }
    // Bytes of one row of `w` pixels, without the filter byte.
    std::size_t rowBytes(std::uint32_t w) const {
        // Rounded up, as a row starts on a whole byte: 10 grey pixels of depth 1 are 10 bits, and
        // (10 + 7) / 8 gives 2 bytes.
        return (static_cast<std::size_t>(w) * static_cast<std::size_t>(channels() * depth) + 7) / 8;
    }
    // How far back the filters look for the byte to the left: 3 for 8-bit RGB, 8 for 16-bit RGBA,
    // and 1 when several pixels share a byte.
    std::size_t pixelBytes() const {
        return static_cast<std::size_t>((channels() * depth + 7) / 8);
    }
};

// Picks the neighbour (a left, b above, c above left) nearest to a + b - c. For 10, 20, 12 the
// estimate is 18, the distances 8, 2 and 6, so b is taken. Ties go to a, then b; the file was
// filtered with that order, so changing the comparisons would spoil pixels.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the filters of `rows` rows of `rowBytes` each (each preceded by its filter byte), in
// place; false on an unknown filter.
bool unfilter(std::uint8_t* data, std::uint32_t rows, std::size_t rowBytes, std::size_t bpp) {
    // Stays null for the first row, where the bytes above count as 0. As decodePng() calls this
    // once a pass, no Adam7 pass looks back into the one before it.
    const std::uint8_t* prior = nullptr;
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* line = data + static_cast<std::size_t>(y) * (rowBytes + 1);
        const std::uint8_t filter = line[0];
        std::uint8_t* cur = line + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // These neighbours are bytes already restored, not filtered ones, which is why the
            // rows go top to bottom and the bytes left to right.
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = prior != nullptr ? prior[i] : 0;
            const int c = prior != nullptr && i >= bpp ? prior[i - bpp] : 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                cur[i] = static_cast<std::uint8_t>(cur[i] + a);
                break;
            case 2:
                cur[i] = static_cast<std::uint8_t>(cur[i] + b);
                break;
            case 3:
                // The sum is an int and may reach 510 before it is halved; only the final addition
                // wraps to a byte.
                cur[i] = static_cast<std::uint8_t>(cur[i] + ((a + b) >> 1));
                break;
            case 4:
                cur[i] = static_cast<std::uint8_t>(cur[i] + paeth(a, b, c));
                break;
            default:
                return false;
            }
        }
        prior = cur;
    }
    return true;
}

struct Palette {
    // Four bytes an entry. PLTE sets the alpha of its entries to 255 and tRNS then lowers it, so
    // tRNS takes effect only when it comes after PLTE.
    std::array<std::uint8_t, 256 * 4> rgba{};
    int size = 0;
};

struct Transparent {
    bool set = false;
    // The one colour drawn fully transparent, kept at the file's own depth. It is compared before
    // to8(): at 16 bits 0x1234 and 0x1235 both shrink to 0x12, yet only one of them may match.
    std::uint16_t grey = 0, r = 0, g = 0, b = 0;
};

// Sample k of a row at the header's depth (for depths below 8, unscaled).
std::uint16_t sample(const std::uint8_t* row, std::size_t k, int depth) {
    switch (depth) {
    case 16:
        return static_cast<std::uint16_t>((row[2 * k] << 8) | row[2 * k + 1]);
    case 8:
        return row[k];
    default: {
        const std::size_t bit = k * static_cast<std::size_t>(depth);
        // The leftmost pixel sits in the highest bits. At depth 2, sample 5 starts at bit 10,
        // which is bit 2 of byte 1; the shift is 8 - 2 - 2 = 4 and the mask 3.
        const int shift = 8 - depth - static_cast<int>(bit % 8);
        return static_cast<std::uint16_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
    }
    }
}

std::uint8_t to8(std::uint16_t v, int depth) {
    switch (depth) {
    case 16:
        return static_cast<std::uint8_t>(v >> 8);
    case 8:
        return static_cast<std::uint8_t>(v);
    default:
        // Stretches the range so that the highest value becomes 255: at depth 2 the values 0 to 3
        // give 0, 85, 170 and 255.
        return static_cast<std::uint8_t>(v * 255 / ((1 << depth) - 1));
    }
}

// Writes the unfiltered row `row` (w pixels) to the image at (x0 + i * dx, y).
void expandRow(const Header& h, const Palette& pal, const Transparent& trns,
               const std::uint8_t* row, std::uint32_t w, RgbaImage& out, std::uint32_t y,
               std::uint32_t x0, std::uint32_t dx) {
    const int ch = h.channels();
    for (std::uint32_t i = 0; i < w; ++i) {
        // With dx above 1 the pixels between are left for other passes: from x0 = 4 with dx = 8,
        // pixel 1 of the row lands in column 12.
        std::uint8_t* px =
            out.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                 x0 + static_cast<std::size_t>(i) * dx) *
                                    4;
        // Counted in samples, not bytes; sample() turns it into a byte or bit position for the
        // depth.
        const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(ch);
        switch (h.colour) {
        case 0: {
            const std::uint16_t g = sample(row, k, h.depth);
            px[0] = px[1] = px[2] = to8(g, h.depth);
            px[3] = trns.set && g == trns.grey ? 0 : 255;
            break;
        }
        case 2: {
            const std::uint16_t r = sample(row, k, h.depth), g = sample(row, k + 1, h.depth),
                                b = sample(row, k + 2, h.depth);
            px[0] = to8(r, h.depth);
            px[1] = to8(g, h.depth);
            px[2] = to8(b, h.depth);
            px[3] = trns.set && r == trns.r && g == trns.g && b == trns.b ? 0 : 255;
            break;
        }
        case 3: {
            // Used as it is, without to8(), since it names an entry and is not a brightness.
            const std::uint16_t index = sample(row, k, h.depth);
            if (index < pal.size) {
                std::memcpy(px, &pal.rgba[static_cast<std::size_t>(index) * 4], 4);
            } else {
                // A short palette may have fewer entries than the depth can name; such an index
                // gives opaque black and the picture still decodes.
                px[0] = px[1] = px[2] = 0;
                px[3] = 255;
            }
            break;
        }
        case 4:
            px[0] = px[1] = px[2] = to8(sample(row, k, h.depth), h.depth);
            px[3] = to8(sample(row, k + 1, h.depth), h.depth);
            break;
        default:
            for (int c = 0; c < 4; ++c) {
                px[c] = to8(sample(row, k + static_cast<std::size_t>(c), h.depth), h.depth);
            }
            break;
        }
    }
}

// `out` must come in at the exact size expected, as its size is both the room given to zlib and
// the measure of success: a stream that ends early fails.
bool inflateAll(const std::string& compressed, std::vector<std::uint8_t>& out) {
    // Zeroed because inflateInit() reads the allocator fields, where null asks for zlib's own.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    // A full buffer is what counts. With no room left zlib may stop before it has seen the end of
    // the stream, so Z_OK and Z_BUF_ERROR pass as well.
    const bool whole = z.avail_out == 0 && (rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR);
    inflateEnd(&z);
    return whole;
}

void putBe32(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v >> 24);
    s += static_cast<char>(v >> 16);
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}

void chunk(std::string& out, const char* type, const std::string& body) {
    putBe32(out, static_cast<std::uint32_t>(body.size()));
    // Taken after the length is written, because the checksum covers the type and the body but not
    // the length.
    const std::size_t start = out.size();
    out.append(type, 4);
    out += body;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start),
                            static_cast<uInt>(out.size() - start));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

// Collects the chunks first, then inflates, unfilters and expands pass by pass. On false `why`
// holds the reason; `out` is untouched until the data has been inflated, but an unknown row filter
// can leave it partly filled.
bool decodePng(const std::uint8_t* data, std::size_t size, RgbaImage& out, std::string& why) {
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        why = "not a PNG file";
        return false;
    }
    Header h;
    Palette pal;
    Transparent trns;
    // The compressed stream may be cut between IDAT chunks at any byte, so their bodies are joined
    // before inflation.
    std::string idat;
    bool sawHeader = false, sawEnd = false;
    std::size_t at = 8;
    // 12 bytes are the length, type and checksum around a body. A shorter tail is ignored, and a
    // file that stops without IEND is still decoded if its data is complete.
    while (at + 12 <= size && !sawEnd) {
        const std::uint32_t length = be32(data + at);
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = data + at + 8;
        // Compared with what is left, which the loop condition keeps from going below zero; adding
        // a huge length to `at` could wrap.
        if (length > size - at - 12) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        // As libpng: a damaged critical chunk (upper-case first letter) fails the picture, a
        // damaged ancillary one is skipped.
        const uLong crc = crc32(0L, type, static_cast<uInt>(length + 4));
        if (crc != be32(body + length)) {
            // 0x20 is the ASCII case bit: 'I' (0x49) lacks it, 't' (0x74) has it, so a damaged
            // tRNS costs only the transparency.
            if ((type[0] & 0x20) == 0) {
                why = "a damaged chunk";
                return false;
            }
            at += 12 + static_cast<std::size_t>(length);
            continue;
        }
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            h.width = be32(body);
            h.height = be32(body + 4);
            h.depth = body[8];
            h.colour = body[9];
            h.interlace = body[12];
            sawHeader = true;
            if (!h.valid() || body[10] != 0 || body[11] != 0) {
                why = "an unknown PNG format";
                return false;
            }
            // Checked before any buffer is sized from these numbers.
            if (h.width == 0 || h.height == 0 || h.width > kMaxPngSide || h.height > kMaxPngSide) {
                why = "a picture size out of range";
                return false;
            }
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            pal.size = static_cast<int>(std::min<std::uint32_t>(length / 3, 256));
            for (int i = 0; i < pal.size; ++i) {
                const auto k = static_cast<std::size_t>(i);
                pal.rgba[k * 4] = body[k * 3];
                pal.rgba[k * 4 + 1] = body[k * 3 + 1];
                pal.rgba[k * 4 + 2] = body[k * 3 + 2];
                pal.rgba[k * 4 + 3] = 255;
            }
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            if (h.colour == 3) {
                // The list may be shorter than the palette; the entries it does not reach stay
                // opaque.
                for (std::uint32_t i = 0; i < length && i < 256; ++i) {
                    pal.rgba[static_cast<std::size_t>(i) * 4 + 3] = body[i];
                }
            } else if (h.colour == 0 && length >= 2) {
                trns = {true, static_cast<std::uint16_t>((body[0] << 8) | body[1]), 0, 0, 0};
            } else if (h.colour == 2 && length >= 6) {
                trns = {true, 0, static_cast<std::uint16_t>((body[0] << 8) | body[1]),
                        static_cast<std::uint16_t>((body[2] << 8) | body[3]),
                        static_cast<std::uint16_t>((body[4] << 8) | body[5])};
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idat.append(reinterpret_cast<const char*>(body), length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    if (!sawHeader || idat.empty()) {
        why = "no picture data";
        return false;
    }
    if (h.colour == 3 && pal.size == 0) {
        why = "a palette picture without a palette";
        return false;
    }

    // The passes: the whole picture, or Adam7's seven.
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
    // In file order. Together the passes cover each pixel once: the first takes one pixel of every
    // 8 by 8 block, the last all the odd rows.
    static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass* passes = h.interlace ? kAdam7 : kWhole;
    const int passCount = h.interlace ? 7 : 1;
    std::size_t total = 0;
    for (int p = 0; p < passCount; ++p) {
        const Pass& s = passes[p];
        // Rounded up, so a last partial step counts: width 10 in the second pass gives (10 - 4 +
        // 7) / 8 = 1, column 4 alone. A picture too narrow to reach x0 gives 0.
        const std::uint32_t w = h.width > s.x0 ? (h.width - s.x0 + s.dx - 1) / s.dx : 0;
        const std::uint32_t rows = h.height > s.y0 ? (h.height - s.y0 + s.dy - 1) / s.dy : 0;
        if (w > 0 && rows > 0) {
            // One filter byte a row is added. A pass without pixels has no bytes in the stream at
            // all, not even filter bytes, so the loop below must skip the same passes.
            total += (h.rowBytes(w) + 1) * rows;
        }
    }
    std::vector<std::uint8_t> raw(total);
    if (!inflateAll(idat, raw)) {
        why = "damaged picture data";
        return false;
    }
    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    out.pixels.assign(static_cast<std::size_t>(h.width) * h.height * 4, 0);
    std::size_t offset = 0;
    for (int p = 0; p < passCount; ++p) {
        const Pass& s = passes[p];
        const std::uint32_t w = h.width > s.x0 ? (h.width - s.x0 + s.dx - 1) / s.dx : 0;
        const std::uint32_t rows = h.height > s.y0 ? (h.height - s.y0 + s.dy - 1) / s.dy : 0;
        if (w == 0 || rows == 0) {
            continue;
        }
        const std::size_t rowBytes = h.rowBytes(w);
        // Has to come before expandRow(), which reads the restored bytes from the same place.
        if (!unfilter(raw.data() + offset, rows, rowBytes, h.pixelBytes())) {
            why = "an unknown row filter";
            return false;
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            // The last + 1 steps over the filter byte. Row r of a pass goes to y0 + r * dy: in the
            // fifth pass, row 1 lands on picture row 6.
            expandRow(h, pal, trns, raw.data() + offset + r * (rowBytes + 1) + 1, w, out,
                      s.y0 + r * s.dy, s.x0, s.dx);
        }
        offset += (rowBytes + 1) * rows;
    }
    return true;
}

// `image` must hold width * height * 4 bytes, as the rows are copied without a check of the size.
std::string encodePng(const RgbaImage& image) {
    std::string out(reinterpret_cast<const char*>(kSignature), 8);
    std::string ihdr;
    putBe32(ihdr, static_cast<std::uint32_t>(image.width));
    putBe32(ihdr, static_cast<std::uint32_t>(image.height));
    ihdr += '\x08'; // depth
    ihdr += '\x06'; // RGBA
    // Compression method, filter method and interlace, all 0, which bring the body to its 13
    // bytes.
    ihdr.append(3, '\0');
    chunk(out, "IHDR", ihdr);
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    std::string raw;
    raw.reserve((row + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        // Filter 0: the row follows unchanged.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(image.pixels.data()) +
                       static_cast<std::size_t>(y) * row,
                   row);
    }
    // Room for the worst case. compress2() takes this as the space available and puts the real
    // length back into it, which the resize below relies on.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    // Level 1 is zlib's fastest, at the price of a larger file.
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 1);
    packed.resize(packedSize);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

} // namespace engine
