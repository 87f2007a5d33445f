// Deflates a large file on several threads: the file is cut into pieces
// that worker threads deflate with PieceDeflater while the calling thread
// reads ahead and hands the finished pieces on in file order, so the
// result is one ordinary raw deflate stream.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "io/piece_io.h"

namespace batkit::transform {

// Input bytes per piece. The cuts depend on this alone, never on the number
// of threads, so a file gives the same stream on every machine.
inline constexpr size_t kDeflatePiece = 1u << 20;

struct PieceDeflateResult {
    bool ok = false;
    bool readFailed = false;  // the failure was a read error of the file
    uint32_t crc = 0;         // CRC-32 of the bytes read
    uint64_t size = 0;        // bytes read
};

// Reads file from its current position to its end, deflates it at level in
// pieces of kDeflatePiece on up to threads worker threads (none when threads
// is 1 or less: then the calling thread deflates) and gives the stream to
// sink in order (a sink that returns false stops the work, which then
// fails). Memory stays bounded: at most two pieces per thread are in
// flight. Fails on a read error, a failed sink, or too little memory.
PieceDeflateResult deflateFileInPieces(HANDLE file, int level, unsigned threads, const io::PieceSink& sink);

// Worker threads worth using for deflating size bytes on this machine: one
// per processor, at most 8, and no more than there are pieces.
unsigned deflateThreadsFor(uint64_t size);

}  // namespace batkit::transform
