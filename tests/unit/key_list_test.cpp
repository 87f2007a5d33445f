// The key-list language: what each list presses and releases on a US
// layout, where a malformed list goes wrong, and what a list cut short
// still has to release.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "desktop/key_list.h"

using namespace batkit::desktop;

namespace {

// A US layout as the system reports it: low byte the key, 0x100 Shift,
// 0x600 Ctrl+Alt (the euro sign, as an AltGr character on other layouts),
// -1 no key.
int16_t usLayout(char16_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<int16_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<int16_t>(0x100 | c);
    if (c >= '0' && c <= '9') return static_cast<int16_t>(c);
    static const std::map<char16_t, int16_t> others = {
        {' ', 0x20},   {'\t', 0x09},  {'!', 0x131},  {'(', 0x139},  {')', 0x130},  {'+', 0x1BB},
        {'^', 0x136},  {'%', 0x135},  {'~', 0x1C0},  {'{', 0x1DB},  {'}', 0x1DD},  {u'\u20AC', 0x645},
    };
    const auto it = others.find(c);
    return it == others.end() ? int16_t{-1} : it->second;
}

// Inputs as short words: S, C, A for the modifiers, the key's code in hex
// (x before an extended one), U+XXXX for a character typed as itself; +
// pressed, - released.
std::string words(const std::vector<KeyInput>& inputs) {
    std::string out;
    for (const KeyInput& in : inputs) {
        char name[16];
        if (in.flags & kKeyUnicode) std::snprintf(name, sizeof name, "U+%04X", in.code);
        else if (in.code == kVkShift) std::snprintf(name, sizeof name, "S");
        else if (in.code == kVkControl) std::snprintf(name, sizeof name, "C");
        else if (in.code == kVkAlt) std::snprintf(name, sizeof name, "A");
        else std::snprintf(name, sizeof name, "%s%02X", in.flags & kKeyExtended ? "x" : "", in.code);
        if (!out.empty()) out += ' ';
        out += name;
        out += in.flags & kKeyUp ? '-' : '+';
    }
    return out;
}

KeyPlan plan(std::u16string_view keys, size_t maxInputs = kMaxKeyInputs) {
    return planKeyList(keys, usLayout, maxInputs);
}

// Every key pressed is released, and nothing is released that is not down.
::testing::AssertionResult balanced(const std::vector<KeyInput>& inputs) {
    std::map<std::pair<uint16_t, bool>, int> down;
    for (const KeyInput& in : inputs) {
        int& n = down[{in.code, (in.flags & kKeyUnicode) != 0}];
        n += in.flags & kKeyUp ? -1 : 1;
        if (n < 0) return ::testing::AssertionFailure() << "released while up: " << words(inputs);
    }
    for (const auto& [key, n] : down)
        if (n != 0) return ::testing::AssertionFailure() << "left down: " << words(inputs);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(KeyList, ListsPressAndReleaseTheirKeys) {
    const struct {
        std::u16string keys;
        std::string inputs;
    } cases[] = {
        {u"", ""},
        {u"aB", "41+ 41- S+ 42+ 42- S-"},
        {u"1!", "31+ 31- S+ 31+ 31- S-"},  // Shift is pressed for every character the layout shifts
        // Modifiers: pressed in the order Shift, Ctrl, Alt, released the other way round.
        {u"^a", "C+ 41+ 41- C-"},
        {u"%^+a", "S+ C+ A+ 41+ 41- A- C- S-"},
        {u"^A", "C+ S+ 41+ 41- S- C-"},
        {u"+A", "S+ 41+ 41- S-"},  // held already: not pressed twice
        {u"+a", "S+ 41+ 41- S-"},
        {u"^ab", "C+ 41+ 41- C- 42+ 42-"},  // a modifier holds over one key only
        // Groups hold their modifiers over all they contain, nested ones too.
        {u"+(ab)c", "S+ 41+ 41- 42+ 42- S- 43+ 43-"},
        {u"+(a+(b)^c)", "S+ 41+ 41- 42+ 42- C+ 43+ 43- C- S-"},
        {u"(ab)", "41+ 41- 42+ 42-"},
        {u"^()", "C+ C-"},
        // Named keys, Enter, repeats.
        {u"~", "0D+ 0D-"},
        {u"{ENTER}{enter}", "0D+ 0D- 0D+ 0D-"},
        {u"{TAB}{Esc}{BS}{BKSP}{BACKSPACE}", "09+ 09- 1B+ 1B- 08+ 08- 08+ 08- 08+ 08-"},
        {u"{DEL}{DELETE}{INS}{INSERT}", "x2E+ x2E- x2E+ x2E- x2D+ x2D- x2D+ x2D-"},
        {u"{HOME}{END}{PGUP}{PGDN}", "x24+ x24- x23+ x23- x21+ x21- x22+ x22-"},
        {u"{UP}{DOWN}{LEFT}{RIGHT}", "x26+ x26- x28+ x28- x25+ x25- x27+ x27-"},
        {u"{F1}{f10}{F16}", "70+ 70- 79+ 79- 7F+ 7F-"},
        {u"{WIN}", "x5B+ x5B-"},
        {u"{CAPSLOCK}{NUMLOCK}{SCROLLLOCK}{BREAK}{PRTSC}{HELP}",
         "14+ 14- x90+ x90- 91+ 91- x03+ x03- x2C+ x2C- 2F+ 2F-"},
        {u"+{LEFT 2}", "S+ x25+ x25- x25+ x25- S-"},
        {u"{x 3}", "58+ 58- 58+ 58- 58+ 58-"},
        {u"{X 2}", "S+ 58+ 58- S- S+ 58+ 58- S-"},
        {u"{ENTER 0}+{a 0}", ""},
        {u"{ }{  2}", "20+ 20- 20+ 20- 20+ 20-"},
        // Braces around a character type it, the language's own ones too.
        {u"{+}{^}{%}{~}", "S+ BB+ BB- S- S+ 36+ 36- S- S+ 35+ 35- S- S+ C0+ C0- S-"},
        {u"{{}{}}{(}{)}", "S+ DB+ DB- S- S+ DD+ DD- S- S+ 39+ 39- S- S+ 30+ 30- S-"},
        {u"{a}[", "41+ 41- U+005B+ U+005B-"},
        // Without a key, or with one that needs Ctrl or Alt: the character itself.
        {u"\u00E9\u20AC", "U+00E9+ U+00E9- U+20AC+ U+20AC-"},
        {u"^\u00E9", "C+ U+00E9+ U+00E9- C-"},
        {u"\U0001F600", "U+D83D+ U+D83D- U+DE00+ U+DE00-"},
        {u"{\U0001F600 2}", "U+D83D+ U+D83D- U+DE00+ U+DE00- U+D83D+ U+D83D- U+DE00+ U+DE00-"},
        {u"\xD800" u"a", "U+D800+ U+D800- 41+ 41-"},  // a lone surrogate stands for itself
    };
    for (const auto& c : cases) {
        const KeyPlan p = plan(c.keys);
        ASSERT_FALSE(p.error) << c.inputs << ": " << p.error->reason;
        EXPECT_EQ(words(p.inputs), c.inputs);
        EXPECT_TRUE(balanced(p.inputs)) << c.inputs;
    }
}

TEST(KeyList, MalformedListsSayWhereAndPlanNothing) {
    const struct {
        std::u16string keys;
        size_t position;
        std::string reason;
    } cases[] = {
        {u"ab{FOO}", 3, "\"{FOO}\" at character 3 is no key name"},
        {u"{F17}", 1, "\"{F17}\" at character 1 is no key name"},
        {u"{F0}{F01}", 1, "\"{F0}\" at character 1 is no key name"},
        {u"{\u00E9t\u00E9}", 1, "\"{?t?}\" at character 1 is no key name"},
        {u"ab{ENTER", 3, "\"{\" at character 3 is not closed"},
        {u"{", 1, "\"{\" at character 1 is not closed"},
        {u"{}", 1, "\"{\" at character 1 is not closed"},
        {u"{a 3", 1, "\"{\" at character 1 is not closed"},
        {u"x(ab", 2, "\"(\" at character 2 is not closed"},
        {u"((a)", 1, "\"(\" at character 1 is not closed"},
        {u"a)", 2, "\")\" at character 2 closes no group (write {)} for the character)"},
        {u"a}", 2, "\"}\" at character 2 closes no brace (write {}} for the character)"},
        {u"ab+", 3, "\"+\" at character 3 has no key after it"},
        {u"(^)", 2, "\"^\" at character 2 has no key after it"},
        {u"%%", 2, "\"%\" at character 2 has no key after it"},
        {u"{a x}", 4, "the repeat count at character 4 is not a number from 0 to 10000"},
        {u"{a }", 4, "the repeat count at character 4 is not a number from 0 to 10000"},
        {u"{a 3 }", 4, "the repeat count at character 4 is not a number from 0 to 10000"},
        {u"{LEFT 10001}", 7, "the repeat count at character 7 is not a number from 0 to 10000"},
        {u"{a 99999999999999999999}", 4, "the repeat count at character 4 is not a number from 0 to 10000"},
        // A surrogate pair is one character.
        {u"\U0001F600}", 2, "\"}\" at character 2 closes no brace (write {}} for the character)"},
    };
    for (const auto& c : cases) {
        const KeyPlan p = plan(c.keys);
        ASSERT_TRUE(p.error) << c.reason;
        EXPECT_EQ(p.error->position, c.position) << c.reason;
        EXPECT_EQ(p.error->reason, c.reason);
        EXPECT_TRUE(p.inputs.empty()) << c.reason;
    }
    // A long name is shown cut short.
    const KeyPlan longName = plan(u"{" + std::u16string(40, u'Q') + u"}");
    ASSERT_TRUE(longName.error);
    EXPECT_EQ(longName.error->reason, "\"{" + std::string(24, 'Q') + "...}\" at character 1 is no key name");
}

TEST(KeyList, LimitsOnNestingAndLength) {
    const auto nested = [](size_t depth) {
        return std::u16string(depth, u'(') + u"a" + std::u16string(depth, u')');
    };
    EXPECT_FALSE(plan(nested(kMaxGroupDepth)).error);
    const KeyPlan deep = plan(nested(kMaxGroupDepth + 1));
    ASSERT_TRUE(deep.error);
    EXPECT_EQ(deep.error->position, kMaxGroupDepth + 1);

    // {a 5} is 10 inputs: within a limit of 10, not of 9.
    EXPECT_EQ(plan(u"{a 5}", 10).inputs.size(), 10u);
    const KeyPlan tooMany = plan(u"b{a 5}", 11);
    ASSERT_TRUE(tooMany.error);
    EXPECT_EQ(tooMany.error->position, 2u);
    EXPECT_EQ(tooMany.error->reason, "the list sends more than 11 key inputs by the key at character 2");
    EXPECT_TRUE(tooMany.inputs.empty());
}

TEST(KeyList, ReleasesAfterAnyCutLeaveNoKeyDown) {
    // Whatever part of a plan the system took, that part and its releases
    // leave every key up, the modifiers last.
    const KeyPlan p = plan(u"%^+(ab{LEFT 2}\u00E9)+x");
    ASSERT_FALSE(p.error);
    for (size_t taken = 0; taken <= p.inputs.size(); ++taken) {
        std::vector<KeyInput> sent(p.inputs.begin(), p.inputs.begin() + static_cast<ptrdiff_t>(taken));
        const std::vector<KeyInput> releases = releasesAfter(sent);
        for (const KeyInput& r : releases) EXPECT_TRUE(r.flags & kKeyUp);
        sent.insert(sent.end(), releases.begin(), releases.end());
        EXPECT_TRUE(balanced(sent)) << "cut after " << taken;
    }
    // Three modifiers and a key down: the key first, then Alt, Ctrl, Shift.
    EXPECT_EQ(words(releasesAfter(std::vector<KeyInput>(p.inputs.begin(), p.inputs.begin() + 4))), "41- A- C- S-");
    EXPECT_TRUE(releasesAfter(p.inputs).empty());
}
