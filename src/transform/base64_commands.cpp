#include <windows.h>

#include "frontend/commands.h"
#include "transform/base64.h"
#include "transform/file_io_win.h"

namespace batkit {

namespace {

// Reads a whole input file of 1 byte to 2 GiB - 1 and closes it again.
std::optional<transform::WholeFile> readInput(const std::string& path) {
    const auto size = transform::existingFileSize(path);
    if (!size || *size == 0) return std::nullopt;
    const win32::FileHandle file = transform::openForReading(path);
    if (!file) return std::nullopt;
    return transform::readWholeFile(file.get());
}

}  // namespace

// /base64encode input output
// Writes the input's bytes as Base64 text in lines of 76 characters, each
// ending in CR LF. Prints nothing. Writes nothing when the input is
// missing, a folder, empty, 2 GiB or larger, or unreadable; an output that
// cannot be written completely is removed again. The input is read whole
// and closed first, so output may name the input file.
void cmdBase64Encode(Invocation& inv) {
    const auto input = readInput(inv.arg1);
    if (!input) return;
    // The text goes out in pieces of whole lines through one small buffer.
    constexpr size_t kLinesPerPiece = 16384;
    constexpr size_t kPieceIn = kBase64LineBytes * kLinesPerPiece;
    const auto piece = transform::allocateBytes(static_cast<size_t>(base64EncodedSize(kPieceIn)));
    if (!piece) return;
    transform::OutputFile out(inv.arg2);
    if (!out.ok()) return;
    for (size_t at = 0; at < input->size; at += kPieceIn) {
        const size_t n = input->size - at < kPieceIn ? input->size - at : kPieceIn;
        const size_t text = base64EncodeLines(input->data.get() + at, n, piece.get());
        if (!out.write(piece.get(), text)) return;
    }
    out.commit();
}

// /base64decode input output
// Joins the input's lines (dropping CR, LF and zero bytes), decodes them as
// Base64 (standard or URL-safe alphabet) and writes the bytes. Prints
// nothing. Writes nothing when the input is missing, a folder, empty or
// unreadable, or when the text does not decode (characters left over after
// the last group of four) or decodes to nothing.
void cmdBase64Decode(Invocation& inv) {
    auto input = readInput(inv.arg1);
    if (!input) return;
    const auto decoded = base64DecodeInPlace(input->data.get(), input->size);
    if (!decoded || *decoded == 0) return;
    transform::writeNewFile(inv.arg2, input->data.get(), *decoded);
}

}  // namespace batkit
