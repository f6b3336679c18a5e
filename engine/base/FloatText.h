// FloatText: floating-point numbers as decimal text, independent of the locale: the standard
// library's from_chars / to_chars where it has them for floating point, else strtod / snprintf in
// the C locale (the browser build's standard library lacks them). It does not parse whole
// numbers (std::from_chars does that everywhere).
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The whole of `text` as a number in from_chars' general format (no leading '+' or whitespace);
// false, leaving `out` alone, when it is not one or is out of range (then *outOfRange is set, when
// given).
bool parseFloatText(std::string_view text, double& out, bool* outOfRange = nullptr);
bool parseFloatText(std::string_view text, float& out, bool* outOfRange = nullptr);
// The shortest text that parseFloatText reads back as exactly `value`.
std::string floatText(float value);

} // namespace engine
