// The Base64 decoder on arbitrary text: the vector and the portable paths
// agree byte for byte, the output is never longer than a quarter under the
// text, and encoding then decoding any bytes gives them back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transform/base64.h"

using namespace batkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto fast = base64DecodeText(text, Accel::Auto);
    const auto portable = base64DecodeText(text, Accel::Portable);
    if (fast != portable) std::abort();
    if (fast && fast->size() > size / 4 * 3 + 3) std::abort();

    const std::string encoded = base64EncodeText(text, Accel::Auto);
    if (encoded != base64EncodeText(text, Accel::Portable)) std::abort();
    if (encoded.size() != base64EncodedSize(size)) std::abort();
    if (size > 0) {
        const auto back = base64DecodeText(encoded, Accel::Auto);
        if (!back || *back != text) std::abort();
    }
    return 0;
}
