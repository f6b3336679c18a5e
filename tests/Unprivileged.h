// Unprivileged: lets a test meet file permissions as a player does, also when the tests run as
// root, which reads a file of mode 000 and writes into any folder. While a WithoutFileOverride
// lives, the calling thread's effective capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH
// are lowered (they stay permitted, and are raised again at its end), so the kernel checks the
// mode bits for it as for anyone. permissionsBind() tells whether that holds now: a test that
// finds it does not skips with the reason. Needs Linux (capget / capset).
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace unprivileged {

class WithoutFileOverride {
public:
    WithoutFileOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFileOverride() {
        if (lowered_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// Whether a file of mode 000 keeps this thread out now (made and removed in `dir`).
inline bool permissionsBind(const std::string& dir) {
    const std::string probe = dir + "/permission-probe";
    std::FILE* f = std::fopen(probe.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    ::chmod(probe.c_str(), 0);
    // An open, not access(): access() checks as the real user, whose root gets its rights back.
    const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    const bool bound = fd < 0 && errno == EACCES;
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(probe.c_str());
    return bound;
}

inline constexpr const char* kCannotBind =
    "file permissions do not bind this process (root whose capabilities cannot be lowered)";

} // namespace unprivileged
