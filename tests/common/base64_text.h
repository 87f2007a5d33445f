// Whole-string Base64 for the tests: the encoder's lines and the decoder
// over a text given as one last piece, as the commands use them on files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transform/codec/base64.h"

namespace testdata {

inline std::string base64EncodeText(std::string_view bytes, batkit::transform::Accel accel = batkit::transform::Accel::Auto) {
    std::string text(static_cast<size_t>(batkit::transform::base64EncodedSize(bytes.size())), '\0');
    const size_t written = batkit::transform::base64EncodeLines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                     reinterpret_cast<uint8_t*>(text.data()), accel);
    text.resize(written);
    return text;
}

// nullopt where /base64decode fails: a cut-off group, or no bytes at all.
inline std::optional<std::string> base64DecodeText(std::string_view text, batkit::transform::Accel accel = batkit::transform::Accel::Auto) {
    std::string buffer(text);
    batkit::transform::Base64Carry carry;
    const auto decoded = batkit::transform::base64DecodePiece(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size(), true, carry, accel);
    if (!decoded || *decoded == 0) return std::nullopt;
    buffer.resize(*decoded);
    return buffer;
}

}  // namespace testdata
