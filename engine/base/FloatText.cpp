// FloatText (see FloatText.h). Needs only the standard library.
#include "engine/base/FloatText.h"

#include <charconv>
#include <cstdio>
#include <version>

#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cstdlib>
#endif

namespace engine {
namespace {

#if !defined(__cpp_lib_to_chars)
// What from_chars refuses and strtod would take: leading whitespace or '+', hexadecimal.
bool refusedByFromChars(std::string_view text) {
    // Empty text has to be refused here: strtod would consume nothing, and the end check in
    // parse() would take that for a full match with value 0.
    if (text.empty() || text.front() == '+' || text.front() == ' ' ||
        (text.front() >= '\t' && text.front() <= '\r')) {
        return true;
    }
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    // The sign is skipped first so that "-0x10" is caught as well as "0x10".
    return digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
}
#endif

template <class T> bool parse(std::string_view text, T& out, bool* outOfRange) {
    if (outOfRange != nullptr) {
        *outOfRange = false;
    }
#if defined(__cpp_lib_to_chars)
    T value{};
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    if (ec == std::errc::result_out_of_range && outOfRange != nullptr) {
        *outOfRange = true;
    }
    // The whole text must be used: "1.5x" stops at the x and fails. On failure out keeps its old
    // value.
    if (ec != std::errc() || end != last) {
        return false;
    }
    out = value;
    return true;
#else
    if (refusedByFromChars(text)) {
        return false;
    }
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it on success, so an old ERANGE would
    // look like a new one.
    errno = 0;
    // A float goes through strtof so that it is rounded once, not first to double and then to
    // float.
    const T value = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(copy.c_str(), &end))
                                               : static_cast<T>(std::strtod(copy.c_str(), &end));
    if (end != copy.c_str() + copy.size()) {
        return false;
    }
    if (errno == ERANGE) {
        if (outOfRange != nullptr) {
            *outOfRange = true;
        }
        return false;
    }
    out = value;
    return true;
#endif
}

} // namespace

bool parseFloatText(std::string_view text, double& out, bool* outOfRange) {
    return parse(text, out, outOfRange);
}

bool parseFloatText(std::string_view text, float& out, bool* outOfRange) {
    return parse(text, out, outOfRange);
}

std::string floatText(float value) {
    char buf[64];
#if defined(__cpp_lib_to_chars)
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec; // 64 bytes always hold a float
    // to_chars writes no terminator, so the end pointer sets the length.
    return std::string(buf, end);
#else
    // The fewest significant digits that read back as the same float (at most 9 are needed).
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        float back = 0;
        // Reading back as float makes the test exact: 0.1f passes at one digit, while 16777216
        // needs eight, since seven give 16777220.
        if (parse(std::string_view(buf), back, nullptr) && back == value) {
            return buf;
        }
    }
    // NaN also ends here, because it never equals itself in the loop.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
#endif
}

} // namespace engine
