// The Base64 file commands. Each streams the input of 1 byte to
// 2 GiB - 1 in pieces, one piece being written on a second thread while the
// next is read and converted, into a temporary file beside the output that
// takes the output's place only once everything went through; the input is
// closed first, so the output may name it. They print nothing. An input that
// is missing, empty, too large, a folder or no disk file, a read error, an
// output that is read-only or cannot be created, or (for /base64decode) a
// text that does not decode or decodes to nothing leaves no output file and
// an existing output as it was, and is a failure of its kind.
#include <windows.h>

#include <cstring>

#include "frontend/commands.h"
#include "io/file_io_win.h"
#include "io/pipeline_win.h"
#include "transform/codec/base64.h"

namespace batkit {

// /base64encode input output: writes the input's bytes as Base64 text in
// lines of 76 characters, each ending in CR LF. Prints nothing. Writes
// nothing when the input is missing, a folder, empty, 2 GiB or larger, or
// unreadable; an output that cannot be written completely is never put in
// place. The text goes into a temporary file beside the output that
// replaces the output at the end, after the input is closed, so output may
// name the input file.
void cmdBase64Encode(Invocation& inv) {
    uint64_t size = 0;
    win32::FileHandle in = io::openStreamableInput(inv.wide1, size);
    if (!in) return inv.failFile("open", inv.arg1, GetLastError());
    // Pieces of whole lines: one input buffer and two text buffers that are
    // reused throughout, a piece of text being written while the next one
    // is read and encoded.
    constexpr size_t kPieceIn = transform::kBase64LineBytes * 32768;
    const auto bytes = io::allocateBytes(kPieceIn);
    if (!bytes) return inv.failNoMemory();
    io::ReplacementFile out(inv.wide2);
    if (!out.ok()) return inv.failFile("write", inv.arg2, GetLastError());
    io::PipelinedWriter writer(out, static_cast<size_t>(transform::base64EncodedSize(kPieceIn)));
    if (!writer.ok()) return inv.failNoMemory();
    for (uint64_t left = size; left > 0;) {
        const size_t n = left < kPieceIn ? static_cast<size_t>(left) : kPieceIn;
        if (!io::readExactly(in.get(), bytes.get(), n)) return inv.failFile("read", inv.arg1, GetLastError());
        uint8_t* text = writer.next();
        if (!writer.submit(transform::base64EncodeLines(bytes.get(), n, text)))
            return inv.failFile("write", inv.arg2, GetLastError());
        left -= n;
    }
    if (!writer.finish()) return inv.failFile("write", inv.arg2, GetLastError());
    in.reset();
    if (!out.commit()) inv.failFile("replace", inv.arg2, GetLastError());
}

// /base64decode input output: joins the input's lines (dropping CR, LF and
// zero bytes), decodes them as Base64 (standard or URL-safe alphabet) and
// writes the bytes. Prints nothing. Writes nothing when the input is
// missing, a folder, empty, 2 GiB or larger, or unreadable, or when the
// text does not decode (characters left over after the last group of four)
// or decodes to nothing. Like /base64encode it writes a temporary file
// beside the output that replaces the output only once the whole text has
// decoded.
void cmdBase64Decode(Invocation& inv) {
    uint64_t size = 0;
    win32::FileHandle in = io::openStreamableInput(inv.wide1, size);
    if (!in) return inv.failFile("open", inv.arg1, GetLastError());
    // Two buffers, reused in turn: the characters carried over from the
    // last piece, then the next piece; the bytes are decoded in place at its
    // front and written while the next piece is read and decoded.
    constexpr size_t kPiece = 4u << 20;
    io::ReplacementFile out(inv.wide2);
    if (!out.ok()) return inv.failFile("write", inv.arg2, GetLastError());
    io::PipelinedWriter writer(out, kPiece + sizeof(transform::Base64Carry::chars));
    if (!writer.ok()) return inv.failNoMemory();
    transform::Base64Carry carry;
    uint64_t decoded = 0;
    for (uint64_t left = size; left > 0;) {
        const size_t n = left < kPiece ? static_cast<size_t>(left) : kPiece;
        const size_t carried = carry.size;
        uint8_t* buffer = writer.next();
        std::memcpy(buffer, carry.chars, carried);
        if (!io::readExactly(in.get(), buffer + carried, n)) return inv.failFile("read", inv.arg1, GetLastError());
        left -= n;
        const auto got = transform::base64DecodePiece(buffer, carried + n, left == 0, carry);
        if (!got)
            return inv.fail(Outcome::BadData, inQuotes(inv.arg1) +
                                                  " is no Base64 text: characters are left over after the last group of four");
        if (!writer.submit(*got)) return inv.failFile("write", inv.arg2, GetLastError());
        decoded += *got;
    }
    if (!writer.finish()) return inv.failFile("write", inv.arg2, GetLastError());
    if (decoded == 0) return inv.fail(Outcome::BadData, inQuotes(inv.arg1) + " decodes to nothing");
    in.reset();
    if (!out.commit()) inv.failFile("replace", inv.arg2, GetLastError());
}

}  // namespace batkit
