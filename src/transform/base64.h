// Base64 text files: the standard alphabet in 76-character lines ending in
// CR LF for encoding; a lenient decoder that takes both the standard and the
// URL-safe alphabet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transform/cpu_features.h"

namespace batkit {

inline constexpr size_t kBase64LineBytes = 57;  // input bytes per 76-character line

// Size of the text for n input bytes, line ends included.
uint64_t base64EncodedSize(uint64_t n);

// Encodes n bytes as lines of 76 characters, each followed by CR LF (the
// last line holds the rest). Returns the bytes written to out, which must
// hold base64EncodedSize(n). A long input may be encoded in pieces whose
// sizes, all but the last, are multiples of kBase64LineBytes.
size_t base64EncodeLines(const uint8_t* in, size_t n, uint8_t* out, Accel accel = Accel::Auto);

// Removes every CR, LF and zero byte in place; returns the new length.
size_t base64JoinLines(uint8_t* text, size_t size);

// Decodes groups of four characters; tab, CR and LF are skipped at the start
// of a group only, and characters outside both alphabets count as 0. Fails
// (nullopt) when characters are left over after the last whole group or the
// text is empty. out may be text itself (the bytes are written behind the
// reading position); it must hold size / 4 * 3 bytes. Returns the bytes
// written.
std::optional<size_t> base64Decode(const uint8_t* text, size_t size, uint8_t* out);

// Whole-string conveniences for the tests.
std::string base64EncodeText(std::string_view bytes, Accel accel = Accel::Auto);
std::optional<std::string> base64DecodeText(std::string_view text);

}  // namespace batkit
