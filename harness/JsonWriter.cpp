// The dump's JSON writer (see JsonWriter.h).
#include "harness/JsonWriter.h"

#include "engine/base/Assert.h"

#include <cmath>
#include <cstdio>

namespace harness {
namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the comparisons below,
    // hence the cast.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned code = 0;
    // The lead byte gives the length and the first bits of the code; min is the smallest code
    // point that needs that many bytes. Leads 0xC0, 0xC1 and those above 0xF4 can start no valid
    // sequence and fall to the 0 below, as ASCII does.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, code = lead & 0x1Fu, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, code = lead & 0x0Fu, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, code = lead & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Refuses overlong forms, codes past the Unicode range and surrogates: E0 80 80 decodes to 0,
    // below its min of 0x800, and ED A0 80 decodes to 0xD800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return n;
}

} // namespace

std::string formatNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text(buffer);
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) {
        std::size_t end = text.size();
        // Trims zeros but stops at the point: "0.5000" becomes "0.5", while "1.0000" becomes "1."
        // and loses the point in the next step.
        while (end > dot + 1 && text[end - 1] == '0') {
            --end;
        }
        if (end == dot + 1) {
            --end;
        }
        text.resize(end);
    }
    // A small negative such as -0.00001 prints as "-0.0000" and is trimmed to "-0", which this
    // turns into plain zero.
    if (text == "-0") {
        text = "0";
    }
    return text;
}

std::string quoteString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8Length(text, i);
            if (n == 0) {
                // Skips a single byte and tries again at the next one, so each bad byte gives its
                // own replacement and a valid character right after it survives.
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

// Runs before every key, value and opening bracket. After a key it only clears the flag, since the
// key has already written the separator and counted the member; a top-level value needs neither.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) {
        return;
    }
    Level& level = levels_.back();
    if (level.layout == Layout::Lines) {
        // The first member gets a line break without a comma. The indent is two spaces for each
        // open container, so it is 2 inside the outermost one.
        out_ += level.members > 0 ? ",\n" : "\n";
        out_.append(levels_.size() * 2, ' ');
    } else if (level.members > 0) {
        out_ += ", ";
    }
    ++level.members;
}

// The separator must come before the push: the new container is a member of its parent, and
// pushing first would count it as a member of itself.
void JsonWriter::open(char bracket, Layout layout) {
    beforeValue();
    out_ += bracket;
    levels_.push_back({layout, 0});
}

void JsonWriter::close(char bracket) {
    // Returning here keeps back() and pop_back() from running on an empty vector, which would be
    // undefined behaviour.
    if (!ENGINE_ASSERT(!levels_.empty(), "JSON: a close without an open object or array")) {
        return;
    }
    const Level level = levels_.back();
    levels_.pop_back();
    // Only the outermost container closes on a line of its own; nested ones close right after
    // their last member, which keeps a deep tree one node a line.
    if (level.layout == Layout::Lines && level.members > 0 && levels_.empty()) {
        out_ += '\n';
    }
    out_ += bracket;
}

void JsonWriter::beginObject(Layout layout) {
    open('{', layout);
}
void JsonWriter::endObject() {
    close('}');
}
void JsonWriter::beginArray(Layout layout) {
    open('[', layout);
}
void JsonWriter::endArray() {
    close(']');
}

// The key takes the separator for the whole member and sets the flag, so the value that follows
// lands directly after the colon.
void JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += quoteString(name);
    out_ += ": ";
    afterKey_ = true;
}

// An infinite or NaN number comes out as null, since JSON has no spelling for them.
void JsonWriter::value(double number) {
    beforeValue();
    out_ += formatNumber(number);
}

void JsonWriter::value(int number) {
    beforeValue();
    out_ += std::to_string(number);
}

void JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    out_ += quoteString(text);
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

} // namespace harness
