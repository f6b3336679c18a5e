// Store: values surviving a save and a reload, unusable files moved aside, failed saves reported,
// and a process killed in the middle of a save leaving the old content intact.
#include "engine/store/Store.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <sys/wait.h>
#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int storeLogLines() {
    const std::vector<std::string> lines = logHistory();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("/store: ") != std::string::npos;
    }));
}

class StoreTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("planecare_store_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "store.txt").string();
        clearLogHistory();
    }
    void TearDown() override {
        Store::setBeforeRenameHookForTests(nullptr);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(StoreTest, ValuesSurviveAFlushAndAReload) {
    const float floats[] = {0.0f,        1.0f,
                            0.1f,        -2.75f,
                            1.0f / 3.0f, 1e-30f,
                            3.4e38f,     std::numeric_limits<float>::denorm_min(),
                            -0.0f,       std::numeric_limits<float>::infinity()};
    {
        Store s(path_);
        s.setBool("VideoLock_2", true);
        s.setBool("Sound_off", false);
        for (std::size_t i = 0; i < std::size(floats); ++i) {
            s.setFloat("f" + std::to_string(i), floats[i]);
        }
        ASSERT_TRUE(s.flush());
    }
    EXPECT_EQ(readFile(path_).rfind("planecare-store 1\n", 0), 0u);
    Store s(path_);
    EXPECT_TRUE(s.getBool("VideoLock_2"));
    EXPECT_FALSE(s.getBool("Sound_off"));
    EXPECT_EQ(s.values().count("Sound_off"), 1u);
    for (std::size_t i = 0; i < std::size(floats); ++i) {
        SCOPED_TRACE(floats[i]);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(s.getFloat("f" + std::to_string(i))),
                  std::bit_cast<std::uint32_t>(floats[i]));
    }
    EXPECT_EQ(storeLogLines(), 0);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(StoreTest, AbsentKeysReadFalseAndZero) {
    Store s(path_); // no file yet: empty, silently
    s.setFloat("AdScaleRatio", 1.5f);
    s.setBool("VideoLock_1", true);
    EXPECT_FALSE(s.getBool("nothing"));
    EXPECT_EQ(s.getFloat("nothing"), 0.0f);
    // A key holds one kind of value; read as the other kind it is absent.
    EXPECT_FALSE(s.getBool("AdScaleRatio"));
    EXPECT_EQ(s.getFloat("VideoLock_1"), 0.0f);
    EXPECT_EQ(storeLogLines(), 0);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(StoreTest, KeysWithWhitespaceAreRefused) {
    Store s(path_);
    for (const char* key : {"", "two words", "tab\there", "new\nline"}) {
        s.setBool(key, true);
        s.setFloat(key, 1.0f);
    }
    EXPECT_TRUE(s.values().empty());
    EXPECT_EQ(storeLogLines(), 8);
}

TEST_F(StoreTest, UnparsableFileIsMovedAsideLoggedAndTheStoreStartsEmpty) {
    const std::string cases[] = {
        "not a store at all",
        "planecare-store 2\nbool a true\n",
        "planecare-store 1\nbool a yes\n",
        "planecare-store 1\nfloat a 1.5x\n",
        "planecare-store 1\nfloat a\n",
        "planecare-store 1\nbool a true extra\n",
        "planecare-store 1\nint a 3\n",
        "",
        std::string("planecare-store 1\nbool \x01\xff true\n"),
    };
    int n = 0;
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        clearLogHistory();
        writeFile(path_, text);
        Store s(path_);
        EXPECT_TRUE(s.values().empty());
        EXPECT_EQ(storeLogLines(), 1);
        EXPECT_FALSE(fs::exists(path_));
        // Never deleted: the first goes to .corrupt, later ones get a number.
        const std::string aside =
            n == 0 ? path_ + ".corrupt" : path_ + ".corrupt." + std::to_string(n);
        EXPECT_EQ(readFile(aside), text);
        ++n;
    }
}

TEST_F(StoreTest, UnreadableFileIsMovedAside) {
    fs::create_directories(path_); // a directory where the file should be
    Store s(path_);
    EXPECT_TRUE(s.values().empty());
    EXPECT_EQ(storeLogLines(), 1);
    EXPECT_TRUE(fs::is_directory(path_ + ".corrupt"));
    s.setBool("a", true);
    EXPECT_TRUE(s.flush());
}

TEST_F(StoreTest, FlushCreatesMissingDirectories) {
    const std::string deep = (dir_ / "a" / "b" / "store.txt").string();
    Store s(deep);
    s.setFloat("x", 2.0f);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(Store(deep).getFloat("x"), 2.0f);
}

TEST_F(StoreTest, FlushThatCannotWriteReturnsFalseAndLogsAndKeepsTheValues) {
    writeFile(dir_ / "plain_file", "x");
    // The parent "directory" is a regular file: nothing can be created under it (even as root).
    Store s((dir_ / "plain_file" / "store.txt").string());
    s.setBool("kept", true);
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(storeLogLines(), 1);
    EXPECT_TRUE(s.getBool("kept"));
}

TEST_F(StoreTest, CrashBetweenWriteAndRenameKeepsTheOldContent) {
    {
        Store old(path_);
        old.setBool("VideoLock_3", true);
        old.setFloat("AdScaleRatio", 0.75f);
        ASSERT_TRUE(old.flush());
    }
    const std::string before = readFile(path_);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Store s(path_);
        s.setBool("VideoLock_3", false);
        s.setFloat("AdScaleRatio", 2.0f);
        s.setBool("NewKey", true);
        Store::setBeforeRenameHookForTests([] { ::raise(SIGKILL); });
        s.flush();
        ::_exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // The new content was written in full to the side file, the store itself is untouched.
    EXPECT_NE(readFile(path_ + ".tmp").find("NewKey"), std::string::npos);
    EXPECT_EQ(readFile(path_), before);
    Store after(path_);
    EXPECT_TRUE(after.getBool("VideoLock_3"));
    EXPECT_EQ(after.getFloat("AdScaleRatio"), 0.75f);
    EXPECT_FALSE(after.getBool("NewKey"));
    EXPECT_EQ(storeLogLines(), 0);

    // The next save replaces the leftover side file.
    after.setBool("NewKey", true);
    ASSERT_TRUE(after.flush());
    EXPECT_TRUE(Store(path_).getBool("NewKey"));
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

} // namespace
} // namespace engine
