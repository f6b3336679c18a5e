// The desktop opens an address with xdg-open as the program's one argument, with no shell: an
// address full of shell syntax reaches it whole and runs nothing; an address that is not http(s)
// is never handed over. A stand-in xdg-open on PATH writes down what it was given.
#include "platform/desktop/OpenInBrowser.h"

#include "DesktopTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace desktoptest {
namespace {

std::string readWhenThere(const std::string& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path + ".done"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OpenInBrowser, TheAddressIsTheOneArgumentAndNoShellReadsIt) {
    const std::string dir = makeTempDir("open");
    const std::string fake = dir + "/fake-xdg-open";
    writeText(fake, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$OUT\"\ntouch \"$OUT.done\"\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const std::string out = dir + "/seen";
    setenv("OUT", out.c_str(), 1);
    const std::string address = "https://example.org/a;touch${IFS}" + dir + "/ran?x=$(id)&y=`id`|z";
    ASSERT_TRUE(engine::openInBrowser(address, fake.c_str()));
    EXPECT_EQ(readWhenThere(out), "1\n" + address + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/ran"));

    std::filesystem::remove(out);
    EXPECT_FALSE(engine::openInBrowser("file:///etc/passwd", fake.c_str()));
    EXPECT_FALSE(engine::openInBrowser("-https://x", fake.c_str()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(out)) << "nothing was started";
    EXPECT_FALSE(engine::openInBrowser("https://example.org", (dir + "/no-such").c_str()));
    unsetenv("OUT");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace desktoptest
