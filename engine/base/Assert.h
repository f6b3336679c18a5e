// ENGINE_ASSERT: the channel for coding errors, that is states the code cannot reach when it is
// right and mistakes in a table of fixed values. It is not for bad input: a missing or broken
// data file keeps its one log line and its fallback, and never asserts.
//
//     ENGINE_ASSERT(row.number == index + 1, "level table rows are numbered 1, 2, 3 ...");
//     if (!ENGINE_ASSERT(!levels_.empty(), "close without an open container")) return;
//
// A failed check calls the assert handler with the condition's text, the message, file and line.
// The default handler logs one error line ("E/assert: ...") and, in debug builds, aborts; in a
// release build it returns, the expression yields false and the code goes on with its fallback.
// Test programs install fatalAssertHandler, so a failed check fails the test in every build.
#pragma once

namespace engine {

using AssertHandler = void (*)(const char* condition, const char* message, const char* file,
                               int line);

// Replaces the handler (nullptr: back to the default) and returns the previous one. Any thread.
AssertHandler setAssertHandler(AssertHandler handler);
// Logs the failure and aborts, in every build.
void fatalAssertHandler(const char* condition, const char* message, const char* file, int line);
// Hands a failed check to the handler; returns false so that ENGINE_ASSERT can yield it.
bool assertFailed(const char* condition, const char* message, const char* file, int line);

} // namespace engine

// True when `condition` holds; otherwise reports it (see above) and, if the handler returns,
// yields false.
#define ENGINE_ASSERT(condition, message)                                                          \
    (static_cast<bool>(condition) ||                                                               \
     ::engine::assertFailed(#condition, message, __FILE__, __LINE__))
