// ENGINE_ASSERT: a holding check costs nothing and yields true; a failed one reaches the handler
// with its text, message, file and line and yields false for the fallback; test programs are
// fatal on a failed check; the product's default handler logs one line and is fatal only in
// debug builds.
#include "engine/base/Assert.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

struct Failure {
    std::string condition, message, file;
    int line = 0;
    int count = 0;
};
Failure lastFailure;

void recordingHandler(const char* condition, const char* message, const char* file, int line) {
    lastFailure = {condition, message, file, line, lastFailure.count + 1};
}

// Runs `body` with `h` as the handler and puts the one before back.
template <class F> void withHandler(AssertHandler h, F body) {
    const AssertHandler before = setAssertHandler(h);
    body();
    setAssertHandler(before);
}

constexpr int kCheckLine = __LINE__ + 3; // the line of the check below

int halfOf(int even) {
    if (!ENGINE_ASSERT(even % 2 == 0, "halfOf wants an even number")) {
        return 0;
    }
    return even / 2;
}

TEST(EngineAssert, AFailedCheckReachesTheHandlerAndTheCodeGoesOnWithItsFallback) {
    lastFailure = {};
    withHandler(&recordingHandler, [] {
        EXPECT_EQ(halfOf(8), 4);
        EXPECT_EQ(lastFailure.count, 0) << "a check that holds calls nothing";
        EXPECT_EQ(halfOf(7), 0);
        EXPECT_EQ(lastFailure.count, 1);
        EXPECT_EQ(lastFailure.condition, "even % 2 == 0");
        EXPECT_EQ(lastFailure.message, "halfOf wants an even number");
        EXPECT_NE(lastFailure.file.find("AssertTest.cpp"), std::string::npos);
        EXPECT_EQ(lastFailure.line, kCheckLine);
    });
}

TEST(EngineAssertDeathTest, TestProgramsStopAtAFailedCheckInEveryBuild) {
    EXPECT_DEATH(halfOf(3), "E/assert: halfOf wants an even number \\(even % 2 == 0\\) at .*");
}

TEST(EngineAssertDeathTest, TheDefaultHandlerLogsOneLineAndIsFatalOnlyInDebugBuilds) {
    withHandler(nullptr, [] {
#ifdef NDEBUG
        setLogSink([](const std::string&) {});
        clearLogHistory();
        EXPECT_EQ(halfOf(5), 0);
        setLogSink(nullptr);
        ASSERT_EQ(logHistory().size(), 1u);
        EXPECT_EQ(logHistory().front().rfind(
                      "E/assert: halfOf wants an even number (even % 2 == 0) at ", 0),
                  0u);
#else
        EXPECT_DEATH(halfOf(5), "E/assert: halfOf wants an even number");
#endif
    });
}

} // namespace
} // namespace engine
