// The grown-ups' gate and the addresses behind it: every question has its sum among three
// different choices at the index it names; only http(s) addresses are taken; after the gate an
// address is given only when it was passed and one is set, with one log line in each case.
#include "engine/platform/OutsideLinks.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;

// Covers the path to an outside address: a question is made from a random number, an address is
// checked when it is set, and afterGate() hands it out or gives nothing. makeGateQuestion() takes
// its random number as an argument, so thousands of questions can be tried without a random
// source. OutsideLinks keeps one address for each name, so a refusal under one name leaves the
// others as they are.
TEST(OutsideLinks, EveryQuestionHasItsSumAmongThreeDifferentChoices) {
    std::set<int> places;
    for (std::uint32_t r = 0; r < 5000; ++r) {
        // The multiplier is odd, so the product modulo 2 to the 32nd differs for every r and the
        // samples spread over the whole range rather than staying small.
        const std::uint32_t random = r * 2654435761u;
        const GateQuestion q = makeGateQuestion(random);
        SCOPED_TRACE(random);
        EXPECT_TRUE(q.a >= 3 && q.a <= 9 && q.b >= 3 && q.b <= 9);
        ASSERT_TRUE(q.right >= 0 && q.right < 3);
        EXPECT_EQ(q.choices[static_cast<std::size_t>(q.right)], q.a + q.b);
        // A set drops duplicates, so size 3 means that no two choices are alike and only one of
        // them is right.
        EXPECT_EQ(std::set<int>(q.choices.begin(), q.choices.end()).size(), 3u);
        for (int c : q.choices) {
            EXPECT_GT(c, 0);
            EXPECT_LE(std::abs(c - (q.a + q.b)), 4) << "the others are near it";
        }
        places.insert(q.right);
    }
    EXPECT_EQ(places.size(), 3u) << "the sum is found in every place";
}

TEST(OutsideLinks, OnlyWebAddressesAreTaken) {
    for (const char* ok : {"https://example.org/rate", "http://example.org", "HTTPS://x.y/a?b=c"}) {
        EXPECT_TRUE(isWebAddress(ok)) << ok;
    }
    for (const char* bad :
         {"", "example.org", "file:///etc/passwd", "javascript:alert(1)", "https://",
          "https:///path", "https://a b", "https://a\nb", "-https://x", "ftp://example.org"}) {
        EXPECT_FALSE(isWebAddress(bad)) << bad;
    }
    EXPECT_FALSE(isWebAddress("https://x/" + std::string(3000, 'a'))) << "too long";
}

TEST(OutsideLinks, AfterTheGateAnAddressOnlyWhenPassedAndSet) {
    clearLogHistory();
    OutsideLinks links;
    EXPECT_TRUE(links.setAddress("openRateUs", "https://example.org/rate"));
    // Being refused, this leaves "openURL" without an address, which is why the call after the
    // gate below reports that none is set.
    EXPECT_FALSE(links.setAddress("openURL", "file:///etc/passwd"));
    EXPECT_EQ(logHistory().back(),
              "W/host: openURL: 'file:///etc/passwd' is not an http or https address; nothing "
              "will be opened");
    EXPECT_EQ(links.afterGate("openRateUs", true), "https://example.org/rate");
    EXPECT_EQ(logHistory().back(), "I/host: openRateUs: opening https://example.org/rate");
    EXPECT_EQ(links.afterGate("openRateUs", false), std::nullopt);
    EXPECT_EQ(logHistory().back(),
              "I/host: openRateUs: the grown-ups' gate was not passed; nothing opened");
    EXPECT_EQ(links.afterGate("openURL", true), std::nullopt);
    EXPECT_EQ(logHistory().back(), "I/host: openURL: no address is set; nothing opened");
    // An empty text is accepted here although isWebAddress() turns it down: it is the way to take
    // an address back.
    EXPECT_TRUE(links.setAddress("openRateUs", ""));
    EXPECT_EQ(links.afterGate("openRateUs", true), std::nullopt) << "cleared";
    EXPECT_FALSE(OutsideLinks::linksOut("ShowFullScreenAd"));
    EXPECT_TRUE(OutsideLinks::linksOut("openURL"));
}
