// xdg-open ADDRESS, without a shell (see OpenInBrowser.h).
#include "platform/desktop/OpenInBrowser.h"

#include "engine/base/Log.h"
#include "engine/platform/OutsideLinks.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

// Starts the given program with a web address as its single argument and returns without waiting
// for it. True means only that the process started.
extern char** environ;

namespace engine {

bool openInBrowser(const std::string& address, const char* program) {
    if (!isWebAddress(address)) {
        log(LogPriority::Warn, "host", "not opening '%.200s': not an http or https address",
            address.c_str());
        return false;
    }
    // argv needs writable char pointers, hence the copies.
    std::string name = program;
    std::string argument = address;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns the error number itself, so strerror takes that and
    // not errno.
    const int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0) {
        log(LogPriority::Warn, "host", "cannot start %s to open %s (%s)", program, address.c_str(),
            std::strerror(error));
        return false;
    }
    // Collected when it ends, however long the browser keeps it.
    std::thread([pid] {
        int status = 0;
        // Waiting reaps the child, which would otherwise stay a zombie; a signal's EINTR just
        // retries.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace engine
