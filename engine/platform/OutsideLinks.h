// OutsideLinks: what a host opens when the game asks for a page outside it ("openRateUs": the
// game's page to rate it, "openURL": more games), and the grown-ups' gate every host puts before
// it, since the game is for young children. The addresses come from the build or the command
// line (the page's parameters in the browser); only http and https addresses are taken, anything
// else is refused with one log line and counts as none. The gate is a sum of two numbers from 3
// to 9, answered by picking one of three numbers: the sum and two others near it, in shuffled
// order, which a young child cannot read and a grown-up answers at a glance. The hosts show it
// their own way (a dialog of the window, a dialog over the page) and open the address their own
// way; this holds what they share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct GateQuestion {
    int a = 0, b = 0;
    std::array<int, 3> choices{};
    int right = 0; // the index of a + b in choices
};

// A question from a random 32-bit value (the hosts draw it from the system, not from the game's
// seeded source, so that a gate changes nothing of a seeded run).
GateQuestion makeGateQuestion(std::uint32_t random);

// An absolute http or https address of printable ASCII without spaces, at most 2048 bytes.
bool isWebAddress(std::string_view address);

class OutsideLinks {
public:
    // The game's host methods that link out.
    static bool linksOut(std::string_view method);
    // The address for `method`'s page; an empty one clears it. False, with one log line, for an
    // address that is not a web address (then none is set).
    bool setAddress(std::string_view method, std::string_view address);
    // After the gate for `method`: the address to open when the gate was passed and an address is
    // set; otherwise nothing. One log line says which.
    std::optional<std::string> afterGate(std::string_view method, bool passed) const;

private:
    std::string rate_;
    std::string moreGames_;
};

} // namespace engine
