// The failure record and the classes of system codes behind the exit codes.
#include <gtest/gtest.h>

#include "frontend/failure.h"
#include "io/refusals.h"
#include "text/date_time.h"

using namespace batkit;

TEST(Failure, KeepsTheFirstAndIgnoresDone) {
    Failure f;
    EXPECT_FALSE(f);
    // Done is not a failure, so noting it must leave the record empty and open for the first real
    // one.
    f.note(Outcome::Done, "nothing");
    EXPECT_FALSE(f);
    // The outcome is derived from the system code: 2 becomes NotFound. The later BadData must
    // change neither the outcome, the text nor the code.
    f.noteSystem("cannot open \"a\"", 2);
    f.note(Outcome::BadData, "later");
    EXPECT_TRUE(f);
    EXPECT_EQ(f.outcome, Outcome::NotFound);
    EXPECT_EQ(f.what, "cannot open \"a\"");
    EXPECT_EQ(f.systemError, 2u);
}

TEST(Failure, SystemCodesFallIntoTheirClasses) {
    const struct {
        uint32_t code;
        Outcome outcome;
    } cases[] = {
        {2, Outcome::NotFound},           {3, Outcome::NotFound},         {53, Outcome::NotFound},
        {11001, Outcome::NotFound},       {5, Outcome::Access},           {32, Outcome::Access},
        {112, Outcome::Access},           {123, Outcome::Access},         {10061, Outcome::Network},
        {10060, Outcome::Network},        {0x80090325u, Outcome::Network}, {0x800B0109u, Outcome::Network},
        {23, Outcome::BadData},           {1223, Outcome::Cancelled},     {io::kRefusedDevice, Outcome::Access},
        {io::kRefusedFolder, Outcome::Access}, {io::kRefusedEmpty, Outcome::BadData},
        {io::kRefusedReadOnly, Outcome::Access}, {io::kRefusedNoName, Outcome::Usage},
    };
    for (const auto& c : cases) EXPECT_EQ(outcomeOfSystemError(c.code), c.outcome) << c.code;
    EXPECT_NE(ownErrorText(io::kRefusedDevice), nullptr);
    EXPECT_EQ(ownErrorText(2), nullptr);  // the system's own text is used
    EXPECT_NE(fallbackErrorText(0x800B0109u), nullptr);  // only where the system has none
    EXPECT_NE(fallbackErrorText(10051), nullptr);
    EXPECT_EQ(fallbackErrorText(2), nullptr);
}

TEST(Failure, DateFormatSlipsAreNamed) {
    // "mm" is minutes: "yyyy-mm-dd" prints the minutes where the month was meant.
    EXPECT_NE(text::formatMistake("yyyy-mm-dd"), nullptr);
    // Letter case matters: YYYY or DD is reported even if the rest of the pattern is right. A null
    // result means no mistake, which also holds for the empty format and the word "unix".
    EXPECT_NE(text::formatMistake("YYYY-MM-dd"), nullptr);
    EXPECT_NE(text::formatMistake("yyyy-MM-DD"), nullptr);
    EXPECT_EQ(text::formatMistake("yyyy-MM-dd HH:mm:ss"), nullptr);
    EXPECT_EQ(text::formatMistake("hh:mm tt"), nullptr);
    EXPECT_EQ(text::formatMistake(""), nullptr);
    EXPECT_EQ(text::formatMistake("unix"), nullptr);
}
