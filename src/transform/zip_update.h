// How /zip ... update lays out the new archive, purely on records and
// names: which entries of the old archive are copied as they are, which
// the source replaces, and which of its files are added behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transform/unzip_layout.h"
#include "transform/zip_format.h"

namespace batkit::transform {

// The name an entry or a source file is matched by: "\" taken as "/" and
// the trailing "/" of a folder dropped. The caller folds its letter case
// (the system's rules) before names are compared.
std::u16string updateKey(std::u16string_view name);

// A file or folder of the source as the update compares it with an entry.
struct UpdateSource {
    std::u16string key;       // updateKey of its relative name, letter case folded
    std::string name;         // the entry name /zip writes for it (a folder's ends in "/")
    uint64_t size = 0;        // 0 for a folder
    uint16_t dosTime = 0, dosDate = 0;  // its modification time as the entry stores it
    uint32_t attributes = 0;  // as the entry stores them (a folder's with 0x10)
};

// Whether the entry holds the source file as it is now, so that its bytes
// can be copied instead of packing the file again: the same name bytes
// with the UTF-8 flag exactly when they need it, the same size, time and
// attributes, not encrypted, and stored or deflated (the methods every
// reader takes).
bool entryHoldsSource(const ZipRecord& entry, const UpdateSource& source);

// One entry of the new archive, in order.
struct UpdateStep {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    enum class Kind { Copy, Write };
    Kind kind = Kind::Copy;
    size_t old = kNone;     // the old entry copied, or the one a write replaces
    size_t source = kNone;  // the source written, or the one a copy stands for
};

// The steps of the new archive: every old entry whose key no later entry
// has (of entries of one name, the last stands), in the old order, copied
// or, when a source has its key, replaced by that source unless the entry
// holds it unchanged; then every source that no entry stood for, in source
// order. oldKeys holds each entry's folded key.
std::vector<UpdateStep> planUpdate(const std::vector<StoredEntry>& old, const std::vector<std::u16string>& oldKeys,
                                   const std::vector<UpdateSource>& sources);

}  // namespace batkit::transform
