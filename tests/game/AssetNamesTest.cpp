// Asset names: every picture, sound and particle description that the game's code names in a
// string literal exists in the built assets folder, and every particle description there is a
// plist whose texture lies beside it. A literal with one integer format ("Level%d.png") stands
// for the files numbered 1, 2, ... that exist in a row, of which there must be at least one.
// Names put together at run time from other pieces are not seen. Needs PLANECARE_SOURCE_DIR,
// PLANECARE_ASSETS_DIR (the assets target builds it) and pugixml.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the game's asset names in two steps: small scanners that work on text, and tests that run
// them over the real folders. assetLiterals pulls names with their lines out of source text,
// parseNumbered and expandNumbered turn a format into the files it stands for, and plistProblem
// judges one particle description. Whether a file exists is asked through a function passed in, so
// the AssetNamesScanner tests use made-up file names while the AssetNames tests ask the disk. The
// disk tests need the assets folder built first and collect their findings before failing, so one
// run shows the whole list.
const char* const kGameFolders[] = {"app", "bridge", "menus", "levels", "harness"};
const char* const kSourceExtensions[] = {".cpp", ".h", ".hpp", ".cc", ".inl"};
const char* const kAssetExtensions[] = {".png", ".mp3", ".plist"};

using Exists = std::function<bool(const std::string&)>;

// A name found in the code and the line its literal starts on, counted from 1. The defaulted
// comparison lets a test compare whole lists of them.
struct Literal {
    std::string text;
    int line = 0;
    bool operator==(const Literal&) const = default;
};

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Looks at the end of the text alone and minds case: "home.png" counts, "home.PNG" and "notes.txt"
// do not.
bool isAssetName(std::string_view s) {
    return std::any_of(std::begin(kAssetExtensions), std::end(kAssetExtensions),
                       [&](const char* ext) { return endsWith(s, ext); });
}

// String literals in C++ code that end in an asset extension. Comments, character literals,
// escaped quotes and raw strings are stepped over so that a quote inside them does not derail
// the scan; a quote right after a digit is a digit separator (1'000).
std::vector<Literal> assetLiterals(std::string_view code) {
    std::vector<Literal> found;
    int line = 1;
    size_t i = 0;
    // Moves i forward and adds the line breaks passed over, so line stays right across comments
    // and literals that span lines. The target must lie between i and the end of the code, which
    // is why callers cap it with code.size().
    auto advance = [&](size_t to) {
        line += static_cast<int>(std::count(code.begin() + i, code.begin() + to, '\n'));
        i = to;
    };
    while (i < code.size()) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        if (c == '/' && next == '/') {
            // Stops on the line break itself, which the last branch then counts. On a last line
            // without one, find gives npos, the largest size_t, and min turns that into the end of
            // the code.
            advance(std::min(code.find('\n', i), code.size()));
        } else if (c == '/' && next == '*') {
            const size_t end = code.find("*/", i + 2);
            // The + 2 steps over the closing mark; a comment that is never closed swallows the
            // rest of the code.
            advance(end == std::string_view::npos ? code.size() : end + 2);
        } else if (c == '"' && i > 0 && code[i - 1] == 'R') {
            // Here i is at the quote after the R, so the delimiter is what lies between that quote
            // and the opening bracket.
            const size_t open = code.find('(', i);
            if (open == std::string_view::npos) {
                break;
            }
            // The literal ends only at its own delimiter: R"code( is closed by )code" and R"( by
            // )", so a lone quote inside does not end it.
            const std::string close = ")" + std::string(code.substr(i + 1, open - i - 1)) + "\"";
            const size_t end = code.find(close, open);
            // Taken before advance moves line past the literal, so that a raw string over several
            // lines is reported where it starts.
            const int at = line;
            const size_t stop = end == std::string_view::npos ? code.size() : end;
            std::string text(code.substr(open + 1, stop - open - 1));
            // Without a closing mark stop is already the end of the code, and adding the mark's
            // length would go beyond it; min holds it there.
            advance(std::min(stop + close.size(), code.size()));
            if (isAssetName(text)) {
                found.push_back({std::move(text), at});
            }
        } else if (c == '"' ||
                   (c == '\'' &&
                    !(i > 0 && std::isdigit(static_cast<unsigned char>(code[i - 1]))))) {
            std::string text;
            size_t j = i + 1;
            // Ends at the matching quote or at the line's end, so a stray quote cannot swallow the
            // lines that follow.
            for (; j < code.size() && code[j] != c && code[j] != '\n'; ++j) {
                // The backslash is dropped and the character after it kept without being tested as
                // a closing quote: quote \" inside.png is stored as quote " inside.png. Other
                // escapes are not translated, so \n becomes a plain n.
                if (code[j] == '\\' && j + 1 < code.size()) {
                    ++j;
                }
                text += code[j];
            }
            const int at = line;
            // Steps over the closing quote, or over the line break the literal stopped at, which
            // advance then counts.
            advance(std::min(j + 1, code.size()));
            // Character literals go through the same loop only to be stepped over; they are not
            // collected.
            if (c == '"' && isAssetName(text)) {
                found.push_back({std::move(text), at});
            }
        } else {
            ++i;
            if (c == '\n') {
                ++line;
            }
        }
    }
    return found;
}

// A name with one integer format in it, such as "Level%d.png" or "Star%02u.png".
struct NumberedName {
    // What stands before and after the format. "Star%02u.png" gives "Star" and ".png" with width 2
    // and zeroPad set; width 0 means no padding.
    std::string prefix, suffix;
    int width = 0;
    bool zeroPad = false;

    // Pads as printf would: with width 2 and zeroPad, 1 becomes "01" and 10 stays as it is. A
    // number longer than the width is not cut.
    std::string withNumber(int n) const {
        std::string digits = std::to_string(n);
        if (static_cast<int>(digits.size()) < width) {
            digits.insert(0, width - digits.size(), zeroPad ? '0' : ' ');
        }
        return prefix + digits + suffix;
    }
};

// Gives nothing for a name without a percent sign, with a conversion other than d, i or u, or with
// a second percent sign. The caller tells the first case apart itself by looking for the sign.
std::optional<NumberedName> parseNumbered(const std::string& name) {
    const size_t pct = name.find('%');
    if (pct == std::string::npos) {
        return std::nullopt;
    }
    NumberedName numbered;
    size_t j = pct + 1;
    // A leading 0 is the padding flag and not part of the width, so it is taken before the digits
    // are read.
    if (j < name.size() && name[j] == '0') {
        numbered.zeroPad = true;
        ++j;
    }
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) {
        numbered.width = numbered.width * 10 + (name[j++] - '0');
    }
    // The end is tested first because name[j] is read next. The search for another percent sign
    // starts at the conversion letter, so "%d-%d.png" is refused at its second format; "%%" fails
    // sooner, as % is no conversion letter here.
    if (j >= name.size() || std::string_view("diu").find(name[j]) == std::string_view::npos ||
        name.find('%', j) != std::string::npos) {
        return std::nullopt;
    }
    numbered.prefix = name.substr(0, pct);
    numbered.suffix = name.substr(j + 1);
    return numbered;
}

// The files numbered 1, 2, ... that exist without a gap; empty when not even the first does.
std::vector<std::string> expandNumbered(const NumberedName& name, const Exists& exists) {
    // An upper bound on the row, so the loop ends even when exists says yes to every name.
    constexpr int kMostNumbers = 1000;
    std::vector<std::string> found;
    // The first gap ends the row: with Level1, Level2 and Level4 there, the result is Level1 and
    // Level2.
    for (int n = 1; n <= kMostNumbers && exists(name.withNumber(n)); ++n) {
        found.push_back(name.withNumber(n));
    }
    return found;
}

// What is wrong with a particle description, or "" when it is a plist whose top-level dict holds
// keys with plain values and a textureFileName that exists.
std::string plistProblem(const std::string& text, const Exists& textureExists) {
    // The checks run from the outside in and the first failure is returned, so a description with
    // several faults shows one at a time.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_string(text.c_str());
    if (!parsed) {
        return std::string("not XML: ") + parsed.description();
    }
    // Asking an empty pugixml node for a child gives another empty node, so a missing plist needs
    // no test of its own.
    const pugi::xml_node dict = doc.child("plist").child("dict");
    if (!dict) {
        return "no <plist><dict>";
    }
    std::string texture;
    bool hasTexture = false;
    // Keys and values are siblings in the dict, not nested, so each pass takes two nodes: the key
    // and the value after it.
    for (pugi::xml_node key = dict.first_child(); key; key = key.next_sibling()) {
        const std::string keyName = key.child_value();
        if (std::string_view(key.name()) != "key") {
            return "<" + std::string(key.name()) + "> where a <key> belongs";
        }
        // For a last key with nothing after it this is an empty node with an empty name, which the
        // type test below refuses like a wrong type.
        const pugi::xml_node value = key.next_sibling();
        const std::string_view type = value.name();
        if (type != "real" && type != "integer" && type != "string" && type != "true" &&
            type != "false") {
            return "key " + keyName + " has no plain value";
        }
        if (type == "real" || type == "integer") {
            std::istringstream number(value.child_value());
            double v = 0;
            // The whole text must be one number: "ninety" fails the first read, "90 deg" leaves
            // text behind and fails the second. Space around the number is allowed.
            if (!(number >> v) || !(number >> std::ws).eof()) {
                return "key " + keyName + " is not a number: '" + value.child_value() + "'";
            }
        }
        // If the key is repeated, the last one counts.
        if (keyName == "textureFileName") {
            texture = value.child_value();
            hasTexture = true;
        }
        // Puts the loop on the value, so that its own step lands on the next key. Without this the
        // value would be judged as a key and refused.
        key = value;
    }
    if (!hasTexture || texture.empty()) {
        return "no textureFileName";
    }
    if (!textureExists(texture)) {
        return "texture " + texture + " is missing";
    }
    return "";
}

// A file that cannot be opened reads as empty text: a source then yields no names, while a plist
// is reported as a problem.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isGameSource(const fs::path& path) {
    return std::any_of(std::begin(kSourceExtensions), std::end(kSourceExtensions),
                       [&](const char* ext) { return path.extension() == ext; });
}

const fs::path kAssets = PLANECARE_ASSETS_DIR;

// A folder of that name does not count as the asset.
bool assetExists(const std::string& name) {
    return fs::is_regular_file(kAssets / name);
}

TEST(AssetNamesScanner, FindsAssetLiteralsAndStepsOverCommentsCharsAndRawStrings) {
    const std::string_view code = R"code(// "commented.png" is no name
/* nor "block.mp3",
   'nor this' */ auto home = "home.png"; char quote = '"'; int many = 1'000'000;
auto odd = "quote \" inside.png"; auto raw = R"(raw "hidden.png")"; auto text = "notes.txt";
play("Indian Sound.mp3");
auto numbered = "Level%d.png"; load("ToolCompleteParticle.plist");
)code";
    const std::vector<Literal> expected = {{"home.png", 3},
                                           {"quote \" inside.png", 4},
                                           {"Indian Sound.mp3", 5},
                                           {"Level%d.png", 6},
                                           {"ToolCompleteParticle.plist", 6}};
    EXPECT_EQ(assetLiterals(code), expected);
}

// Level4.png lies beyond a gap and must be left out, the Star files need the zero padding to be
// found, and Card%i.png is a valid format with no files, so its list is empty.
TEST(AssetNamesScanner, ExpandsNumberedNamesToTheFilesThatExistInARow) {
    const std::set<std::string> files = {"Level1.png", "Level2.png", "Level4.png", "Star01.png",
                                         "Star02.png"};
    const Exists exists = [&](const std::string& n) { return files.count(n) > 0; };
    const struct {
        const char* name;
        std::vector<std::string> found;
    } cases[] = {
        {"Level%d.png", {"Level1.png", "Level2.png"}},
        {"Star%02u.png", {"Star01.png", "Star02.png"}},
        {"Card%i.png", {}},
    };
    for (const auto& c : cases) {
        const std::optional<NumberedName> numbered = parseNumbered(c.name);
        ASSERT_TRUE(numbered) << c.name;
        EXPECT_EQ(expandNumbered(*numbered, exists), c.found) << c.name;
    }
    EXPECT_FALSE(parseNumbered("Level%s.png"));
    EXPECT_FALSE(parseNumbered("%d-%d.png"));
}

// Each bad text has one fault, so the expected message shows which check caught it. The words
// after "not XML: " are pugixml's own and must match the library exactly. In the first angle case
// the next key stands where the value should be.
TEST(AssetNamesScanner, JudgesParticleDescriptions) {
    const Exists exists = [](const std::string& n) { return n == "fx_spark.png"; };
    auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    };
    const std::string texture = "<key>textureFileName</key><string>fx_spark.png</string>";
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {plist("<key>maxParticles</key><integer>80</integer><key>angle</key><real>90</real>"
               "<key>on</key><true/>" +
               texture),
         ""},
        {"<plist><dict>", "not XML: Start-end tags mismatch"},
        {"<plist><array/></plist>", "no <plist><dict>"},
        {plist("<key>angle</key>" + texture), "key angle has no plain value"},
        {plist("<key>angle</key><real>ninety</real>" + texture),
         "key angle is not a number: 'ninety'"},
        {plist("<key>maxParticles</key><integer>80</integer>"), "no textureFileName"},
        {plist("<key>textureFileName</key><string>gone.png</string>"),
         "texture gone.png is missing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plistProblem(c.text, exists), c.problem) << c.text;
    }
}

TEST(AssetNames, EveryNameInTheGameCodeExists) {
    ASSERT_TRUE(fs::is_directory(kAssets)) << kAssets << " is missing: build the assets target";
    const fs::path source = PLANECARE_SOURCE_DIR;
    // Each name is checked once however often the code uses it, since emplace leaves an existing
    // entry alone. Folder iteration has no fixed order, so the place shown for a name used in
    // several files of a folder may differ between machines.
    std::map<std::string, std::string> names; // name -> where it is first seen
    int files = 0;
    for (const char* folder : kGameFolders) {
        // A folder the source tree does not have is passed over, not reported.
        if (!fs::is_directory(source / folder)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            if (!entry.is_regular_file() || !isGameSource(entry.path())) {
                continue;
            }
            ++files;
            const std::string where = fs::relative(entry.path(), source).string();
            for (const Literal& l : assetLiterals(readFile(entry.path()))) {
                names.emplace(l.text, where + ":" + std::to_string(l.line));
            }
        }
    }

    std::vector<std::string> missing, skipped;
    int checked = 0;
    for (const auto& [name, where] : names) {
        if (name.find('%') == std::string::npos) {
            ++checked;
            if (!assetExists(name)) {
                missing.push_back(name + "  (" + where + ")");
            }
        } else if (const std::optional<NumberedName> numbered = parseNumbered(name)) {
            const std::vector<std::string> found = expandNumbered(*numbered, assetExists);
            // Counts the files behind the format, not the name, so the total printed below is of
            // files looked up and can exceed the number of names.
            checked += static_cast<int>(found.size());
            if (found.empty()) {
                // Names the first file that was looked for, such as "Level%d.png as Level1.png",
                // because the format itself is no file name.
                missing.push_back(name + " as " + numbered->withNumber(1) + "  (" + where + ")");
            } else {
                std::cout << "[ numbered ] " << name << ": " << found.front() << " .. "
                          << found.back() << " (" << found.size() << " files)\n";
            }
        } else {
            // A name such as "Level%s.png" cannot be turned into files here; it is printed further
            // down and does not fail the test.
            skipped.push_back(name + "  (" + where + ")");
        }
    }
    std::cout << "[ names    ] " << names.size() << " asset names in " << files
              << " game source files, " << checked << " files checked in " << kAssets << "\n";
    for (const std::string& s : skipped) {
        std::cout << "[ skipped  ] " << s << ": format other than one integer, not checked\n";
    }

    std::ostringstream message;
    for (const std::string& m : missing) {
        message << "\n  " << m;
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " named assets are missing from " << kAssets
                                 << ":" << message.str();
}

TEST(AssetNames, EveryParticleDescriptionParsesAndHasItsTexture) {
    ASSERT_TRUE(fs::is_directory(kAssets)) << kAssets << " is missing: build the assets target";
    std::vector<std::string> problems;
    int count = 0;
    // Looks at the top of the assets folder only; descriptions in subfolders are not visited.
    for (const auto& entry : fs::directory_iterator(kAssets)) {
        if (entry.path().extension() != ".plist") {
            continue;
        }
        ++count;
        // The texture is looked for in the description's own folder, and only a regular file
        // counts.
        const std::string problem = plistProblem(readFile(entry.path()), [&](const std::string& n) {
            return fs::is_regular_file(entry.path().parent_path() / n);
        });
        if (!problem.empty()) {
            // Kept with the file's name, because plistProblem sees only the text and cannot say
            // which description it came from.
            problems.push_back(entry.path().filename().string() + ": " + problem);
        }
    }
    std::cout << "[ plists   ] " << count << " particle descriptions in " << kAssets << "\n";
    std::ostringstream message;
    for (const std::string& p : problems) {
        message << "\n  " << p;
    }
    EXPECT_TRUE(problems.empty()) << problems.size()
                                  << " bad particle descriptions:" << message.str();
}

} // namespace
