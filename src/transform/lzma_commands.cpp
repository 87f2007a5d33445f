#include <windows.h>

#include "frontend/commands.h"
#include "transform/file_io_win.h"
#include "transform/lzma_file.h"

namespace batkit {

namespace {

std::optional<transform::WholeFile> readInput(const std::string& path) {
    if (!transform::existingFileSize(path)) return std::nullopt;
    const win32::FileHandle file = transform::openForReading(path);
    if (!file) return std::nullopt;
    return transform::readWholeFile(file.get());
}

}  // namespace

// /lzma input packed
// Compresses the file with LZMA (level 5, 16 MiB dictionary) into the
// packed layout: 5 property bytes 5D 00 00 00 01, the stream without end
// marker, the original size as 32-bit little-endian number. Prints
// nothing. Writes nothing when the input is missing, a folder, empty,
// 2 GiB or larger or unreadable, or when properties and stream would take
// more than the input's size + 512 bytes (incompressible data).
void cmdLzma(Invocation& inv) {
    const auto input = readInput(inv.arg1);
    if (!input) return;
    const auto out = transform::allocateBytes(static_cast<size_t>(lzmaPackCapacity(input->size)));
    if (!out) return;
    const auto packed = lzmaPack(input->data.get(), input->size, out.get());
    if (!packed) return;
    transform::writeNewFile(inv.arg2, out.get(), *packed);
}

// /unlzma packed output
// Restores the file from a packed file written by /lzma (or by any LZMA1
// encoder in that layout; a stream with an end marker before the stored
// size gives the shorter file). Prints nothing. Writes nothing when the
// packed file is missing, 4 bytes or shorter, names a size of 0 or above
// 2 GiB - 1, or its data is damaged or ends early.
void cmdUnlzma(Invocation& inv) {
    const auto input = readInput(inv.arg1);
    if (!input) return;
    const auto n = lzmaStoredSize(input->data.get(), input->size);
    if (!n) return;
    const auto out = transform::allocateBytes(*n);
    if (!out) return;
    const auto produced = lzmaUnpack(input->data.get(), input->size, out.get(), *n);
    if (!produced) return;
    transform::writeNewFile(inv.arg2, out.get(), *produced);
}

}  // namespace batkit
