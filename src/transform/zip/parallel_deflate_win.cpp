#include "transform/zip/parallel_deflate_win.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "io/pipeline_win.h"
#include "transform/digest/crc32.h"
#include "transform/zip/deflate_pieces.h"

namespace batkit::transform {

namespace {

constexpr unsigned kMaxThreads = 8;
constexpr unsigned kPieceWaitSpinMicroseconds = 100;

// One piece in flight: the 32 KiB before it and the piece itself in one
// buffer, its deflated bytes and its CRC.
struct Slot {
    std::unique_ptr<uint8_t[]> buffer;  // kDeflateWindow + kDeflatePiece bytes
    size_t dictionary = 0;              // bytes of the window in use, right before the piece
    size_t size = 0;
    bool last = false;
    std::vector<uint8_t> out;
    uint32_t crc = 0;
    bool deflated = false;

    const uint8_t* data() const { return buffer.get() + kDeflateWindow; }
};

// Deflates one slot's piece (the slot is the caller's alone meanwhile).
// A failed allocation fails the piece, never the process.
bool deflateSlot(PieceDeflater& deflater, Slot& slot) {
    slot.crc = crc32Update(0, slot.data(), slot.size);
    try {
        return deflater.deflate(slot.data() - slot.dictionary, slot.dictionary, slot.data(), slot.size,
                                slot.last, slot.out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads up to size bytes; the count read, which is short only at the end
// of the file. nullopt on a read error.
std::optional<size_t> readPiece(HANDLE file, uint8_t* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!ReadFile(file, data + got, static_cast<DWORD>(size - got), &n, nullptr)) return std::nullopt;
        if (n == 0) break;
        got += n;
    }
    return got;
}

// The calling thread's share: read the pieces in order, each behind the
// window of the bytes before it, and hand on the deflated pieces in order.
class Reader {
public:
    Reader(HANDLE file, int level, std::vector<Slot>& slots, const io::PieceSink& sink)
        : file_(file), level_(level), slots_(slots), sink_(sink) {}

    // Alone: one slot, deflated in this thread.
    PieceDeflateResult runInline() {
        PieceDeflater own(level_);
        if (!own.ok()) return {};
        Slot& slot = slots_[0];
        do {
            if (!fill(slot)) return readFailed();
            if (!deflateSlot(own, slot) || !handOn(slot)) return {};
        } while (!slot.last);
        result_.ok = true;
        return result_;
    }

    // With workers: every slot is read ahead while the workers deflate;
    // each slot freed by handing its piece on is read into again.
    PieceDeflateResult runWith(io::OrderedRing& ring) {
        const size_t n = slots_.size();
        uint64_t posted = 0;
        bool ended = false;
        for (; posted < n && !ended; ++posted) {
            if (!fill(slots_[posted])) return readFailed();
            ended = slots_[posted].last;
            ring.post(posted);
        }
        for (uint64_t k = 0; k < posted; ++k) {
            ring.waitDone(k);
            Slot& slot = slots_[k % n];
            if (!slot.deflated || !handOn(slot)) return {};
            if (!ended) {
                if (!fill(slot)) return readFailed();
                ended = slot.last;
                ring.post(posted++);
            }
        }
        result_.ok = true;
        return result_;
    }

private:
    PieceDeflateResult readFailed() const {
        PieceDeflateResult failed;
        failed.readFailed = true;
        return failed;
    }

    bool handOn(const Slot& slot) {
        if (!slot.out.empty() && !sink_(slot.out.data(), slot.out.size())) return false;
        result_.crc = crc32Combine(result_.crc, slot.crc, slot.size);
        return true;
    }

    // Reads the next piece behind the window of the bytes before it.
    bool fill(Slot& slot) {
        uint8_t* window = slot.buffer.get() + kDeflateWindow - tailSize_;
        std::copy(tail_, tail_ + tailSize_, window);
        slot.dictionary = tailSize_;
        const auto got = readPiece(file_, slot.buffer.get() + kDeflateWindow, kDeflatePiece);
        if (!got) return false;
        slot.size = *got;
        slot.last = *got < kDeflatePiece;
        result_.size += *got;
        // The new window: the end of this piece, after the old window's end
        // when the piece is shorter than a window.
        const uint8_t* end = slot.data() + slot.size;
        const size_t keep = std::min(kDeflateWindow, slot.dictionary + slot.size);
        std::copy(end - keep, end, tail_);
        tailSize_ = keep;
        return true;
    }

    HANDLE file_;
    int level_;
    std::vector<Slot>& slots_;
    const io::PieceSink& sink_;
    uint8_t tail_[kDeflateWindow];
    size_t tailSize_ = 0;
    PieceDeflateResult result_;
};

}  // namespace

unsigned deflateThreadsFor(uint64_t size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const uint64_t pieces = size / kDeflatePiece + 1;
    return static_cast<unsigned>(std::min<uint64_t>({info.dwNumberOfProcessors, kMaxThreads, pieces}));
}

PieceDeflateResult deflateFileInPieces(HANDLE file, int level, unsigned threads, const io::PieceSink& sink) try {
    threads = std::min(threads, kMaxThreads);
    // Two pieces per thread: one being deflated, one read ahead.
    std::vector<Slot> slots(threads > 1 ? 2 * size_t{threads} : 1);
    for (Slot& s : slots) {
        s.buffer.reset(new (std::nothrow) uint8_t[kDeflateWindow + kDeflatePiece]);
        if (!s.buffer) return {};
    }
    auto reader = std::make_unique<Reader>(file, level, slots, sink);
    if (threads <= 1) return reader->runInline();
    // Each worker keeps one deflater for all the pieces it takes. A piece
    // takes milliseconds: the waits sleep soon.
    std::vector<std::unique_ptr<PieceDeflater>> deflaters;
    for (unsigned i = 0; i < threads; ++i) deflaters.push_back(std::make_unique<PieceDeflater>(level));
    io::OrderedRing ring(slots.size(), kPieceWaitSpinMicroseconds);
    const unsigned started = ring.start(threads, [&](unsigned worker, uint64_t piece) {
        Slot& slot = slots[piece % slots.size()];
        slot.deflated = deflaters[worker]->ok() && deflateSlot(*deflaters[worker], slot);
    });
    if (started == 0) return reader->runInline();
    return reader->runWith(ring);
} catch (const std::bad_alloc&) {
    return {};
}

}  // namespace batkit::transform
