// The grown-ups' gate and the addresses behind it (see OutsideLinks.h).
#include "engine/platform/OutsideLinks.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

// Makes the sum question, checks addresses as they are stored and hands one out once the gate is
// passed. Storing and handing out choose between two slots by the same method names. afterGate
// does not check the address again, since setAddress lets only checked or empty text into a slot.
constexpr const char* kTag = "host";
constexpr std::string_view kRate = "openRateUs";
constexpr std::string_view kMoreGames = "openURL";
constexpr std::size_t kMaxAddress = 2048;

// The prefix must already be lower case, as only the characters of s are lowered.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char lower, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

} // namespace

// Each divisor is the product of the ranges already used, so every choice takes its own part of
// random. For 500: a = 6, b = 4, near = 1, other = 3, giving 10, 9 and 7; right = 1 swaps them to
// 9, 10, 7.
GateQuestion makeGateQuestion(std::uint32_t random) {
    GateQuestion q;
    q.a = 3 + static_cast<int>(random % 7);
    q.b = 3 + static_cast<int>((random / 7) % 7);
    const int sum = q.a + q.b;
    // Two others near the sum, one below and one above it or both above (sums start at 6).
    const int near = 1 + static_cast<int>((random / 49) % 2);
    const int other = near + 1 + static_cast<int>((random / 98) % 2);
    const int below = sum - near;
    // other is always larger than near, so the three numbers differ.
    q.choices = {sum, below, (random / 196) % 2 ? sum + other : sum - other};
    if (q.choices[2] == below || q.choices[2] < 1) {
        q.choices[2] = sum + other;
    }
    // Where the sum goes among the three.
    q.right = static_cast<int>((random / 392) % 3);
    std::swap(q.choices[0], q.choices[static_cast<std::size_t>(q.right)]);
    return q;
}

bool isWebAddress(std::string_view address) {
    if (address.size() > kMaxAddress) {
        return false;
    }
    std::string_view rest;
    if (startsWithNoCase(address, "https://")) {
        rest = address.substr(8);
    } else if (startsWithNoCase(address, "http://")) {
        rest = address.substr(7);
    } else {
        return false;
    }
    // Compared as unsigned, so bytes from 0x80 up fail too, as do control characters.
    const bool printable = std::all_of(address.begin(), address.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
    });
    // A host comes first: not empty, not a path.
    return printable && !rest.empty() && rest.front() != '/';
}

bool OutsideLinks::linksOut(std::string_view method) {
    return method == kRate || method == kMoreGames;
}

bool OutsideLinks::setAddress(std::string_view method, std::string_view address) {
    std::string* slot = method == kRate ? &rate_ : method == kMoreGames ? &moreGames_ : nullptr;
    if (slot == nullptr) {
        return false;
    }
    if (!address.empty() && !isWebAddress(address)) {
        log(LogPriority::Warn, kTag,
            "%.*s: '%.*s' is not an http or https address; nothing will be opened",
            static_cast<int>(method.size()), method.data(),
            static_cast<int>(std::min<std::size_t>(address.size(), 200)), address.data());
        // A refused address also drops the one set earlier.
        slot->clear();
        return false;
    }
    *slot = address;
    return true;
}

std::optional<std::string> OutsideLinks::afterGate(std::string_view method, bool passed) const {
    const std::string& address = method == kRate ? rate_ : moreGames_;
    const int n = static_cast<int>(method.size());
    if (!passed) {
        log(LogPriority::Info, kTag, "%.*s: the grown-ups' gate was not passed; nothing opened", n,
            method.data());
        return std::nullopt;
    }
    // Any name but openRateUs picked moreGames_ above, so linksOut keeps an unknown method from
    // getting that address.
    if (!linksOut(method) || address.empty()) {
        log(LogPriority::Info, kTag, "%.*s: no address is set; nothing opened", n, method.data());
        return std::nullopt;
    }
    log(LogPriority::Info, kTag, "%.*s: opening %s", n, method.data(), address.c_str());
    return address;
}

} // namespace engine
