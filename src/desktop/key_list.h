// The key-list language of /presskeys and the keyboard input a list
// becomes. A list is read whole before anything is typed, so a malformed
// one types nothing. No Windows header: the keyboard layout comes in as a
// lookup.
//
//   +  ^  %       Shift, Ctrl, Alt held over the next key or group
//   ( ... )       a group: the modifiers before it are held over all of it
//   ~             Enter
//   {NAME}        a named key (letter case ignored), see keyNamed()
//   {c}           the character c itself: {+} {^} {%} {~} {(} {)} {{} {}}
//   {key n}       key (a name or a character) n times, n from 0 to kMaxKeyRepeat
//   any other     that character
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace batkit::desktop {

inline constexpr size_t kMaxKeyRepeat = 10000;
// The most inputs one list may send; a longer one is refused whole.
inline constexpr size_t kMaxKeyInputs = 1'000'000;
// Groups within groups, at most this deep.
inline constexpr size_t kMaxGroupDepth = 100;

// Flags of a KeyInput; the values are those of the system's keyboard input.
inline constexpr uint16_t kKeyExtended = 0x0001;  // an extended key (arrows, Home, Delete, ...)
inline constexpr uint16_t kKeyUp = 0x0002;        // a release; a press without it
inline constexpr uint16_t kKeyUnicode = 0x0004;   // code is a UTF-16 unit typed as itself, not a key

inline constexpr uint16_t kVkShift = 0x10;
inline constexpr uint16_t kVkControl = 0x11;
inline constexpr uint16_t kVkAlt = 0x12;

// One keyboard input: a virtual-key code, or with kKeyUnicode a UTF-16 unit.
struct KeyInput {
    uint16_t code = 0;
    uint16_t flags = 0;
    bool operator==(const KeyInput&) const = default;
};

// What the keyboard layout gives for a character (the system's answer read
// as a signed 16-bit number): the virtual-key code in the low byte, the
// modifiers the character needs in the high byte (1 Shift, 2 Ctrl, 4 Alt,
// higher bits other states); -1 when no key types it.
using LayoutLookup = std::function<int16_t(char16_t)>;

struct KeyListError {
    size_t position = 0;  // the character (counted from 1, a surrogate pair as one) the fault is at
    std::string reason;   // printable ASCII, one line
};

struct KeyPlan {
    std::vector<KeyInput> inputs;       // empty when error is set
    std::optional<KeyListError> error;  // a malformed list, or one that sends more than allowed
};

// The inputs that type the key list, every key pressed also released,
// modifiers released last-pressed first. A character is typed with its key
// when the layout has one that needs at most Shift (Shift pressed around it
// when the list does not hold Shift already); any other character, and
// every one outside the BMP, is typed as its UTF-16 units.
KeyPlan planKeyList(std::u16string_view keys, const LayoutLookup& layout, size_t maxInputs = kMaxKeyInputs);

// The releases of every key still down after inputs, the last pressed
// first: what must follow when the system took only the first part of a
// plan.
std::vector<KeyInput> releasesAfter(std::span<const KeyInput> inputs);

// The named key a brace holds (NAME without braces, letter case ignored):
// its virtual-key code and whether it is an extended key; nullopt for a
// name the language does not know.
struct NamedKey {
    uint16_t vk;
    bool extended;
};
std::optional<NamedKey> keyNamed(std::u32string_view name);

}  // namespace batkit::desktop
