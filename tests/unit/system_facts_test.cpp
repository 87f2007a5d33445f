/*
 * Checks the functions that turn raw system facts into text and lists: a Windows version into its
 * name, the processor's brand bytes into a CPU name, and display devices into desktop sizes. The
 * facts are passed in as plain values, so the results do not depend on the machine that runs the
 * tests. An empty optional stands for a fact that could not be obtained.
 */
#include <gtest/gtest.h>

#include "system/system_facts.h"

using namespace batkit::system;

TEST(OsVersionName, VersionTable) {
    const struct {
        uint32_t platform, major, minor;
        // Separates client from server names that share a version number, as with 5.2 and 6.0 to
        // 6.2; 5.0 and 5.1 get their client name even when it is false.
        bool workstation;
        const char* name;
    } cases[] = {
        {1, 4, 0, false, "Windows 95"},           {1, 4, 10, false, "Windows 98"},
        {1, 4, 90, false, "Windows ME"},          {1, 4, 3, false, "Future Windows version"},
        {2, 3, 51, false, "Windows NT3"},         {2, 4, 0, true, "Windows NT4"},
        {2, 5, 0, false, "Windows 2000"},         {2, 5, 1, false, "Windows XP"},
        {2, 5, 2, true, "Windows XP"},            {2, 5, 2, false, "Windows Server 2003"},
        {2, 5, 3, true, "Future Windows version"},
        {2, 6, 0, true, "Windows Vista"},         {2, 6, 0, false, "Windows Server 2008"},
        {2, 6, 1, true, "Windows 7"},             {2, 6, 1, false, "Windows Server 2008 R2"},
        {2, 6, 2, true, "Windows 8"},             {2, 6, 2, false, "Windows Server 2012"},
        {2, 6, 3, true, "Future Windows version"}, {2, 10, 0, true, "Future Windows version"},
        {2, 2, 0, true, "Future Windows version"}, {3, 6, 1, true, "Future Windows version"},
        {0, 6, 1, true, "Future Windows version"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osVersionName(OsVersionFacts{c.platform, c.major, c.minor, c.workstation}, false), c.name)
            << c.platform << " " << c.major << "." << c.minor;
    EXPECT_EQ(osVersionName(std::nullopt, false), "Future Windows version");
}

TEST(OsVersionName, SixtyFourBitSuffix) {
    const OsVersionFacts win7{2, 6, 1, true};
    EXPECT_EQ(osVersionName(win7, true), "Windows 7 64 Bit");
    EXPECT_EQ(osVersionName(win7, false), "Windows 7");
    // The suffix is added after the name is chosen, so the fallback name gets it too.
    EXPECT_EQ(osVersionName(OsVersionFacts{2, 10, 0, true}, true), "Future Windows version 64 Bit");
    EXPECT_EQ(osVersionName(std::nullopt, true), "Future Windows version 64 Bit");
}

TEST(CpuName, BrandString) {
    using namespace std::string_literals;
    EXPECT_EQ(cpuName(std::nullopt), "Unknown CPU");
    std::string rightAligned(48, '\0');
    const std::string brand = "Intel(R) Xeon(R) CPU  ";
    // The 22 brand bytes go to offsets 25 to 46, which leaves the last of the 48 bytes as the
    // terminating zero. The 25 bytes in front become tabs and spaces that the result must drop.
    rightAligned.replace(47 - brand.size(), brand.size(), brand);
    for (size_t i = 0; i < 47 - brand.size(); ++i) rightAligned[i] = i % 2 ? ' ' : '\t';
    EXPECT_EQ(cpuName(rightAligned), brand);  // trailing blanks stay
    // The s suffix keeps the bytes behind the zero in the string, so the cut is made by cpuName
    // and not by the literal.
    EXPECT_EQ(cpuName("AMD EPYC\0junk after the end"s), "AMD EPYC");
    EXPECT_EQ(cpuName(std::string(48, '\0')), "");
}

TEST(DesktopList, PrimaryFirstOthersInOrder) {
    const DisplayDevice a{1, DisplaySize{1024, 768}};
    const DisplayDevice primary{1 | 4, DisplaySize{1920, 1080}};
    const DisplayDevice detached{0, DisplaySize{640, 480}};
    const DisplayDevice c{1, DisplaySize{800, 600}};
    const DisplayDevice unreadable{1, std::nullopt};

    using L = std::vector<DisplaySize>;
    EXPECT_EQ(desktopList({a, primary, detached, c}), (L{{1920, 1080}, {1024, 768}, {800, 600}}));
    EXPECT_EQ(desktopList({primary, a}), (L{{1920, 1080}, {1024, 768}}));
    EXPECT_EQ(desktopList({detached}), L{});
    EXPECT_EQ(desktopList({}), L{});
    EXPECT_EQ(desktopList({a, c}), (L{{1024, 768}, {800, 600}}));  // none flagged primary
    // A device whose size is unknown still takes its place in the list, as 0 by 0.
    EXPECT_EQ(desktopList({unreadable, primary}), (L{{1920, 1080}, {0, 0}}));
    // One primary moves to the front; a second one stays behind in its own place.
    EXPECT_EQ(desktopList({a, primary, primary}), (L{{1920, 1080}, {1024, 768}, {1920, 1080}}));
}
