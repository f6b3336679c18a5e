// OpenInBrowser: opens a web address in the desktop's browser with xdg-open, started directly
// (no shell ever reads the address: it is the program's one argument) and not waited for, its end
// collected by a thread of its own. Only web addresses (isWebAddress) are opened; anything else
// is refused with one log line. Needs POSIX (posix_spawnp).
#pragma once

#include <string>

namespace engine {

// False, with one log line, when the address is refused or the program cannot start. `program`
// is looked up on PATH (tests give a stand-in).
bool openInBrowser(const std::string& address, const char* program = "xdg-open");

} // namespace engine
