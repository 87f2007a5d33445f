// The LZMA packed-file commands: /lzma packs a file, /unlzma restores it
// (the layout is described in transform/lzma/lzma_file.h). Both stream their
// input of 1 byte to 2 GiB - 1 and write the result in pieces on a second
// thread into a temporary file beside the output, which takes the output's
// place only when the whole result is there; the input is closed first, so
// the output may name it. They print nothing. An input that is missing,
// empty, too large, a folder or no disk file, a read error, data that does
// not compress or does not restore, or an output that is read-only or
// cannot be created leaves no output file and an existing output as it
// was, and is a failure of its kind.
#include <windows.h>

#include <algorithm>

#include "frontend/commands.h"
#include "io/file_io_win.h"
#include "io/pipeline_win.h"
#include "io/window_writer_win.h"
#include "transform/lzma/lzma_file.h"

namespace batkit {

namespace {

constexpr size_t kOutputPiece = 4u << 20;
// Restored data is written straight from the decoder's window; the window
// holds this much beyond the dictionary, so that the writer may lag behind
// the decoder without stopping it.
constexpr size_t kWriterSlack = 4u << 20;

// Reads the next bytes of an input, at most left of them in all; a read
// error keeps its code in error.
transform::LzmaRead limitedReader(HANDLE file, uint64_t& left, DWORD& error) {
    return [file, &left, &error](uint8_t* buf, size_t size, size_t& got) {
        got = static_cast<size_t>(std::min<uint64_t>(size, left));
        if (!io::readExactly(file, buf, got)) {
            error = GetLastError();
            return false;
        }
        left -= got;
        return true;
    };
}

}  // namespace

// /lzma input packed: compresses the file with LZMA (level 5, 16 MiB
// dictionary) into the packed layout: 5 property bytes 5D 00 00 00 01, the
// stream without end marker, the original size as 32-bit little-endian
// number. Prints nothing. Writes nothing when the input is missing, a
// folder, empty, 2 GiB or larger or unreadable, or when properties and
// stream would take more than the input's size + 512 bytes (incompressible
// data). The input is read and the packed file written piece by piece, into
// a temporary file beside the output that replaces the output at the end,
// after the input is closed (so packed may name the input).
void cmdLzma(Invocation& inv) {
    uint64_t size = 0;
    win32::FileHandle in = io::openStreamableInput(inv.wide1, size);
    if (!in) return inv.failFile("open", inv.arg1, GetLastError());
    io::ReplacementFile out(inv.wide2);
    if (!out.ok()) return inv.failFile("write", inv.arg2, GetLastError());
    io::PipelinedWriter writer(out, kOutputPiece);
    if (!writer.ok()) return inv.failNoMemory();
    uint64_t left = size;
    DWORD readError = 0;
    const bool packed = transform::lzmaPackStream(size, limitedReader(in.get(), left, readError),
                                       [&](const uint8_t* data, size_t n) { return writer.put(data, n); });
    if (!writer.finish()) return inv.failFile("write", inv.arg2, GetLastError());
    if (readError != 0) return inv.failFile("read", inv.arg1, readError);
    if (!packed)
        return inv.fail(Outcome::BadData, inQuotes(inv.arg1) + " does not compress (its data is packed already)");
    in.reset();
    if (!out.commit()) inv.failFile("replace", inv.arg2, GetLastError());
}

// /unlzma packed output: restores the file from a packed file written by
// /lzma (or by any LZMA1 encoder in that layout; a stream with an end
// marker before the stored size gives the shorter file). Prints nothing.
// Writes nothing when the packed file is missing, shorter than 9 bytes,
// names a size of 0 or above 2 GiB - 1, or its data is damaged or ends
// early. Memory holds the dictionary and 4 MiB (at most the stored size),
// not the file: a second thread writes the output from there while
// decoding goes on, into a temporary file like /lzma's.
void cmdUnlzma(Invocation& inv) {
    uint64_t size = 0;
    win32::FileHandle in = io::openStreamableInput(inv.wide1, size);
    if (!in) return inv.failFile("open", inv.arg1, GetLastError());
    if (size < transform::kLzmaPropsSize + transform::kLzmaSizeFieldSize)
        return inv.fail(Outcome::BadData, inQuotes(inv.arg1) + " is too short for a packed file");
    uint8_t field[transform::kLzmaSizeFieldSize], props[transform::kLzmaPropsSize];
    if (!io::readAt(in.get(), size - transform::kLzmaSizeFieldSize, field, sizeof field) ||
        !io::readAt(in.get(), 0, props, sizeof props))
        return inv.failFile("read", inv.arg1, GetLastError());
    const auto n = transform::lzmaSizeField(field);
    if (!n) return inv.fail(Outcome::BadData, inQuotes(inv.arg1) + " is no packed file: it names a size of 0 or 2 GiB or more");
    io::ReplacementFile out(inv.wide2);
    if (!out.ok()) return inv.failFile("write", inv.arg2, GetLastError());
    io::WindowWriter writer(out);
    const transform::LzmaWindowOutput output{[&writer](const uint8_t* data, size_t count) { return writer.put(data, count); },
                                  [&writer](uint64_t total) { return writer.waitWritten(total); }};
    uint64_t left = size - transform::kLzmaPropsSize - transform::kLzmaSizeFieldSize;
    DWORD readError = 0;
    const auto produced =
        transform::lzmaUnpackToWindow(props, *n, limitedReader(in.get(), left, readError), output, kWriterSlack);
    if (!writer.finish()) return inv.failFile("write", inv.arg2, GetLastError());
    if (readError != 0) return inv.failFile("read", inv.arg1, readError);
    if (!produced) return inv.fail(Outcome::BadData, inQuotes(inv.arg1) + " is damaged or ends early");
    in.reset();
    if (!out.commit()) inv.failFile("replace", inv.arg2, GetLastError());
}

}  // namespace batkit
