/*
 * Pins down the elevation manifest by its length, its opening and closing text, the requested
 * level and its spacing, so that an accidental edit to the string shows up.
 */
#include <gtest/gtest.h>

#include "system/manifest.h"

TEST(Manifest, ExactText) {
    const std::string_view m = batkit::system::elevationManifest();
    EXPECT_EQ(m.size(), 668u);
    EXPECT_EQ(m.find('\0'), std::string_view::npos);
    EXPECT_EQ(m.find('\n'), std::string_view::npos);
    EXPECT_TRUE(m.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?> <assembly "));
    EXPECT_TRUE(m.ends_with("</v3:trustInfo> </assembly> "));
    EXPECT_NE(m.find(" <v3:requestedExecutionLevel level=\"highestAvailable\" /> "), std::string_view::npos);
    EXPECT_NE(m.find("version=\"6.0.0.0\" processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" "
                     "language=\"*\" /> </dependentAssembly>"),
              std::string_view::npos);
    // Sixteen elements, each followed by exactly one space.
    size_t elements = 0;
    // The search result is stored inside the condition, so npos ends the loop before the step of 2
    // moves past the match.
    for (size_t at = 0; (at = m.find("> ", at)) != std::string_view::npos; at += 2) ++elements;
    EXPECT_EQ(elements, 16u);
    EXPECT_EQ(m.find("  "), std::string_view::npos);
}
