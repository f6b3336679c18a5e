// OptionValues: the values of the programs' options, read alike by the desktop program (its
// arguments) and the browser program (the page's parameters): whole numbers and window sizes.
#pragma once

#include "engine/math/Rect.h"

#include <charconv>
#include <optional>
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

} // namespace harness
