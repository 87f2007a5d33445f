// The extraction checks on arbitrary bytes: the archive layout reader and
// the entry reader of updates on the whole input as an archive, and the
// name reading and path planning on
// the input as a stored entry name. An archive that is not refused has
// entries whose bytes lie apart and in front of the directory; a planned
// path has only plain components that Windows takes as they are.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "transform/unzip_layout.h"
#include "transform/unzip_names.h"
#include "transform/zip_format.h"

using namespace batkit::transform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ArchiveLayout layout = readArchiveLayout(size, [&](uint64_t at, uint8_t* out, size_t n) {
        if (at > size || n > size - at) return false;
        if (n) std::memcpy(out, data + at, n);
        return true;
    });
    if (layout.found && !layout.overlapping) {
        std::vector<EntrySpan> spans = layout.entries;
        std::sort(spans.begin(), spans.end(),
                  [](const EntrySpan& a, const EntrySpan& b) { return a.localStart < b.localStart; });
        uint64_t end = 0;
        for (const EntrySpan& s : spans) {
            if (s.localStart < end || s.dataStart < s.localStart + 30 || s.dataStart + s.dataSize > layout.directoryStart)
                std::abort();
            end = s.dataStart + s.dataSize;
        }
    }

    // The entries an update copies as they are: when the archive is not
    // damaged, each one spans its header and data, before the directory,
    // apart from every other.
    const ArchiveEntries entries = readArchiveEntries(size, [&](uint64_t at, uint8_t* out, size_t n) {
        if (at > size || n > size - at) return false;
        if (n) std::memcpy(out, data + at, n);
        return true;
    });
    if (entries.archive && entries.damage.empty()) {
        std::vector<StoredEntry> sorted = entries.entries;
        std::sort(sorted.begin(), sorted.end(),
                  [](const StoredEntry& a, const StoredEntry& b) { return a.start < b.start; });
        uint64_t end = 0;
        for (const StoredEntry& e : sorted) {
            if (e.start < end || e.dataStart < e.start + 30 || e.end < e.dataStart + e.record.compressedSize ||
                e.end > size || e.start < entries.prefix)
                std::abort();
            end = e.end;
        }
    }

    if (size < 2) return 0;
    const std::string stored(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::u16string name = entryNameToUtf16(stored, data[0] & 1 ? kUtf8NameFlag : 0, stored, nullptr);
    const EntryTarget plan = planEntryTarget(name, data[1] & 1, data[1] & 0x10);
    for (const std::u16string& c : plan.components) {
        if (c.empty() || c == u"." || c == u".." || c.back() == u'.' || c.back() == u' ') std::abort();
        if (c.find_first_of(u"\\/:") != std::u16string::npos) std::abort();
    }
    if (plan.kind == EntryTarget::Kind::Skip && !plan.components.empty()) std::abort();
    if (plan.kind == EntryTarget::Kind::File && plan.components.empty()) std::abort();
    // A directory record read back and written again reads back the same
    // (where its extra fields leave room for a zip64 field).
    if (const auto record = parseCentralRecord(stored); record && record->extra.size() + 28 <= 0xFFFF) {
        const auto again = parseCentralRecord(centralRecord(*record));
        if (!again || again->name != record->name || again->extra != record->extra || again->size != record->size ||
            again->compressedSize != record->compressedSize || again->localOffset != record->localOffset)
            std::abort();
    }
    (void)trimTargetFolder(stored);
    return 0;
}
