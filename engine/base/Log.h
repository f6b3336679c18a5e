// Log: printf-style lines with a priority and a tag. The default sink writes
// "<priority letter>/<tag>: <text>" to standard error; the last kLogHistoryLines lines are also
// kept in memory so that the harness can report them, with a count of the earlier ones dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class LogPriority { Verbose, Debug, Info, Warn, Error };

char logLetter(LogPriority p);

#if defined(__GNUC__)
#define ENGINE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ENGINE_PRINTF(fmt, args)
#endif

void log(LogPriority priority, const char* tag, const char* format, ...) ENGINE_PRINTF(3, 4);

// Replaces where lines go (nullptr: back to standard error). The sink gets the full line.
void setLogSink(std::function<void(const std::string& line)> sink);
// How many lines the history keeps: every touch end of every level adds one, so a long session
// must not grow it for ever.
inline constexpr std::size_t kLogHistoryLines = 10000;
// The last kLogHistoryLines lines logged since start (or since clearLogHistory), in order,
// formatted as above: a copy taken under the lock, so other threads may go on logging.
std::vector<std::string> logHistory();
// Lines logged since start (or since clearLogHistory) that the history no longer keeps.
std::size_t logDropped();
void clearLogHistory();

} // namespace engine
