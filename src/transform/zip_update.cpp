/*
 * Plans an archive update without touching any file. Old entries and sources meet through their
 * keys, and the resulting steps name both by index, so the caller's vectors must keep their order
 * while the steps are used.
 */
#include "transform/zip_update.h"

#include <unordered_map>

#include "transform/zip_names.h"

namespace batkit::transform {

// "dir\" and "dir/" both become "dir", so a folder also matches a file of that name.
std::u16string updateKey(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& c : key)
        if (c == u'\\') c = u'/';
    while (!key.empty() && key.back() == u'/') key.pop_back();
    return key;
}

// Contents are not compared; equal size, time and attributes stand for unchanged data.
bool entryHoldsSource(const ZipRecord& entry, const UpdateSource& source) {
    const bool utf8 = (entry.flags & kUtf8NameFlag) != 0;
    return entry.name == source.name && utf8 == needsUtf8Flag(source.name) && entry.size == source.size &&
           entry.dosTime == source.dosTime && entry.dosDate == source.dosDate &&
           entry.externalAttributes == source.attributes && (entry.flags & 0x0001) == 0 &&
           (entry.method == kMethodStored || entry.method == kMethodDeflated);
}

std::vector<UpdateStep> planUpdate(const std::vector<StoredEntry>& old, const std::vector<std::u16string>& oldKeys,
                                   const std::vector<UpdateSource>& sources) {
    std::unordered_map<std::u16string, size_t> lastOld, firstSource;
    // Overwriting keeps the last index of a key, while emplace below keeps the first. oldKeys must
    // run parallel to old.
    for (size_t i = 0; i < oldKeys.size(); ++i) lastOld[oldKeys[i]] = i;
    for (size_t s = 0; s < sources.size(); ++s) firstSource.emplace(sources[s].key, s);
    std::vector<UpdateStep> steps;
    steps.reserve(old.size() + sources.size());
    std::vector<bool> placed(sources.size());
    for (size_t i = 0; i < old.size(); ++i) {
        // With old entries a, b, a and sources b (changed), c, entry 0 is dropped, 1 is rewritten
        // from source 0, 2 is copied, and c is appended.
        if (lastOld[oldKeys[i]] != i) continue;
        const auto match = firstSource.find(oldKeys[i]);
        if (match == firstSource.end()) {
            steps.push_back({UpdateStep::Kind::Copy, i, UpdateStep::kNone});
            continue;
        }
        const size_t s = match->second;
        // Marked for a copy too, or the loop below would add the source a second time.
        placed[s] = true;
        const bool same = entryHoldsSource(old[i].record, sources[s]);
        steps.push_back({same ? UpdateStep::Kind::Copy : UpdateStep::Kind::Write, i, s});
    }
    for (size_t s = 0; s < sources.size(); ++s)
        if (!placed[s]) steps.push_back({UpdateStep::Kind::Write, UpdateStep::kNone, s});
    return steps;
}

}  // namespace batkit::transform
