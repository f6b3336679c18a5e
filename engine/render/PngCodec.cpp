// PngCodec: libpng with its messages caught (error and warning callbacks; errors leave through
// setjmp, so the functions that call setjmp keep only plain locals and write through pointers).
// Needs libpng.
#include "engine/render/PngCodec.h"

#include "engine/base/Assets.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace engine {
namespace {

// What libpng said, for the caller's log line.
struct Messages {
    // The text from onError, which becomes `why` when decodePng fails.
    std::string error;
    std::string warnings;
};

// libpng must not get control back from an error callback, so the message is stored first and the
// jump then lands in the setjmp of readImage or writeImage, which return false.
void onError(png_structp png, png_const_charp message) {
    auto* m = static_cast<Messages*>(png_get_error_ptr(png));
    m->error = message != nullptr ? message : "libpng error";
    png_longjmp(png, 1);
}

// Unlike onError this returns, and libpng carries on with the picture. Several warnings end up in
// one string, parted by "; ".
void onWarning(png_structp png, png_const_charp message) {
    auto* m = static_cast<Messages*>(png_get_error_ptr(png));
    if (!m->warnings.empty()) {
        m->warnings += "; ";
    }
    m->warnings += message != nullptr ? message : "libpng warning";
}

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    // Never passes `size`, so the subtraction in readBytes cannot wrap.
    std::size_t at;
};

void readBytes(png_structp png, png_bytep into, png_size_t count) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to `at`, which could overflow. With size 100
    // and at 90, a request for 20 exceeds the 10 left; png_error does not return, so nothing is
    // copied.
    if (count > s->size - s->at) {
        png_error(png, "file ends too soon");
    }
    std::memcpy(into, s->data + s->at, count);
    s->at += count;
}

// The transforms that turn any PNG into 8-bit four-channel pixels in `order`.
void toEightBitFourChannels(png_structp png, png_infop info, PixelOrder order) {
    const png_byte type = png_get_color_type(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    if (depth == 16) {
        png_set_strip_16(png);
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    // Grey with or without alpha lacks the colour bit; palette pictures have it and were handled
    // above. Depths below 8 are also scaled to the full range, so a 1-bit 1 becomes 255.
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        png_set_gray_to_rgb(png);
    }
    // A transparency chunk supplies the fourth channel, so the filler is added only when there is
    // neither such a chunk nor an alpha channel.
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    } else if ((type & PNG_COLOR_MASK_ALPHA) == 0) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    if (order == PixelOrder::Bgra) {
        png_set_bgr(png);
    }
    // Both calls come after all transforms are chosen: the update makes png_get_rowbytes report
    // the converted row size, which readImage checks.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// What a shrinking decode works in: one source row, and the block sums of the output row being
// made (premultiplied colour, alpha, source pixels counted).
struct Shrinking {
    // Side of the square block of source pixels behind one output pixel; at least 1, since it is a
    // divisor.
    int by = 1;
    std::vector<png_byte> row;
    // Five sums per output pixel. 64 bits are needed because one opaque white pixel adds 65025 to
    // a colour sum, so a block of 258 x 258 of them would overflow 32 bits.
    std::vector<std::uint64_t> sums;
};

// Adds one source row (w pixels) to the block sums.
void addRow(Shrinking& s, const png_byte* row, png_uint_32 w) {
    for (png_uint_32 x = 0; x < w; ++x) {
        const png_byte* p = row + static_cast<std::size_t>(x) * 4;
        // With `by` 4 and w 10, pixels 0 to 3 go to block 0, 4 to 7 to block 1, and 8 and 9 to
        // block 2, which is narrower; hence the pixel count in each block.
        std::uint64_t* sum = s.sums.data() + static_cast<std::size_t>(x / s.by) * 5;
        const unsigned a = p[3];
        sum[0] += p[0] * a;
        sum[1] += p[1] * a;
        sum[2] += p[2] * a;
        sum[3] += a;
        sum[4] += 1;
    }
}

// The block sums as output row `y`, straight alpha again; the sums start afresh.
void emitRow(Shrinking& s, PixelImage* out, int y) {
    std::uint8_t* dst = out->pixels.data() + static_cast<std::size_t>(y) * out->width * 4;
    for (int x = 0; x < out->width; ++x) {
        std::uint64_t* sum = s.sums.data() + static_cast<std::size_t>(x) * 5;
        // Colour is divided by summed alpha, alpha by the pixel count, both rounded to nearest. A
        // block of one opaque pixel with colour 200 and one fully transparent pixel has sums 51000
        // and 255: colour stays 200, alpha becomes (255 + 1) / 2 = 128. A block with no alpha gets
        // colour 0 instead of a division by zero.
        const std::uint64_t alpha = sum[3];
        for (int k = 0; k < 3; ++k) {
            dst[x * 4 + k] =
                alpha == 0 ? 0 : static_cast<std::uint8_t>((sum[k] + alpha / 2) / alpha);
        }
        dst[x * 4 + 3] = static_cast<std::uint8_t>((alpha + sum[4] / 2) / sum[4]);
        std::fill(sum, sum + 5, 0);
    }
}

// False once libpng has reported an error (in the messages).
bool readImage(png_structp png, png_infop info, PixelOrder order, PixelImage* out,
               std::vector<png_bytep>* rows, Shrinking* shrinking) {
    // Comes back here with a nonzero value when onError jumps. The vectors belong to decodePng, so
    // the jump skips no destructor and their memory is still released.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_info(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    toEightBitFourChannels(png, info, order);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // The buffers below are sized for four bytes a pixel; a longer row from libpng would be
    // written past their end.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) {
        png_error(png, "unexpected row layout");
    }
    const auto by = static_cast<png_uint_32>(shrinking->by);
    // Sizes round up so that leftover pixels get a block of their own: a side of 10 with `by` 4
    // gives 3.
    if (by > 1 && !interlaced) {
        // Row by row into the block sums: only one source row at a time.
        out->width = static_cast<int>((w + by - 1) / by);
        out->height = static_cast<int>((h + by - 1) / by);
        out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * 4);
        shrinking->row.resize(static_cast<std::size_t>(w) * 4);
        shrinking->sums.assign(static_cast<std::size_t>(out->width) * 5, 0);
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, shrinking->row.data(), nullptr);
            addRow(*shrinking, shrinking->row.data(), w);
            // A block row is finished after `by` source rows, or early at the bottom edge. With h
            // 10 and `by` 4, output rows 0, 1 and 2 are made after y = 3, 7 and 9.
            if ((y + 1) % by == 0 || y + 1 == h) {
                emitRow(*shrinking, out, static_cast<int>(y / by));
            }
        }
        // Reads the chunks after the pixels too, so an error there still fails the decode.
        png_read_end(png, nullptr);
        return true;
    }
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->pixels.resize(static_cast<std::size_t>(w) * h * 4);
    // Filled only on this path; decodePng takes a non-empty `rows` as the sign that the picture is
    // still at full size.
    rows->resize(h);
    for (png_uint_32 y = 0; y < h; ++y) {
        (*rows)[y] = out->pixels.data() + static_cast<std::size_t>(y) * w * 4;
    }
    // Goes over the rows once per interlace pass, writing straight into out->pixels, which must
    // not be resized after the pointers are taken.
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

// The whole picture `full`, shrunk as a row-by-row decode would have.
PixelImage shrunk(const PixelImage& full, Shrinking& s) {
    // The rounding and the row test below must stay the same as in readImage, or interlaced
    // pictures would come out at other sizes than plain ones.
    PixelImage out;
    const auto by = static_cast<unsigned>(s.by);
    out.width = static_cast<int>((static_cast<unsigned>(full.width) + by - 1) / by);
    out.height = static_cast<int>((static_cast<unsigned>(full.height) + by - 1) / by);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    s.sums.assign(static_cast<std::size_t>(out.width) * 5, 0);
    const std::size_t stride = static_cast<std::size_t>(full.width) * 4;
    for (int y = 0; y < full.height; ++y) {
        addRow(s, full.pixels.data() + static_cast<std::size_t>(y) * stride,
               static_cast<png_uint_32>(full.width));
        if ((y + 1) % s.by == 0 || y + 1 == full.height) {
            emitRow(s, &out, y / s.by);
        }
    }
    return out;
}

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), count);
}

// Memory needs no flushing, but with a null callback libpng would fall back to its own, which
// treats the io pointer as a stdio file.
void flushNothing(png_structp) {}

bool writeImage(png_structp png, png_infop info, const PixelImage* image,
                std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const auto w = static_cast<png_uint_32>(image->width);
    const auto h = static_cast<png_uint_32>(image->height);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    rows->resize(h);
    for (png_uint_32 y = 0; y < h; ++y) {
        // libpng only reads the rows it is given to write.
        (*rows)[y] =
            const_cast<png_bytep>(image->pixels.data() + static_cast<std::size_t>(y) * w * 4);
    }
    // png_write_png takes its rows from `info`, so they must be set before it and stay alive until
    // it returns.
    png_set_rows(png, info, rows->data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

bool decodePng(std::string_view bytes, PixelOrder order, PixelImage& out, std::string& why,
               int shrink) {
    why.clear();
    out = PixelImage{};
    Messages messages;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failures, as `info` is also null when `png` could not be made.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "out of memory";
        return false;
    }
    // libpng keeps the addresses of `source` and `messages`, so both must outlive `png`.
    Source source{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0};
    png_set_read_fn(png, &source, readBytes);
    // No memory is taken for a picture larger than the engine draws.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    std::vector<png_bytep> rows;
    Shrinking shrinking;
    // Zero and negative values count as 1, no shrinking.
    shrinking.by = std::max(1, shrink);
    const bool ok = readImage(png, info, order, &out, &rows, &shrinking);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        // Rows decoded before the error are dropped, so a failure leaves an empty image.
        out = PixelImage{};
        why = messages.error;
        return false;
    }
    // An interlaced picture came out whole.
    if (shrinking.by > 1 && !rows.empty()) {
        out = shrunk(out, shrinking);
    }
    why = messages.warnings;
    return true;
}

std::string encodePng(const PixelImage& image) {
    std::string bytes;
    // The signs are tested before the casts, and the exact size matters because writeImage points
    // libpng at rows computed from width and height alone.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return bytes;
    }
    Messages messages;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return bytes;
    }
    png_set_write_fn(png, &bytes, writeBytes, flushNothing);
    std::vector<png_bytep> rows;
    if (!writeImage(png, info, &image, &rows)) {
        // writeBytes may have appended part of a file before the error.
        bytes.clear();
    }
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace engine
