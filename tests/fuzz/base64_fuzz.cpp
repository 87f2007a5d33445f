// The Base64 decoder on arbitrary text: the vector and the portable paths
// agree byte for byte, the output is never longer than a quarter under the
// text, decoding it in two pieces (cut at a place the input picks) gives
// the same result, and encoding then decoding any bytes gives them back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/base64_text.h"
#include "transform/codec/base64.h"

using namespace batkit::transform;
using testdata::base64DecodeText;
using testdata::base64EncodeText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto fast = base64DecodeText(text, Accel::Auto);
    const auto portable = base64DecodeText(text, Accel::Portable);
    if (fast != portable) std::abort();
    if (fast && fast->size() > size / 4 * 3 + 3) std::abort();

    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    Base64Carry carry;
    std::string first = text.substr(0, cut);
    const auto a = base64DecodePiece(reinterpret_cast<uint8_t*>(first.data()), first.size(), false, carry);
    if (!a) std::abort();  // only the last piece can fail
    std::string second = std::string(reinterpret_cast<const char*>(carry.chars), carry.size) + text.substr(cut);
    const auto b = base64DecodePiece(reinterpret_cast<uint8_t*>(second.data()), second.size(), true, carry);
    std::optional<std::string> pieces;
    if (b && *a + *b > 0) pieces = first.substr(0, *a) + second.substr(0, *b);
    if (pieces != fast) std::abort();

    const std::string encoded = base64EncodeText(text, Accel::Auto);
    if (encoded != base64EncodeText(text, Accel::Portable)) std::abort();
    if (encoded.size() != base64EncodedSize(size)) std::abort();
    if (size > 0) {
        const auto back = base64DecodeText(encoded, Accel::Auto);
        if (!back || *back != text) std::abort();
    }
    return 0;
}
