// The key-list parser and planner on arbitrary UTF-16 text with a layout
// made from the input: a refused list plans nothing and gives a one-line
// reason; an accepted one leaves no key down, and neither does any part of
// it followed by releasesAfter.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "desktop/key_list.h"

using namespace batkit::desktop;

namespace {

// The system's view: a key is down or up, whatever came before, so a key
// pressed twice is up after one release.
bool nothingLeftDown(const std::vector<KeyInput>& inputs) {
    std::set<std::pair<uint16_t, bool>> down;
    for (const KeyInput& in : inputs) {
        const std::pair<uint16_t, bool> key{in.code, (in.flags & kKeyUnicode) != 0};
        if (in.flags & kKeyUp) down.erase(key);
        else down.insert(key);
    }
    return down.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the layout: which characters have keys, and
    // which modifiers they need.
    const uint8_t seed = data[0];
    std::u16string keys;
    for (size_t i = 1; i + 1 < size; i += 2) keys += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const LayoutLookup layout = [seed](char16_t c) -> int16_t {
        const unsigned mix = (c * 2654435761u) >> (seed & 15);
        if (mix % 5 == 0) return -1;
        return static_cast<int16_t>(((mix >> 8) & 0x7) << 8 | (mix & 0xFF));
    };
    const KeyPlan plan = planKeyList(keys, layout, 20000);
    if (plan.error) {
        if (!plan.inputs.empty() || plan.error->reason.empty() || plan.error->position == 0) std::abort();
        if (plan.error->position > keys.size() + 1) std::abort();
        for (char c : plan.error->reason)
            if (c < 0x20 || c > 0x7E) std::abort();
        return 0;
    }
    if (plan.inputs.size() > 20000 || !nothingLeftDown(plan.inputs)) std::abort();
    for (size_t cut : {plan.inputs.size() / 3, plan.inputs.size() / 2, plan.inputs.size() * 5 / 6}) {
        std::vector<KeyInput> part(plan.inputs.begin(), plan.inputs.begin() + static_cast<ptrdiff_t>(cut));
        const std::vector<KeyInput> releases = releasesAfter(part);
        part.insert(part.end(), releases.begin(), releases.end());
        if (!nothingLeftDown(part)) std::abort();
    }
    return 0;
}
