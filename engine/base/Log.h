// Log: printf-style lines with a priority and a tag. The default sink writes
// "<priority letter>/<tag>: <text>" to standard error; every line is also kept in memory so that
// the harness can report the lines since start.
#pragma once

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
// Every line logged since start (or since clearLogHistory), in order, formatted as above.
const std::vector<std::string>& logHistory();
void clearLogHistory();

} // namespace engine
