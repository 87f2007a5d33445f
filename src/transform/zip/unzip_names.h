// How /unzip reads entry names and its target folder, purely on text: the
// stored name bytes become a UTF-16 name (UTF-8, or the OEM code page for
// names other tools wrote in it, through a converter the caller passes),
// the name is split into checked path components below the target, and the
// target folder text loses the trailing characters Windows ignores.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transform/zip/zip_format.h"

namespace batkit::transform {

// UTF-8 to UTF-16; every ill-formed sequence becomes one U+FFFD.
std::u16string utf8ToUtf16(std::string_view bytes);

// The stored name bytes of an entry as a UTF-16 name, whole. A Unicode
// Path field in extra (the entry's extra fields) whose CRC-32 is that of
// the stored bytes gives the name, when it is well-formed UTF-8. Otherwise
// the bytes, cut at the first zero byte, are read as UTF-8 when the entry
// carries the UTF-8 flag or when they are well-formed UTF-8, and else
// through oem, which converts bytes of the OEM code page.
using OemDecoder = std::function<std::u16string(std::string_view)>;
std::u16string entryNameToUtf16(std::string_view stored, uint16_t flags, std::string_view extra,
                                const OemDecoder& oem);

// What /unzip does with one entry.
struct EntryTarget {
    enum class Kind { Skip, Folder, File };
    Kind kind = Kind::Skip;
    // The checked path components below the target, top down.
    std::vector<std::u16string> components;
};

// Splits an entry name at "/" and "\" into path components. Empty and "."
// components vanish; trailing dots and spaces of a component are dropped,
// as Windows drops them. The entry is skipped when a component is "..",
// becomes empty through that trimming, holds a character that Windows
// names cannot hold (controls, < > : " / \ | ? *) or is a device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, also with an
// extension). A name ending with a separator is a folder entry, and so is
// an entry without data whose attributes carry the folder bit 0x10. A
// folder entry with no component left ("./", as some tools store the
// folder they packed) is the target folder itself; any other entry with no
// component left is skipped.
EntryTarget planEntryTarget(std::u16string_view name, uint64_t uncompressedSize, uint32_t externalAttributes);

// The target folder text without the trailing separators, spaces and dots
// that name the same folder ("t\", "t/", "t ", "t." are all "t"). A root
// ("\", "C:\") keeps its separator; "." and ".." stay as they are. Empty
// when nothing is left, which names no folder at all.
std::string trimTargetFolder(std::string_view folder);
// The same rules on the folder as passed in UTF-16: only ASCII characters
// are trimmed, so the result is the same prefix.
std::u16string trimTargetFolder(std::u16string_view folder);

}  // namespace batkit::transform
