// Store: values surviving a save and a reload, unusable files moved aside with their whole keys
// kept, failed saves reported, files the game may not read or write left alone, a process killed
// in the middle of a save leaving the old content intact, two games on one store keeping each
// other's keys, saves with nothing changed writing nothing, and paths that name something other
// than a file (or hold a trap for the save) left untouched.
#include "engine/store/Store.h"
#include "../Bounded.h"
#include "../Unprivileged.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The temporary files a flush leaves beside the store.
std::vector<fs::path> temporaries(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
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
        Store::setUnderLockHookForTests(nullptr);
        // A folder a test made unwritable or unreadable is opened again to be removed.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
            ::chmod(entry.path().c_str(), 0700);
        }
        ::chmod(dir_.c_str(), 0700);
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
    EXPECT_TRUE(temporaries(dir_).empty());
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

TEST_F(StoreTest, AFileLargerThanAnyStoreIsMovedAsideUnread) {
    writeFile(path_, "planecare-store 1\n" + std::string(Store::kMaxFileBytes, '\n'));
    Store s(path_);
    EXPECT_TRUE(s.values().empty());
    EXPECT_EQ(storeLogLines(), 1);
    EXPECT_TRUE(fs::exists(path_ + ".corrupt"));
    EXPECT_TRUE(s.saves());
}

// What the path may name instead of a file; each is left exactly as it was, and the store
// keeps its values in memory only.
struct NotAFile {
    const char* what;
    void (*make)(const std::string& path);
    bool (*is)(const fs::path& path);
};

bool isCharDevice(const fs::path& p) {
    return fs::is_character_file(p);
}

const NotAFile kNotFiles[] = {
    {"a directory", [](const std::string& p) { fs::create_directories(p + "/kept"); },
     [](const fs::path& p) { return fs::is_directory(p / "kept"); }},
    // An open for reading would wait for a writer for ever.
    {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     [](const fs::path& p) { return fs::is_fifo(p); }},
    // Reading it would never end.
    {"a symlink to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
     [](const fs::path& p) { return fs::is_symlink(p) && isCharDevice(p); }},
    {"a symlink to /dev/null", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
     [](const fs::path& p) { return fs::is_symlink(p) && isCharDevice(p); }},
    // A copy of /dev/null: the real one, run as root, would be moved aside and replaced.
    {"a device node",
     [](const std::string& p) {
         if (::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
             fs::create_symlink("/dev/null", p); // not root: the nearest thing
         }
     },
     [](const fs::path& p) { return isCharDevice(p); }},
};

TEST_F(StoreTest, APathThatNamesNoFileIsNeverReadMovedOrReplaced) {
    for (const NotAFile& c : kNotFiles) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        clearLogHistory();
        c.make(path_);
        EXPECT_FALSE(Store::unusablePath(path_).empty());
        {
            const bounded::Watchdog watchdog;
            Store s(path_);
            EXPECT_TRUE(s.values().empty());
            EXPECT_FALSE(s.saves());
            s.setBool("VideoLock_1", true);
            EXPECT_TRUE(s.getBool("VideoLock_1")); // the game goes on with it
            EXPECT_FALSE(s.flush());
            EXPECT_FALSE(s.flush());
        }
        EXPECT_EQ(storeLogLines(), 1) << "said once, at load";
        EXPECT_TRUE(c.is(path_));
        EXPECT_FALSE(fs::exists(fs::symlink_status(path_ + ".corrupt")));
        EXPECT_TRUE(temporaries(dir_).empty());
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_LT(bounded::peakMemoryMb(), bounded::kMemoryMb);
}

TEST_F(StoreTest, ARegularFileOrNothingIsAUsablePath) {
    EXPECT_EQ(Store::unusablePath(path_), "");
    writeFile(path_, "anything");
    EXPECT_EQ(Store::unusablePath(path_), "");
    fs::create_directories(dir_ / "d");
    EXPECT_EQ(Store::unusablePath((dir_ / "d").string()), "a directory, not a regular file");
}

TEST_F(StoreTest, AFlushDoesNotReplaceWhatTookTheFilesPlace) {
    Store s(path_);
    fs::create_directories(path_ + "/kept");
    s.setBool("a", true);
    EXPECT_FALSE(s.flush());
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(storeLogLines(), 1);
    EXPECT_TRUE(fs::is_directory(path_ + "/kept"));
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(StoreTest, AFlushNeverFollowsWhatIsLeftAtATemporaryName) {
    const fs::path victim = dir_ / "victim";
    writeFile(victim, "not the game's");
    for (const char* name : {"store.txt.tmp", "store.txt.tmp.XXXXXX", "store.txt.tmp.000000"}) {
        fs::create_symlink(victim, dir_ / name);
    }
    Store s(path_);
    s.setBool("VideoLock_2", true);
    ASSERT_TRUE(s.flush());
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(readFile(victim), "not the game's");
    EXPECT_TRUE(Store(path_).getBool("VideoLock_2"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
}

TEST_F(StoreTest, TwoGamesFlushingOneStoreNeverLoseTheFile) {
    {
        Store first(path_);
        first.setBool("start", true);
        ASSERT_TRUE(first.flush());
    }
    constexpr int kFlushes = 300;
    pid_t games[2] = {};
    for (int g = 0; g < 2; ++g) {
        games[g] = ::fork();
        ASSERT_GE(games[g], 0);
        if (games[g] == 0) {
            Store s(path_);
            bool ok = true;
            for (int i = 0; i < kFlushes; ++i) {
                s.setFloat("game" + std::to_string(g), static_cast<float>(i));
                ok = s.flush() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    // Meanwhile the file is always there and always whole.
    int reads = 0;
    int alive = 2;
    while (alive > 0) {
        std::map<std::string, Store::Value> values;
        std::string error;
        const std::string text = readFile(path_);
        ASSERT_TRUE(Store::parse(text, values, error)) << error << " in '" << text << "'";
        ++reads;
        for (pid_t& game : games) {
            int status = 0;
            if (game > 0 && ::waitpid(game, &status, WNOHANG) == game) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << "a flush failed in one game";
                game = 0;
                --alive;
            }
        }
    }
    EXPECT_GT(reads, 0);
    const Store after(path_);
    EXPECT_TRUE(after.getBool("start"));
    // Each game's last value, whichever saved last.
    EXPECT_EQ(after.getFloat("game0"), kFlushes - 1);
    EXPECT_EQ(after.getFloat("game1"), kFlushes - 1);
    EXPECT_EQ(storeLogLines(), 0);
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(StoreTest, OnlyStaleTemporariesAreCleanedUp) {
    const fs::path stale = dir_ / "store.txt.tmp.AbC123";
    const fs::path fresh = dir_ / "store.txt.tmp.XyZ789";
    const fs::path other = dir_ / "other.tmp.AbC123";
    for (const fs::path& p : {stale, fresh, other}) {
        writeFile(p, "planecare-store 1\n");
    }
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(stale, old);
    fs::last_write_time(other, old);
    Store s(path_);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh)) << "may be another game's flush under way";
    EXPECT_TRUE(fs::exists(other)) << "not this store's";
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
    const std::vector<fs::path> left = temporaries(dir_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(readFile(left[0]).find("NewKey"), std::string::npos);
    EXPECT_EQ(readFile(path_), before);
    Store after(path_);
    EXPECT_TRUE(after.getBool("VideoLock_3"));
    EXPECT_EQ(after.getFloat("AdScaleRatio"), 0.75f);
    EXPECT_FALSE(after.getBool("NewKey"));
    EXPECT_EQ(storeLogLines(), 0);

    // The next save works beside the leftover, which goes once it is stale.
    after.setBool("NewKey", true);
    ASSERT_TRUE(after.flush());
    EXPECT_TRUE(Store(path_).getBool("NewKey"));
    fs::last_write_time(left[0], fs::file_time_type::clock::now() - std::chrono::hours(1));
    Store(path_).flush();
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(StoreTest, ADamagedStoreKeepsEveryWholeValidKeyAndIsStillSetAside) {
    const std::string head = "planecare-store 1\nbool VideoLock_1 true\n";
    struct Case {
        const char* what;
        std::string text;
        std::map<std::string, Store::Value> kept;
    };
    const Case cases[] = {
        {"a float cut short (digits may be lost)",
         head + "float AdScaleRatio 0.902",
         {{"VideoLock_1", true}}},
        {"a line cut in its key", head + "bool VideoLo", {{"VideoLock_1", true}}},
        {"a number out of range",
         head + "float AdScaleRatio 1e999\nbool VideoLock_3 true\n",
         {{"VideoLock_1", true}, {"VideoLock_3", true}}},
        {"a stray line among whole ones",
         "planecare-store 1\n\x01\x02garbage\nbool VideoLock_2 true\nfloat AdScaleRatio 0.5\n",
         {{"VideoLock_2", true}, {"AdScaleRatio", 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        clearLogHistory();
        writeFile(path_, c.text);
        {
            Store s(path_);
            EXPECT_EQ(s.values(), c.kept);
            EXPECT_EQ(storeLogLines(), 1);
            EXPECT_EQ(readFile(path_ + ".corrupt"), c.text) << "set aside whole";
            EXPECT_FALSE(fs::exists(path_));
            // What was kept is saved again at once by the next flush, even with nothing new.
            ASSERT_TRUE(s.flush());
        }
        EXPECT_EQ(Store(path_).values(), c.kept);
        EXPECT_EQ(storeLogLines(), 1);
    }
}

TEST_F(StoreTest, AWholeBoolAtTheEndWithoutItsNewlineIsNoDamage) {
    writeFile(path_, "planecare-store 1\nfloat AdScaleRatio 1\nbool VideoLock_2 true");
    Store s(path_);
    EXPECT_TRUE(s.getBool("VideoLock_2"));
    EXPECT_EQ(s.getFloat("AdScaleRatio"), 1.0f);
    EXPECT_EQ(storeLogLines(), 0);
    EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
}

// A store this game may not read, or in a folder it may not write, is not damage: the file stays
// exactly as it is and the game plays on without saving, with one line.
TEST_F(StoreTest, AStoreTheGameMayNotReadOrWriteIsLeftAsItIs) {
    if (!unprivileged::permissionsBind(dir_.string())) {
        const unprivileged::WithoutFileOverride lowered;
        if (!unprivileged::permissionsBind(dir_.string())) {
            GTEST_SKIP() << unprivileged::kCannotBind;
        }
    }
    const std::string saved = "planecare-store 1\nbool VideoLock_1 true\n";
    struct Case {
        const char* what;
        mode_t fileMode, folderMode;
        const char* said;
        bool readable; // whether the game still sees what the file holds
    };
    const Case cases[] = {
        {"a file of mode 000", 0, 0755, "may not read (Permission denied)", false},
        {"a folder the game cannot write", 0644, 0555, "cannot write (Permission denied)", true},
        {"a folder the game cannot look into", 0644, 0, "may not read (Permission denied)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(dir_.c_str(), 0700);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writeFile(path_, saved);
        ::chmod(path_.c_str(), c.fileMode);
        ::chmod(dir_.c_str(), c.folderMode);
        clearLogHistory();
        {
            const unprivileged::WithoutFileOverride lowered;
            Store s(path_);
            EXPECT_FALSE(s.saves());
            EXPECT_EQ(s.getBool("VideoLock_1"), c.readable);
            s.setBool("VideoLock_2", true);
            EXPECT_TRUE(s.getBool("VideoLock_2")) << "the game goes on with it";
            EXPECT_FALSE(s.flush());
            EXPECT_FALSE(s.flush());
        }
        const std::vector<std::string> lines = logHistory();
        ASSERT_EQ(storeLogLines(), 1);
        EXPECT_NE(lines.back().find(c.said), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("playing without saving"), std::string::npos);
        ::chmod(dir_.c_str(), 0700);
        struct stat st {};
        ASSERT_EQ(::stat(path_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.fileMode);
        ::chmod(path_.c_str(), 0644);
        EXPECT_EQ(readFile(path_), saved);
        EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
        EXPECT_TRUE(temporaries(dir_).empty());
    }
}

int gWrites = 0;

TEST_F(StoreTest, AFlushWithNothingChangedWritesNothing) {
    Store::setBeforeRenameHookForTests([] { ++gWrites; });
    gWrites = 0;
    {
        Store s(path_);
        EXPECT_TRUE(s.flush()) << "nothing to save is no failure";
        EXPECT_FALSE(fs::exists(path_));
        s.setBool("isAdLoaded", true);
        s.setFloat("AdScaleRatio", 0.9f);
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(gWrites, 1);
        for (int i = 0; i < 1000; ++i) {
            s.setBool("isAdLoaded", true);
            s.setFloat("AdScaleRatio", 0.9f);
            ASSERT_TRUE(s.flush());
        }
        EXPECT_EQ(gWrites, 1);
        // Changed and changed back before the flush: the file already holds it.
        s.setFloat("AdScaleRatio", 0.5f);
        s.setFloat("AdScaleRatio", 0.9f);
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(gWrites, 1);
        s.setFloat("AdScaleRatio", 0.5f);
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(gWrites, 2);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    {
        Store again(path_); // the next launch, which sets what is there already
        again.setFloat("AdScaleRatio", 0.5f);
        ASSERT_TRUE(again.flush());
    }
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(gWrites, 2);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was not replaced";
    EXPECT_TRUE(temporaries(dir_).empty());
}

// Two games that have both read the store before either saves, the worst moment: each one's
// save keeps what the other saved. A real process each, released together.
TEST_F(StoreTest, TwoGamesThatReadTheStoreBeforeEitherSavesKeepEachOthersUnlocks) {
    constexpr int kTrials = 100;
    int lost = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        fs::remove(path_);
        {
            Store first(path_);
            first.setFloat("AdScaleRatio", 1.0f);
            ASSERT_TRUE(first.flush());
        }
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const char* keys[2] = {"VideoLock_1", "VideoLock_2"};
        pid_t games[2] = {};
        for (int g = 0; g < 2; ++g) {
            games[g] = ::fork();
            ASSERT_GE(games[g], 0);
            if (games[g] == 0) {
                Store s(path_);
                char byte = 'r';
                bool ok = ::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1;
                s.setBool(keys[g], true);
                ok = s.flush() && ok;
                ::_exit(ok ? 0 : 1);
            }
        }
        char bytes[2] = {};
        ASSERT_EQ(::read(ready[0], bytes, 1) + ::read(ready[0], bytes + 1, 1), 2);
        ASSERT_EQ(::write(go[1], "gg", 2), 2);
        for (const pid_t game : games) {
            int status = 0;
            ASSERT_EQ(::waitpid(game, &status, 0), game);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (const int fd : {ready[0], ready[1], go[0], go[1]}) {
            ::close(fd);
        }
        const Store after(path_);
        for (const char* key : keys) {
            lost += after.getBool(key) ? 0 : 1;
        }
        EXPECT_EQ(after.getFloat("AdScaleRatio"), 1.0f);
    }
    std::printf("two processes on one store: %d trials, %d unlocks lost\n", kTrials, lost);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(storeLogLines(), 0);
    EXPECT_TRUE(temporaries(dir_).empty());
}

int gLockedFd = -1;

// While one game saves (it has read the file again and not yet written it), another game's save
// waits for it, and then keeps what it wrote.
TEST_F(StoreTest, ASaveWaitsForTheLockAnotherGameHoldsWhileItSaves) {
    int locked[2], go[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        Store s(path_);
        s.setBool("VideoLock_1", true);
        gLockedFd = locked[1];
        Store::setUnderLockHookForTests([] {
            char byte = 'l';
            if (::write(gLockedFd, &byte, 1) == 1) {
                ::usleep(300 * 1000); // the other game's save comes now
            }
        });
        ::_exit(s.flush() ? 0 : 1);
    }
    const pid_t waiter = ::fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) {
        Store s(path_); // read before the holder has saved
        char byte = 0;
        bool ok = ::read(go[0], &byte, 1) == 1;
        s.setBool("VideoLock_2", true);
        ::_exit(s.flush() && ok ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(locked[0], &byte, 1), 1);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    for (const pid_t game : {holder, waiter}) {
        int status = 0;
        ASSERT_EQ(::waitpid(game, &status, 0), game);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const int fd : {locked[0], locked[1], go[0], go[1]}) {
        ::close(fd);
    }
    const Store after(path_);
    EXPECT_TRUE(after.getBool("VideoLock_1"));
    EXPECT_TRUE(after.getBool("VideoLock_2"));
}

TEST_F(StoreTest, ASaveKeepsWhatAnotherGameSavedAndAnUnlockOnceSetStaysSet) {
    Store mine(path_);
    mine.keepOnceTrue("VideoLock_1");
    {
        Store other(path_);
        other.setBool("VideoLock_1", true);
        other.setBool("VideoLock_3", true);
        other.setFloat("AdScaleRatio", 0.9f);
        ASSERT_TRUE(other.flush());
    }
    // This game read the store before: it holds none of that, and changes two keys of its own.
    mine.setBool("VideoLock_1", false);
    mine.setFloat("AdScaleRatio", 0.5f);
    ASSERT_TRUE(mine.flush());
    const Store after(path_);
    EXPECT_TRUE(after.getBool("VideoLock_1")) << "once set, it stays set";
    EXPECT_TRUE(after.getBool("VideoLock_3")) << "a key this game did not change";
    EXPECT_EQ(after.getFloat("AdScaleRatio"), 0.5f) << "the key this game changed last";
    // And this game sees what the other saved.
    EXPECT_TRUE(mine.getBool("VideoLock_3"));
    EXPECT_TRUE(mine.getBool("VideoLock_1"));
    mine.setBool("VideoLock_1", false);
    EXPECT_TRUE(mine.getBool("VideoLock_1"));
}

TEST_F(StoreTest, ALockFileThatIsNoFileIsNeverFollowedAndTheSaveGoesOn) {
    const fs::path victim = dir_ / "victim";
    writeFile(victim, "not the game's");
    fs::create_symlink(victim, path_ + ".lock");
    Store s(path_);
    s.setBool("VideoLock_2", true);
    ASSERT_TRUE(s.flush());
    s.setBool("VideoLock_3", true);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(readFile(victim), "not the game's");
    EXPECT_TRUE(fs::is_symlink(path_ + ".lock"));
    EXPECT_TRUE(Store(path_).getBool("VideoLock_3"));
    EXPECT_EQ(storeLogLines(), 1) << "said once";
}

// Beyond a file-size limit the write fails with EFBIG once SIGXFSZ is ignored (as the game
// does): the old store stays, the temporary file goes, and the failure is one line.
TEST_F(StoreTest, AFileSizeLimitFailsTheSaveAndKeepsTheOldStore) {
    const std::string old = "planecare-store 1\nbool VideoLock_1 true\n";
    writeFile(path_, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Store s(path_);
        s.setFloat("AdScaleRatio", 1.0f);
        const bool saved = s.flush();
        const std::vector<std::string> lines = logHistory();
        const bool said = lines.size() == 1 && lines[0].find("File too large") != std::string::npos;
        ::_exit(!saved && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path_), old);
    EXPECT_TRUE(temporaries(dir_).empty());
}

} // namespace
} // namespace engine
