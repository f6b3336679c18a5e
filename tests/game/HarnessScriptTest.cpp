// The script format as a script's author meets it: every kind of line, what it reads as, the
// exact error line for each kind of mistake, and the bounds that keep a careless script from
// running for hours or filling the memory.
#include "../Bounded.h"
#include "harness/Script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace gametest {
namespace {

using harness::ScriptCommand;
using Kind = ScriptCommand::Kind;

struct ValidCase {
    const char* line;
    ScriptCommand expected;
};

// Fields that a helper does not set keep the defaults of ScriptCommand. As the test compares the
// fields one by one, a line that fills in something its kind does not use fails as well.
ScriptCommand make(Kind kind) {
    ScriptCommand c;
    c.kind = kind;
    return c;
}
ScriptCommand seconds(Kind kind, double s) {
    ScriptCommand c = make(kind);
    c.seconds = s;
    return c;
}
ScriptCommand at(Kind kind, float x, float y) {
    ScriptCommand c = make(kind);
    c.point = {x, y};
    return c;
}
// For lines that name a finger. Those without one go through at(), which leaves the default in
// place.
ScriptCommand fingerAt(Kind kind, float x, float y, int finger) {
    ScriptCommand c = at(kind, x, y);
    c.finger = finger;
    return c;
}
// The start goes into point and the end into to. The count of moves has no default here, so a case
// for a line that leaves it out must spell out the 30 it expects.
ScriptCommand drag(float x1, float y1, float x2, float y2, double s, int n, int finger = 0) {
    ScriptCommand c = fingerAt(Kind::Drag, x1, y1, finger);
    c.to = {x2, y2};
    c.seconds = s;
    c.moves = n;
    return c;
}
ScriptCommand key(int code) {
    ScriptCommand c = make(Kind::Key);
    c.key = code;
    return c;
}
// Serves both kinds of host line; the 0 or 1 at the end of the line becomes flag.
ScriptCommand host(Kind kind, bool flag) {
    ScriptCommand c = make(kind);
    c.flag = flag;
    return c;
}
ScriptCommand file(Kind kind, const char* f) {
    ScriptCommand c = make(kind);
    c.file = f;
    return c;
}

class ValidLineTest : public ::testing::TestWithParam<ValidCase> {};

// Parses a single line with no newline after it, so a last line without one has to be read too.
// Line numbers start at 1.
TEST_P(ValidLineTest, ReadsAsDocumented) {
    const harness::Script script = harness::parseScript(GetParam().line, "s.txt");
    ASSERT_TRUE(script.ok()) << script.error;
    ASSERT_EQ(script.commands.size(), 1u);
    const ScriptCommand& got = script.commands[0];
    const ScriptCommand& want = GetParam().expected;
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.point, want.point);
    EXPECT_EQ(got.to, want.to);
    EXPECT_DOUBLE_EQ(got.seconds, want.seconds);
    EXPECT_EQ(got.moves, want.moves);
    EXPECT_EQ(got.finger, want.finger);
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.flag, want.flag);
    EXPECT_EQ(got.file, want.file);
    EXPECT_EQ(got.line, 1);
}

// Between them the cases fix the loose ends of the format: tabs and runs of blanks separate words,
// a trailing "\r" from a Windows file is dropped, and a number may start with a point or a plus
// sign. A file name runs to the end of the line, so "state 1.json" keeps its blank, and a dump
// without a name gives an empty one. The move with hundreds of decimals is too small for a float
// and has to read as 0, not as an error.
INSTANTIATE_TEST_SUITE_P(
    Lines, ValidLineTest,
    ::testing::Values(
        ValidCase{"wait 3", seconds(Kind::Wait, 3)},
        ValidCase{"wait 0.25", seconds(Kind::Wait, 0.25)},
        ValidCase{"wait .5", seconds(Kind::Wait, 0.5)}, ValidCase{"wait 0", seconds(Kind::Wait, 0)},
        ValidCase{"down 512 384", at(Kind::Down, 512, 384)},
        ValidCase{"move -128 10.5", at(Kind::Move, -128, 10.5f)},
        ValidCase{"up 1 2", at(Kind::Up, 1, 2)}, ValidCase{"cancel 3 4", at(Kind::Cancel, 3, 4)},
        ValidCase{"  tap\t929   346  ", at(Kind::Tap, 929, 346)},
        ValidCase{"tap 1 2\r", at(Kind::Tap, 1, 2)},
        ValidCase{"drag 100 200 300 400 1.5", drag(100, 200, 300, 400, 1.5, 30)},
        ValidCase{"drag 0 0 10 0 0.5 5", drag(0, 0, 10, 0, 0.5, 5)},
        // A second finger; the mouse and a line without one are finger 0.
        ValidCase{"down 512 384 1", fingerAt(Kind::Down, 512, 384, 1)},
        ValidCase{"move 1 2 0", fingerAt(Kind::Move, 1, 2, 0)},
        ValidCase{"up 1 2 9", fingerAt(Kind::Up, 1, 2, 9)},
        ValidCase{"cancel 3 4 +2", fingerAt(Kind::Cancel, 3, 4, 2)},
        ValidCase{"tap 1 2 3", fingerAt(Kind::Tap, 1, 2, 3)},
        ValidCase{"drag 0 0 10 0 0.5 5 1", drag(0, 0, 10, 0, 0.5, 5, 1)},
        ValidCase{"key back", key(6)}, ValidCase{"key 42", key(42)},
        ValidCase{"background", make(Kind::Background)},
        ValidCase{"foreground", make(Kind::Foreground)},
        ValidCase{"host banner-loaded 1", host(Kind::BannerLoaded, true)},
        ValidCase{"host banner-loaded 0", host(Kind::BannerLoaded, false)},
        ValidCase{"host video-closed 1", host(Kind::VideoClosed, true)},
        ValidCase{"dump", file(Kind::Dump, "")},
        ValidCase{"dump out/state 1.json", file(Kind::Dump, "out/state 1.json")},
        ValidCase{"shot menu.png", file(Kind::Shot, "menu.png")},
        ValidCase{"quit", make(Kind::Quit)},
        // The bounds themselves.
        ValidCase{"wait 3600", seconds(Kind::Wait, 3600)},
        ValidCase{"tap -10000 10000", at(Kind::Tap, -10000, 10000)},
        ValidCase{"drag 0 0 1 1 3600 1000", drag(0, 0, 1, 1, 3600, 1000)},
        ValidCase{"move 0.000000000000000000000000000000000000000000000000000000000000000000000"
                  "000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "000000000000000000000000000000000000000000000000000000000000000000000000001 5",
                  at(Kind::Move, 0, 5)}));

class InvalidLineTest : public ::testing::TestWithParam<const char*> {};

// The blank second line counts, so the bad line is number 3. The good lines before and after it
// show that an error drops the whole script, including commands read before it. The line appears
// unchanged in the message because the cases are short and printable.
TEST_P(InvalidLineTest, FailsWithTheLineNumberAndText) {
    const std::string line = GetParam();
    const harness::Script script =
        harness::parseScript("wait 1\n\n" + line + "\nwait 2\n", "s.txt");
    EXPECT_FALSE(script.ok());
    EXPECT_TRUE(script.commands.empty()) << "nothing of a bad script runs";
    EXPECT_EQ(script.error, "s.txt:3: cannot parse '" + line + "'");
}

// Near misses of valid lines. Words are case-sensitive, numbers take no exponent or unit, and a
// comment cannot follow a command. In "tap 1 2 3 4" the 3 would be a finger and the 4 is one too
// many. A drag needs at least one move, and its moves must be a whole number. A shot, unlike a
// dump, needs a file name, and one ending in .jpg is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, InvalidLineTest,
    ::testing::Values("tapp 1 2", "Tap 1 2", "wait", "wait -1", "wait 1s", "wait 1e3", "wait 1 2",
                      "tap 1", "tap 1 2 3 4", "tap x 2", "tap 1. 2..", "down 1,2", "drag 1 2 3 4",
                      "drag 1 2 3 4 1 0", "drag 1 2 3 4 1 2.5", "drag 1 2 3 4 -1", "key",
                      "key enter", "key 6.5", "key -1", "background now", "quit 0", "host",
                      "host banner-loaded", "host banner-loaded 2", "host banner-loaded true",
                      "host video-opened 1", "shot", "shot menu.jpg", "tap 1 2 # tap it",
                      // Fingers are whole numbers, and a drag names one only after its moves.
                      "down 1 2 x", "down 1 2 1.5", "up 1 2 -1", "drag 1 2 3 4 1 5 0.5",
                      "drag 1 2 3 4 1 5 1 1"));

// A line that is well formed but asks for too much, with the limit that the message must quote.
struct BoundCase {
    const char* line;
    const char* bound;
};

class OutOfBoundsLineTest : public ::testing::TestWithParam<BoundCase> {};

// Here the message says "cannot run" and names the limit, where a malformed line gets "cannot
// parse". The expected text goes through quoteLine because one of the cases is longer than the 80
// characters that a message shows.
TEST_P(OutOfBoundsLineTest, FailsWithTheLineNumberAndTheBound) {
    const std::string line = GetParam().line;
    const harness::Script script =
        harness::parseScript("wait 1\n\n" + line + "\nwait 2\n", "s.txt");
    EXPECT_TRUE(script.commands.empty()) << "nothing of a bad script runs";
    EXPECT_EQ(script.error,
              "s.txt:3: cannot run '" + harness::quoteLine(line) + "': " + GetParam().bound);
}

// The limits as the error messages word them. They are inclusive: 3600 s, 1000 moves, coordinates
// of 10000 and finger 9 are among the valid lines above.
constexpr const char* kWaits = "a wait lasts at most 3600 s";
constexpr const char* kMoves = "a drag has at most 1000 moves";
constexpr const char* kPlaces = "coordinates lie within -10000..10000";
constexpr const char* kFingers = "a finger is 0 to 9";

// Several cases sit just past a limit, such as 3600.001, 1001 moves, 10000.5 and finger 10, and
// others are far too large for an integer or a float. Those must still be reported as out of
// bounds, not wrap into range or count as unreadable. At 60 frames a second, 1e19 s would be 6e20
// frames, while a signed 64-bit count ends near 9.2e18. A drag's duration falls under the same
// limit as a wait, and its end point under the same one as its start.
INSTANTIATE_TEST_SUITE_P(
    Lines, OutOfBoundsLineTest,
    ::testing::Values(
        // Would run for hours.
        BoundCase{"wait 10000000", kWaits},
        // Would overflow the frame count, so that every later wait took no time.
        BoundCase{"wait 10000000000000000000", kWaits}, BoundCase{"wait 3600.001", kWaits},
        BoundCase{"drag 0 0 1 1 4000", kWaits},
        // 3000 of these would be 6e9 steps.
        BoundCase{"drag 0 0 1 1 0 1000000", kMoves}, BoundCase{"drag 0 0 1 1 0 1001", kMoves},
        BoundCase{"drag 0 0 1 1 0 99999999999999999999999", kMoves},
        // Would become inf or NaN as a float.
        BoundCase{"tap 10000000000000000000000000000000000000000 1", kPlaces},
        BoundCase{"down 1 -10000000000000000000000000000000000000000000000000000000000000000000"
                  "0000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "0000000000000000000000000000000000000000000000000000000000000000000000000000"
                  "0000000000000000000000000000000000000000000000000000000000000000000000000000",
                  kPlaces},
        BoundCase{"move 10000.5 0", kPlaces}, BoundCase{"drag 0 0 0 -20000 1", kPlaces},
        BoundCase{"down 1 2 10", kFingers}, BoundCase{"tap 1 2 99999999999999999999999", kFingers},
        BoundCase{"drag 0 0 1 1 1 5 12", kFingers}));

// Escaping keeps a bad line from sending control sequences to the terminal that shows the error.
// In the UTF-8 check, C3 is followed by "(", which cannot continue a character, so that byte alone
// is escaped. C2 9B is well-formed UTF-8 but encodes a C1 control, so both its bytes are. FF does
// not occur in UTF-8 at all.
TEST(ScriptTest, ABadLineIsQuotedShortWithControlBytesEscaped) {
    EXPECT_EQ(harness::quoteLine("tapp 1 2"), "tapp 1 2");
    EXPECT_EQ(harness::quoteLine("tap\t1\x01\x1b[31m\x7f"), "tap\\t1\\x01\\x1B[31m\\x7F");
    // UTF-8 stays; bytes that are not UTF-8, and C1 controls, are escaped.
    EXPECT_EQ(harness::quoteLine("dump caf\xC3\xA9 \xC3( \xC2\x9B \xFF"),
              "dump caf\xC3\xA9 \\xC3( \\xC2\\x9B \\xFF");
    EXPECT_EQ(harness::quoteLine(std::string(80, 'a')), std::string(80, 'a'));
    // The dots appear only when something was cut: 80 characters pass whole, 81 lose the last one.
    EXPECT_EQ(harness::quoteLine(std::string(81, 'a')), std::string(80, 'a') + "...");
    // The limit counts characters of the line, not of the output: 80 control bytes become 320
    // characters plus the dots.
    EXPECT_EQ(harness::quoteLine(std::string(100, '\x01')), [] {
        std::string s;
        for (int i = 0; i < 80; ++i) {
            s += "\\x01";
        }
        return s + "...";
    }());
}

TEST(ScriptTest, AHugeBinaryLineIsQuotedInEightyCharacters) {
    // 50 MB of words and raw bytes on line 2, once echoed in full.
    constexpr std::size_t kLine = std::size_t{50} << 20;
    std::string text = "wait 1\ntapp ";
    // Reserving up front keeps the text from being copied into ever larger buffers, which would
    // raise the very memory peak that is checked below. The loop adds 7 bytes at a time and so
    // passes kLine by at most 6; with the newline that stays within the spare 16.
    text.reserve(kLine + 16);
    while (text.size() < kLine) {
        text += "x \a\xff y ";
    }
    text += '\n';
    // Skips the 7 bytes of "wait 1\n" and leaves out the final newline. It is a view, so the 50 MB
    // are not copied.
    const std::string_view line = std::string_view(text).substr(7, text.size() - 8);
    const bounded::Watchdog watchdog;
    const harness::Script script = harness::parseScript(text, "s.txt");
    EXPECT_EQ(script.error, "s.txt:2: cannot parse '" + harness::quoteLine(line) + "'");
    // The longest quote is 80 escapes of 4 characters plus the dots, 323 in all; the text around
    // it adds 24.
    EXPECT_LT(script.error.size(), 400u);
    EXPECT_LT(bounded::peakMemoryMb(), bounded::kMemoryMb);
}

TEST(ScriptTest, SkipsBlankAndCommentLinesAndCountsEveryLine) {
    const harness::Script script =
        harness::parseScript("# menu\n\n   \n  # indented comment\nwait 1\r\ntap 2 3", "s.txt");
    ASSERT_TRUE(script.ok()) << script.error;
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].line, 5);
    EXPECT_EQ(script.commands[1].line, 6);
}

// A script without commands is valid. Since a failed parse leaves the list empty as well, callers
// have to ask ok() to tell the two apart.
TEST(ScriptTest, AnEmptyScriptIsFine) {
    EXPECT_TRUE(harness::parseScript("", "s.txt").ok());
    EXPECT_TRUE(harness::parseScript("\n\n# nothing\n", "s.txt").commands.empty());
}

TEST(ScriptTest, LoadsAFileAndNamesItInErrors) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("planecare-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.script").string();
    const std::string bad = (dir / "bad.script").string();
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before it is loaded.
    std::ofstream(good) << "wait 1\ndump\n";
    std::ofstream(bad) << "wait 1\ntapp 1 2\n";

    EXPECT_EQ(harness::loadScript(good).commands.size(), 2u);
    EXPECT_EQ(harness::loadScript(bad).error, bad + ":2: cannot parse 'tapp 1 2'");
    const std::string missing = (dir / "missing.script").string();
    EXPECT_EQ(harness::loadScript(missing).error, missing + ": cannot read the script");
    // A directory can often be opened for reading like a file, so the loader has to turn it down
    // with the same message as a missing path.
    EXPECT_EQ(harness::loadScript(dir.string()).error, dir.string() + ": cannot read the script");
    const std::string fifo = (dir / "fifo.script").string();
    // This has to be an ASSERT: without the pipe, the check below would pass merely because the
    // path is missing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        const bounded::Watchdog watchdog; // an open of it would wait for a writer
        EXPECT_EQ(harness::loadScript(fifo).error, fifo + ": cannot read the script");
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace gametest
