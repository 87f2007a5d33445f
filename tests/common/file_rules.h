// The file rules by letter: which rules an argument with each letter of the
// command list's files column is held to. The end-to-end rules test runs
// them; a unit test checks that the command list's header and the design
// notes state the same rules under the same names.
#pragma once

#include <map>

namespace testdata {

enum FileRule : unsigned {
    kMissingInput = 1u << 0,   // a missing file fails; nothing is written
    kFolderInput = 1u << 1,    // a folder where a file is read fails; nothing is written
    kDeviceInput = 1u << 2,    // a device or pipe fails at once; nothing is written
    kHeldInput = 1u << 3,      // held by a log writer: read as it is; by an editor: fails
    kReadOnlyOutput = 1u << 4, // a read-only file keeps its bytes and its attribute
    kFolderOutput = 1u << 5,   // a folder where a file is written stays an empty folder
    kMissingFolder = 1u << 6,  // an output in a missing folder fails; the folder is not made
    kLongPaths = 1u << 7,      // paths past MAX_PATH work as short ones
};

inline constexpr FileRule kEveryFileRule[] = {kMissingInput,   kFolderInput,  kDeviceInput,   kHeldInput,
                                              kReadOnlyOutput, kFolderOutput, kMissingFolder, kLongPaths};

// The rule's name as the notes and the command list's header write it.
inline const char* fileRuleName(unsigned rule) {
    switch (rule) {
    case kMissingInput: return "missing input";
    case kFolderInput: return "folder as input";
    case kDeviceInput: return "device as input";
    case kHeldInput: return "held input";
    case kReadOnlyOutput: return "read-only output";
    case kFolderOutput: return "folder as output";
    case kMissingFolder: return "output in a missing folder";
    case kLongPaths: return "paths past MAX_PATH";
    }
    return "?";
}

inline const std::map<char, unsigned> kRulesOfLetter = {
    {'r', kMissingInput | kFolderInput | kDeviceInput | kHeldInput | kLongPaths},
    {'t', kMissingInput | kLongPaths},
    {'w', kReadOnlyOutput | kFolderOutput | kMissingFolder | kLongPaths},
    {'m', kDeviceInput | kReadOnlyOutput | kLongPaths},
    {'s', kDeviceInput | kLongPaths},
    {'d', kLongPaths},
    {'p', 0},
    {'-', 0},
};

}  // namespace testdata
