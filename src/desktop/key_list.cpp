#include "desktop/key_list.h"

#include <algorithm>
#include <array>

namespace batkit::desktop {

namespace {

constexpr uint8_t kShift = 1, kCtrl = 2, kAlt = 4;
constexpr std::array<std::pair<uint8_t, uint16_t>, 3> kModifierKeys = {{
    {kShift, kVkShift},
    {kCtrl, kVkControl},
    {kAlt, kVkAlt},
}};

// One element of a parsed list.
struct Item {
    enum Kind : uint8_t { Key, Char, Group };
    Kind kind = Char;
    uint8_t modifiers = 0;  // kShift, kCtrl, kAlt held over it
    NamedKey key{0, false};
    char32_t character = 0;
    size_t repeat = 1;
    size_t position = 0;
    std::vector<Item> items;  // a group's contents
};

std::string decimal(size_t n) { return std::to_string(n); }

// A reason line: what, where (counted from 1), and what is wrong there.
KeyListError faultAt(std::string_view what, size_t index, std::string_view wrong) {
    std::string reason(what);
    reason.append(" at character ").append(decimal(index + 1)).append(wrong);
    return KeyListError{index + 1, std::move(reason)};
}

// Text of the list for a reason line: printable ASCII as it is, anything
// else as "?", cut after a few characters.
std::string shown(std::u32string_view text) {
    constexpr size_t kShown = 24;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kShown; ++i)
        out += text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?';
    if (text.size() > kShown) out += "...";
    return out;
}

// UTF-16 units as characters: a surrogate pair is one, a lone surrogate
// stands for itself.
std::u32string characters(std::u16string_view units) {
    std::u32string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            out += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            out += u;
        }
    }
    return out;
}

class Parser {
public:
    explicit Parser(std::u32string_view text) : text_(text) {}

    // The whole list, or nullopt with error() set.
    std::optional<std::vector<Item>> list() {
        std::vector<Item> items;
        if (!items_(items, 0, 0)) return std::nullopt;
        return items;
    }
    const KeyListError& error() const { return error_; }

private:
    // Items up to the end of the text (depth 0) or to the ")" that closes
    // the group opened at openedAt.
    bool items_(std::vector<Item>& out, size_t depth, size_t openedAt) {
        for (;;) {
            if (at_ == text_.size()) {
                if (depth == 0) return true;
                return fail(faultAt("\"(\"", openedAt, " is not closed"));
            }
            if (text_[at_] == ')') {
                if (depth == 0)
                    return fail(faultAt("\")\"", at_, " closes no group (write {)} for the character)"));
                ++at_;
                return true;
            }
            Item item;
            if (!item_(item, depth)) return false;
            out.push_back(std::move(item));
        }
    }

    bool item_(Item& item, size_t depth) {
        item.position = at_;
        for (; at_ < text_.size(); ++at_) {
            const char32_t c = text_[at_];
            if (c == '+') item.modifiers |= kShift;
            else if (c == '^') item.modifiers |= kCtrl;
            else if (c == '%') item.modifiers |= kAlt;
            else break;
        }
        if (at_ == text_.size() || text_[at_] == ')') {
            const size_t last = at_ - 1;  // the modifier just before
            return fail(faultAt("\"" + shown(text_.substr(last, 1)) + "\"", last, " has no key after it"));
        }
        const char32_t c = text_[at_];
        switch (c) {
        case '(': {
            if (depth + 1 > kMaxGroupDepth)
                return fail(faultAt("groups are nested more than " + decimal(kMaxGroupDepth) + " deep", at_, ""));
            item.kind = Item::Group;
            const size_t opened = at_++;
            return items_(item.items, depth + 1, opened);
        }
        case '{':
            return brace_(item);
        case '}':
            return fail(faultAt("\"}\"", at_, " closes no brace (write {}} for the character)"));
        case '~':
            item.kind = Item::Key;
            item.key = *keyNamed(U"ENTER");
            ++at_;
            return true;
        default:
            item.kind = Item::Char;
            item.character = c;
            ++at_;
            return true;
        }
    }

    // {key} or {key n}; at_ is at the "{".
    bool brace_(Item& item) {
        const size_t opened = at_++;
        const auto unclosed = [&] {
            return fail(faultAt("\"{\"", opened, " is not closed"));
        };
        if (at_ == text_.size()) return unclosed();
        // The first character always belongs to the key, so {}} and {{}
        // name the braces themselves.
        const size_t nameStart = at_++;
        while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '}') ++at_;
        if (at_ == text_.size()) return unclosed();
        const std::u32string_view name = text_.substr(nameStart, at_ - nameStart);
        if (text_[at_] == ' ') {
            const size_t countAt = ++at_;
            size_t count = 0;
            bool fits = true;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                count = count * 10 + (text_[at_] - '0');
                if (count > kMaxKeyRepeat) fits = false, count = kMaxKeyRepeat;
                ++at_;
            }
            if (at_ == text_.size()) return unclosed();
            if (at_ == countAt || text_[at_] != '}' || !fits)
                return fail(faultAt("the repeat count", countAt,
                                    " is not a number from 0 to " + decimal(kMaxKeyRepeat)));
            item.repeat = count;
        }
        ++at_;  // the closing brace
        if (name.size() == 1) {
            item.kind = Item::Char;
            item.character = name[0];
            return true;
        }
        const std::optional<NamedKey> key = keyNamed(name);
        if (!key)
            return fail(faultAt("\"{" + shown(name) + "}\"", opened, " is no key name"));
        item.kind = Item::Key;
        item.key = *key;
        return true;
    }

    bool fail(KeyListError error) {
        error_ = std::move(error);
        return false;
    }

    std::u32string_view text_;
    size_t at_ = 0;
    KeyListError error_;
};

class Planner {
public:
    Planner(const LayoutLookup& layout, size_t maxInputs) : layout_(layout), max_(maxInputs) {}

    // False once the plan holds more inputs than allowed.
    bool items(const std::vector<Item>& items, uint8_t held) {
        for (const Item& item : items) {
            if (!this->item(item, held)) return false;
        }
        return true;
    }

    std::vector<KeyInput> inputs;
    size_t overflowAt = 0;

private:
    bool item(const Item& item, uint8_t held) {
        if (item.repeat == 0) return true;
        const uint8_t pressed = item.modifiers & ~held;
        for (const auto& [bit, vk] : kModifierKeys)
            if (pressed & bit) press(vk, 0);
        const uint8_t now = held | item.modifiers;
        for (size_t n = 0; n < item.repeat; ++n) {
            switch (item.kind) {
            case Item::Group:
                if (!items(item.items, now)) return false;
                break;
            case Item::Key:
                key(item.key.vk, item.key.extended ? kKeyExtended : 0);
                break;
            case Item::Char:
                character(item.character, now);
                break;
            }
            if (inputs.size() > max_) {
                overflowAt = item.position;
                return false;
            }
        }
        for (auto m = kModifierKeys.rbegin(); m != kModifierKeys.rend(); ++m)
            if (pressed & m->first) release(m->second, 0);
        return true;
    }

    void press(uint16_t vk, uint16_t flags) { inputs.push_back({vk, flags}); }
    void key(uint16_t vk, uint16_t flags) {
        press(vk, flags);
        release(vk, flags);
    }
    void release(uint16_t vk, uint16_t flags) { inputs.push_back({vk, static_cast<uint16_t>(flags | kKeyUp)}); }
    void unit(char16_t u) { key(u, kKeyUnicode); }

    void character(char32_t c, uint8_t held) {
        if (c > 0xFFFF) {
            unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            return;
        }
        const auto u = static_cast<char16_t>(c);
        const int16_t code = layout_(u);
        const auto vk = static_cast<uint8_t>(code & 0xFF);
        const auto needs = static_cast<uint8_t>(static_cast<uint16_t>(code) >> 8);
        // No key, or one that needs Ctrl, Alt or a state beyond Shift
        // (AltGr, a dead key's level): typed as the character itself, so
        // no shortcut of the window is set off on the way.
        if (code == -1 || vk == 0 || vk == 0xFF || (needs & ~kShift) != 0) return unit(u);
        const bool shift = (needs & kShift) && !(held & kShift);
        if (shift) press(kVkShift, 0);
        key(vk, 0);
        if (shift) release(kVkShift, 0);
    }

    const LayoutLookup& layout_;
    size_t max_;
};

}  // namespace

std::optional<NamedKey> keyNamed(std::u32string_view name) {
    static constexpr struct {
        std::string_view name;
        NamedKey key;
    } kNames[] = {
        {"BACKSPACE", {0x08, false}}, {"BKSP", {0x08, false}},   {"BS", {0x08, false}},
        {"BREAK", {0x03, true}},      {"CAPSLOCK", {0x14, false}}, {"DEL", {0x2E, true}},
        {"DELETE", {0x2E, true}},     {"DOWN", {0x28, true}},    {"END", {0x23, true}},
        {"ENTER", {0x0D, false}},     {"ESC", {0x1B, false}},    {"HELP", {0x2F, false}},
        {"HOME", {0x24, true}},       {"INS", {0x2D, true}},     {"INSERT", {0x2D, true}},
        {"LEFT", {0x25, true}},       {"NUMLOCK", {0x90, true}}, {"PGDN", {0x22, true}},
        {"PGUP", {0x21, true}},       {"PRTSC", {0x2C, true}},   {"RIGHT", {0x27, true}},
        {"SCROLLLOCK", {0x91, false}}, {"TAB", {0x09, false}},   {"UP", {0x26, true}},
        {"WIN", {0x5B, true}},
    };
    const auto upper = [](char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    // F1 to F16.
    if (name.size() >= 2 && name.size() <= 3 && upper(name[0]) == 'F') {
        unsigned n = 0;
        for (char32_t c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (name[1] == '0' || n < 1 || n > 16) return std::nullopt;
        return NamedKey{static_cast<uint16_t>(0x70 + n - 1), false};
    }
    for (const auto& entry : kNames) {
        if (entry.name.size() != name.size()) continue;
        if (std::equal(name.begin(), name.end(), entry.name.begin(),
                       [&](char32_t a, char b) { return upper(a) == static_cast<char32_t>(b); }))
            return entry.key;
    }
    return std::nullopt;
}

KeyPlan planKeyList(std::u16string_view keys, const LayoutLookup& layout, size_t maxInputs) {
    const std::u32string text = characters(keys);
    Parser parser(text);
    const std::optional<std::vector<Item>> items = parser.list();
    if (!items) return KeyPlan{{}, parser.error()};
    Planner planner(layout, maxInputs);
    if (!planner.items(*items, 0))
        return KeyPlan{{}, faultAt("the list sends more than " + decimal(maxInputs) + " key inputs by the key",
                                   planner.overflowAt, "")};
    return KeyPlan{std::move(planner.inputs), std::nullopt};
}

std::vector<KeyInput> releasesAfter(std::span<const KeyInput> inputs) {
    std::vector<KeyInput> down;  // in the order pressed, each key once
    for (const KeyInput& in : inputs) {
        const auto same = [&](const KeyInput& d) {
            return d.code == in.code && (d.flags & kKeyUnicode) == (in.flags & kKeyUnicode);
        };
        const auto found = std::find_if(down.begin(), down.end(), same);
        if (in.flags & kKeyUp) {
            if (found != down.end()) down.erase(found);
        } else if (found == down.end()) {
            down.push_back(in);
        }
    }
    std::vector<KeyInput> releases;
    for (auto d = down.rbegin(); d != down.rend(); ++d)
        releases.push_back({d->code, static_cast<uint16_t>(d->flags | kKeyUp)});
    return releases;
}

}  // namespace batkit::desktop
