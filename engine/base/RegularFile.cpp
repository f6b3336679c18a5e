// RegularFile: stat before the open (an open of a FIFO for reading waits for a writer), an open
// with O_NONBLOCK (should the path change in between), fstat on what was opened, bounded reads.
// Needs POSIX file calls only.
#include "engine/base/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// Only the named kinds get the suffix: "a FIFO" becomes "a FIFO, not a regular file", while the
// fallback of kindOf, which doesn't start with "a ", already says so and passes through unchanged.
std::string notRegularText(const std::string& kind) {
    return kind.starts_with("a ") ? kind + ", not a regular file" : kind;
}

std::string notRegular(mode_t mode) {
    return notRegularText(kindOf(mode));
}

} // namespace

RegularFile::RegularFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // An empty path never reaches stat, so errno would be left over from some earlier call;
        // ENOENT stands in and the result is Missing.
        const int err = path.empty() ? ENOENT : errno;
        if (err == ENOENT || err == ENOTDIR) {
            fail(Status::Missing, "not found");
        } else {
            fail(err == EACCES || err == EPERM ? Status::Denied : Status::Failed,
                 std::strerror(err));
        }
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(Status::NotRegular, notRegular(st.st_mode));
        return;
    }
    // O_NOCTTY keeps a terminal that took the name from becoming the controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs started by exec. The result goes straight
    // into fd_ so that fail() can close it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        fail(err == ENOENT                   ? Status::Missing
             : err == EACCES || err == EPERM ? Status::Denied
                                             : Status::Failed,
             err == ENOENT ? "not found" : std::strerror(err));
        return;
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(Status::NotRegular, notRegular(st.st_mode));
        return;
    }
    // Reads of a regular file never block; clearing the flag keeps them plain.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    // The one place that sets Open, reached after both checks have passed; isOpen() therefore
    // implies a valid fd_.
    status_ = Status::Open;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Ends the use of the file: with the status no longer Open, later reads return false. `why` is
// already a string of its own, so the close can't disturb a text taken from errno, and fd_ = -1
// keeps the destructor from closing twice.
void RegularFile::fail(Status s, std::string why) {
    status_ = s;
    problem_ = std::move(why);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Collects up to `count` bytes across short reads, then probes for one more to set `more`. With a
// count of 100000 the first read asks for 65536 bytes and, if that is filled, the next for 34464.
// A count of 0 goes straight to the probe.
bool RegularFile::readUpTo(std::size_t count, std::string& out, bool& more) {
    out.clear();
    more = false;
    if (!isOpen()) {
        return false;
    }
    char buf[65536];
    while (out.size() < count) {
        const std::size_t want = std::min(sizeof buf, count - out.size());
        const ssize_t n = ::read(fd_, buf, want);
        if (n < 0) {
            // A signal arrived before any data was read; nothing is lost by asking again.
            if (errno == EINTR) {
                continue;
            }
            fail(Status::Failed, std::strerror(errno));
            out.clear();
            return false;
        }
        // End of file before `count` bytes is a success, with `more` still false.
        if (n == 0) {
            return true;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    // Exactly `count` bytes read: is there more?
    char probe = 0;
    ssize_t n = 0;
    do {
        n = ::read(fd_, &probe, 1);
    } while (n < 0 && errno == EINTR);
    more = n > 0;
    return true;
}

bool RegularFile::readAll(std::size_t limit, std::string& out) {
    if (isOpen()) {
        // A file already known to be too large is not read at all.
        struct stat st {};
        // The sign is tested before the cast, since a negative size would turn into a huge
        // unsigned one.
        if (::fstat(fd_, &st) == 0 && st.st_size >= 0 &&
            static_cast<unsigned long long>(st.st_size) > limit) {
            fail(Status::TooLarge, "larger than " + std::to_string(limit) + " bytes");
            out.clear();
            return false;
        }
    }
    bool more = false;
    if (!readUpTo(limit, out, more)) {
        return false;
    }
    // The size from fstat is only an early way out: the file may have grown since. With a limit of
    // 10, a file of 10 bytes passes and an eleventh byte found by the probe fails it.
    if (more) {
        fail(Status::TooLarge, "larger than " + std::to_string(limit) + " bytes");
        out.clear();
        return false;
    }
    return true;
}

// Unlike in readAll, a longer file is no failure here: `more` is dropped and the file stays open.
bool RegularFile::readPrefix(std::size_t count, std::string& out) {
    bool more = false;
    return readUpTo(count, out, more);
}

std::string RegularFile::nonRegularKind(const std::string& path) {
    struct stat st {};
    // Any stat failure gives the empty string, not just a missing file, so empty doesn't prove
    // that the path is usable; writeWhole leaves that to its open.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        return "";
    }
    return kindOf(st.st_mode);
}

bool RegularFile::writeWhole(const std::string& path, std::string_view bytes,
                             std::string& problem) {
    if (const std::string kind = nonRegularKind(path); !kind.empty()) {
        problem = notRegularText(kind);
        return false;
    }
    // O_NONBLOCK: should a FIFO take the name after the check, the open fails instead of waiting
    // for a reader; O_TRUNC waits until the fstat has shown a regular file.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = notRegular(st.st_mode);
        ::close(fd);
        return false;
    }
    // Empty `bytes` skip the loop and leave an empty file.
    bool ok = ::ftruncate(fd, 0) == 0;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        if (ok) {
            // A write may take only part: if 4 of 10 bytes went out, the next round offers the
            // remaining 6.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (!ok) {
        problem = std::strerror(errno);
    }
    // The close comes first in the condition so that it runs after a failed write too; `ok` then
    // keeps that earlier problem text from being replaced. An error reported only at close still
    // turns the result false.
    if (::close(fd) != 0 && ok) {
        ok = false;
        problem = std::strerror(errno);
    }
    return ok;
}

} // namespace engine
