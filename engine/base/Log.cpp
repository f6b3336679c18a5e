// Log: formats printf-style lines as "<priority letter>/<tag>: <text>", keeps the last lines in
// the history and hands each to the sink (standard error by default). Safe to call from any
// thread: the history is only touched under the lock, and readers get a copy. The sink is called
// outside the lock so that a sink may log again.
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::deque<std::string> history;
    std::size_t dropped = 0;
    std::function<void(const std::string&)> sink;
};

LogState& state() {
    // Never destroyed: lines may still be logged while other statics are torn down.
    static LogState* s = new LogState();
    return *s;
}

} // namespace

char logLetter(LogPriority p) {
    switch (p) {
    case LogPriority::Verbose:
        return 'V';
    case LogPriority::Debug:
        return 'D';
    case LogPriority::Info:
        return 'I';
    case LogPriority::Warn:
        return 'W';
    case LogPriority::Error:
        return 'E';
    }
    return '?';
}

void log(LogPriority priority, const char* tag, const char* format, ...) {
    char small[512];
    std::string text;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A null format logs an empty text (a literal "" would be a zero-length format).
    const int n = format != nullptr ? std::vsnprintf(small, sizeof small, format, args) : 0;
    va_end(args);
    if (n < 0) {
        text = "(bad log format)";
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(copy);

    std::string line;
    line.reserve(text.size() + 16);
    line += logLetter(priority);
    line += '/';
    line += tag ? tag : "";
    line += ": ";
    line += text;

    std::function<void(const std::string&)> sink;
    {
        LogState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.history.push_back(line);
        if (s.history.size() > kLogHistoryLines) {
            s.history.pop_front();
            ++s.dropped;
        }
        sink = s.sink;
    }
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void setLogSink(std::function<void(const std::string& line)> sink) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

std::vector<std::string> logHistory() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.history.begin(), s.history.end()};
}

std::size_t logDropped() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.dropped;
}

void clearLogHistory() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.history.clear();
    s.dropped = 0;
}

} // namespace engine
