// The zip extraction name handling on arbitrary stored names: the name as
// read from the archive, the ".." rule, the folder-entry rule and the path
// below the target. A path that is planned never climbs above the target,
// and the folder creation walk only ever touches folders below the root.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transform/zip_names.h"

using namespace batkit::transform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint32_t attributes = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    const uint64_t length = data[4] & 1 ? 0 : data[4];
    const std::string stored(reinterpret_cast<const char*>(data) + 5, size - 5);

    const std::string name = entryNameFromArchive(stored);
    if (name.size() > kEntryNameLimit || name.find('\0') != std::string::npos) std::abort();

    const std::string target = "C:\\target\\";
    const EntryPlan plan = planEntry(target, name, length, attributes);
    if (plan.kind != EntryPlan::Kind::Skip) {
        if (plan.path.rfind(target, 0) != 0 || plan.path.find('/') != std::string::npos) std::abort();
        // Nothing planned may step out of the target through "..".
        if (hasParentComponent(plan.path.substr(target.size()))) std::abort();
    }
    if (hasParentComponent(name) && plan.kind != EntryPlan::Kind::Skip) std::abort();

    size_t created = 0;
    makeFolderPath(
        plan.path, [](const std::string&) { return false; },
        [&](const std::string& folder) {
            if (folder.size() > plan.path.size() || ++created > plan.path.size()) std::abort();
        });
    (void)clampToZipRange(ZipTime{data[0] + 1900, data[1] % 14, data[2] % 33, data[3] % 25, data[4] % 61, 0});
    return 0;
}
