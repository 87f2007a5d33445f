// The tokeniser, the Invocation it fills, parseInteger and the formatters
// on arbitrary command lines. Checks the properties every run relies on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/invocation.h"
#include "frontend/numbers.h"
#include "frontend/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto tokens = batkit::tokenize(line);
    for (const std::string& t : tokens)
        if (t.find('\0') != std::string::npos || t.size() > size) std::abort();
    // The UTF-16 line of a single-byte code page (here Latin-1, one
    // character per byte) splits into the same tokens.
    std::u16string wideLine;
    for (char c : line) wideLine.push_back(static_cast<unsigned char>(c));
    const auto wideTokens = batkit::tokenize(wideLine);
    if (wideTokens.size() != tokens.size()) std::abort();
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (wideTokens[i].size() != tokens[i].size()) std::abort();
        for (size_t j = 0; j < tokens[i].size(); ++j)
            if (wideTokens[i][j] != static_cast<unsigned char>(tokens[i][j])) std::abort();
    }

    batkit::Invocation inv;
    if (batkit::makeInvocation(tokens, inv)) {
        if (inv.command.empty() || inv.command[0] != '/') std::abort();
        for (const std::string* arg : {&inv.arg1, &inv.arg2, &inv.arg3, &inv.arg4, &inv.arg5}) {
            const int64_t v = batkit::parseInteger(*arg);
            // Decimal text of any value reads back as that value.
            if (batkit::parseInteger(batkit::formatDecimal(v)) != v) std::abort();
            if (batkit::parseInteger("$" + batkit::formatHex(v)) != v) std::abort();
            if (batkit::parseInteger("%" + batkit::formatBinary(v)) != v) std::abort();
            (void)batkit::parseInteger32(*arg);
        }
    }
    return 0;
}
