// RegularFile: reading a file the engine is handed by name (the store, pictures, particle
// descriptions, scripts) without ever blocking on, or reading without end from, something that is
// not a regular file: a FIFO, a device, a directory, a socket. The name is checked before the open,
// the open does not block, and the opened file is checked again; reads stop at a size limit. The
// same holds for the files the harness writes (dumps). It does not log: callers say in their own
// line what the file was for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

class RegularFile {
public:
    enum class Status {
        Open,
        Missing,    // nothing at the path (or a folder on the way is missing)
        NotRegular, // a directory, FIFO, device or socket (a symlink to a regular file is fine)
        TooLarge,   // readAll found more than its limit
        Denied,     // there, but this process may not read it (or look into its folder)
        Failed,     // I/O error ...
    };

    // Opens `path` for reading when it names a regular file.
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Status status() const { return status_; }
    bool isOpen() const { return status_ == Status::Open; }
    // Why the file cannot be used, for a log line: "not found", "a directory, not a regular
    // file", "larger than 16777216 bytes", "Permission denied" ...
    const std::string& problem() const { return problem_; }

    // The whole file, when it holds at most `limit` bytes; else TooLarge (or Failed) and false.
    bool readAll(std::size_t limit, std::string& out);
    // At most the first `count` bytes (fewer when the file is shorter).
    bool readPrefix(std::size_t count, std::string& out);

    // What the path names when it is not a regular file ("a directory", "a FIFO" ...), or an
    // empty string when it is one or when nothing is there. Follows symlinks.
    static std::string nonRegularKind(const std::string& path);
    // Writes `bytes` as the whole of `path` when it names a regular file or nothing yet; never
    // opens (or waits on) anything else. False with `problem` saying why ("a FIFO, not a regular
    // file", "No space left on device" ...).
    static bool writeWhole(const std::string& path, std::string_view bytes, std::string& problem);

private:
    bool readUpTo(std::size_t count, std::string& out, bool& more);
    void fail(Status s, std::string why);

    int fd_ = -1;
    Status status_ = Status::Failed;
    std::string problem_;
};

} // namespace engine
