// Base64 text files: the standard alphabet in 76-character lines ending in
// CR LF for encoding; a lenient decoder that takes both the standard and the
// URL-safe alphabet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "transform/cpu_features.h"

namespace batkit::transform {

inline constexpr size_t kBase64LineBytes = 57;  // input bytes per 76-character line

// Size of the text for n input bytes, line ends included.
uint64_t base64EncodedSize(uint64_t n);

// Encodes n bytes as lines of 76 characters, each followed by CR LF (the
// last line holds the rest). Returns the bytes written to out, which must
// hold base64EncodedSize(n). A long input may be encoded in pieces whose
// sizes, all but the last, are multiples of kBase64LineBytes.
size_t base64EncodeLines(const uint8_t* in, size_t n, uint8_t* out, Accel accel = Accel::Auto);

// The characters of a group cut off at the end of a piece (at most three,
// or a lone tab standing for tabs skipped in front of it).
struct Base64Carry {
    uint8_t chars[4];
    size_t size = 0;
};

// Decodes a Base64 text file read in pieces, each in place. Every CR, LF
// and zero byte counts as absent (the lines are joined); the joined text is
// then read in groups of four characters: tabs are skipped at the start of
// a group only, characters outside both the standard and the URL-safe
// alphabet count as 0, a third "=" ends a group after one byte and a fourth
// "=" after two. Decodes the groups of this piece (bytes from text[0] on,
// behind the reading position) and returns their count; a group cut off by
// the piece's end is left in carry, to be put in front of the next piece.
// The last piece (last = true) must end on a group boundary, else the
// decoding fails (nullopt): characters are left over after the last whole
// group. A text that yields no bytes at all is for the caller to reject.
std::optional<size_t> base64DecodePiece(uint8_t* text, size_t size, bool last, Base64Carry& carry,
                                        Accel accel = Accel::Auto);

}  // namespace batkit::transform
