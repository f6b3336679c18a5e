// OptionValues: the values of the programs' options, read alike by the desktop program (its
// arguments) and the browser program (the page's parameters): option values, whole numbers, window
// sizes and the level number an option may take.
#pragma once

#include "engine/math/Rect.h"
#include "levels/LevelTable.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

// The whole of `s` as a decimal whole number of type T (no '+', spaces or anything after it;
// a '-' only for signed types), or nothing.
template <class T> std::optional<T> wholeNumber(std::string_view s) {
    T value{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

// "WxH" with both sides from 1 to `maxSide`, or nothing.
inline std::optional<engine::Size> windowSize(std::string_view s, int maxSide) {
    const std::size_t x = s.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const auto w = wholeNumber<int>(s.substr(0, x));
    const auto h = wholeNumber<int>(s.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > maxSide || *h > maxSide) {
        return std::nullopt;
    }
    return engine::Size(static_cast<float>(*w), static_cast<float>(*h));
}

// The argument after option argv[i], its value, with i stepped onto it; nothing after the last.
inline std::optional<std::string_view> optionValue(int argc, char** argv, int& i) {
    if (i + 1 >= argc) {
        return std::nullopt;
    }
    return std::string_view(argv[++i]);
}

// The level number that may follow option argv[i] ("--autoplay 3"): when the next argument is a
// whole number, `level` takes it and i steps onto it, or, outside the level table's numbers, the
// result says what is wrong; any other next argument is left for the next option.
inline std::optional<std::string> optionalLevel(int argc, char** argv, int& i, int& level) {
    const auto n = i + 1 < argc ? wholeNumber<int>(argv[i + 1]) : std::nullopt;
    if (!n) {
        return std::nullopt;
    }
    const int last = static_cast<int>(levelTable().size());
    if (*n < 1 || *n > last) {
        return std::string(argv[i]) + " takes a level from 1 to " + std::to_string(last);
    }
    level = *n;
    ++i;
    return std::nullopt;
}

} // namespace harness
