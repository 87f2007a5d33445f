#include <gtest/gtest.h>

#include <set>
#include <string>

#include "system/languages.h"
#include "system/special_folders.h"

using namespace batkit::system;

TEST(LanguageNameTable, SortedUniqueAndPlainAscii) {
    std::set<std::string> names;
    for (size_t i = 0; i < LanguageNameTable.size(); ++i) {
        // Strictly less, so a repeated id fails as well as a misplaced one.
        if (i > 0) EXPECT_LT(LanguageNameTable[i - 1].id, LanguageNameTable[i].id);
        for (const char* p = LanguageNameTable[i].name; *p; ++p) EXPECT_TRUE(*p >= 0x20 && *p < 0x7F);
        names.insert(LanguageNameTable[i].name);
    }
    EXPECT_EQ(names.size(), 186u);  // "Mongolian" twice
}

TEST(LanguageNameTable, Lookups) {
    // The whole 16-bit id has to match: 0x0409 has a name, but 0x0009, its low byte alone, gives
    // the empty string. Names are expected exactly as spelled here.
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0409, "English - United States"}, {0x0809, "English - Great Britain"},
        {0x0450, "Mongolian"},               {0x0850, "Mongolian"},
        {0x0008, "Unicode"},                 {0x500A, "Spanish - Puerto Rico"},
        {0x0414, "Norwegian - Bokml"},       {0x3409, "English - Phillippines"},
        {0x0432, "Setsuana"},                {0x1C09, "English - Southern Africa"},
        {0x045B, "Sinhala; Sinhalese"},      {0x0465, "Divehi; Dhivehi; Maldivian"},
        {0x04FF, "HID (Human Interface Device)"}, {0x042F, "FYRO Macedonia"},
        {0x0429, "Farsi - Persian"},         {0x043B, "Sami Lappish"},
        {0x300C, "French - Cote d'Ivoire"},  {0x040A, "Spanish - Spain (Traditional)"},
        {0x0C0A, ""},                        {0x0000, ""},
        {0x0009, ""},                        {0xFFFF, ""},
        {0x0407, "German - Germany"},        {0x0C04, "Chinese - Hong Kong SAR"},
    };
    for (auto [id, name] : cases) EXPECT_EQ(languageName(id), name) << std::hex << id;
}

TEST(SpecialFolderTable, KeywordsAndValues) {
    std::set<std::string> keys;
    std::set<int> values;
    for (const SpecialFolder& f : SpecialFolderTable) {
        keys.insert(f.keyword);
        values.insert(f.csidl);
    }
    // Sets drop repeats, so equal counts here mean that no two keywords share a value.
    EXPECT_EQ(keys.size(), 57u);
    EXPECT_EQ(values.size(), 57u);

    const std::pair<const char*, int> cases[] = {
        {"APPDATA", 26},          {"  APPDATA  ", 26},         {"DESKTOP", 0},
        {"DESKTOPDIRECTORY", 16}, {"MYDOCUMENTS", 12},         {"PERSONAL", 5},
        {"PROGRAM_FILESX86", 42}, {"PROGRAM_FILES_COMMONX86", 44}, {"CDBURN_AREA", 59},
        {"COMPUTERSNEARME", 61},  {"WINDOWS", 36},             {"RESOURCES_LOCALIZED", 57},
    };
    for (auto [key, id] : cases) EXPECT_EQ(specialFolderId(key), id) << key;
    // Only surrounding spaces are ignored; a tab, an inner space, lower case or a cut-off keyword
    // finds nothing. The result is nullopt because 0 is a real id, that of DESKTOP.
    for (const char* key : {"CSIDL_APPDATA", "APP DATA", "appdata", "", "   ", "APPDATA\t", "APPDAT"})
        EXPECT_EQ(specialFolderId(key), std::nullopt) << key;
}

TEST(SpecialFolderTable, TrailingBackslash) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\users\\me\\AppData", "C:\\users\\me\\AppData\\"},
        {"C:\\", "C:\\"},
        {"  D:\\x   ", "D:\\x\\"},
        {"", ""},
        {"     ", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(folderPathWithBackslash(in), out) << in;
    // The wide form: a character beyond ASCII ends no path with a backslash.
    EXPECT_EQ(folderPathWithBackslash(std::u16string_view(u" C:\\\u8868 ")), u"C:\\\u8868\\");
    EXPECT_EQ(folderPathWithBackslash(std::u16string_view(u"C:\\")), u"C:\\");
}
