#include "transform/parallel_deflate_win.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "transform/crc32.h"
#include "transform/deflate_pieces.h"
#include "win32/handle.h"

namespace batkit::transform {

namespace {

constexpr unsigned kMaxThreads = 8;

enum class SlotState { Free, Queued, Working, Done, Failed };

// One piece in flight: the 32 KiB before it and the piece itself in one
// buffer, its deflated bytes and its CRC.
struct Slot {
    std::unique_ptr<uint8_t[]> buffer;  // kDeflateWindow + kDeflatePiece bytes
    size_t dictionary = 0;              // bytes of the window in use, right before the piece
    size_t size = 0;
    bool last = false;
    std::vector<uint8_t> out;
    uint32_t crc = 0;
    SlotState state = SlotState::Free;

    const uint8_t* data() const { return buffer.get() + kDeflateWindow; }
};

// The slots and the queue of pieces ready to deflate, shared by the reader
// and the workers under one lock.
struct Pipeline {
    explicit Pipeline(int lvl) : level(lvl) {
        InitializeSRWLock(&lock);
        InitializeConditionVariable(&workReady);
        InitializeConditionVariable(&pieceDone);
    }

    int level;
    std::vector<Slot> slots;
    std::vector<size_t> queue;  // slot numbers, oldest first
    size_t queueHead = 0;
    bool stopping = false;
    SRWLOCK lock;
    CONDITION_VARIABLE workReady;
    CONDITION_VARIABLE pieceDone;
};

// Deflates one slot's piece; runs without the lock (the slot is the
// caller's alone while it is Working).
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

DWORD WINAPI workerMain(void* context) {
    Pipeline& p = *static_cast<Pipeline*>(context);
    PieceDeflater deflater(p.level);
    AcquireSRWLockExclusive(&p.lock);
    while (true) {
        while (!p.stopping && p.queueHead == p.queue.size())
            SleepConditionVariableSRW(&p.workReady, &p.lock, INFINITE, 0);
        if (p.stopping) break;
        Slot& slot = p.slots[p.queue[p.queueHead++]];
        slot.state = SlotState::Working;
        ReleaseSRWLockExclusive(&p.lock);
        const bool ok = deflater.ok() && deflateSlot(deflater, slot);
        AcquireSRWLockExclusive(&p.lock);
        slot.state = ok ? SlotState::Done : SlotState::Failed;
        WakeConditionVariable(&p.pieceDone);
    }
    ReleaseSRWLockExclusive(&p.lock);
    return 0;
}

// Starts the workers and, on every way out, stops and joins them.
class Workers {
public:
    Workers(Pipeline& p, unsigned count) : p_(p) {
        for (unsigned i = 0; i < count; ++i) {
            win32::KernelHandle t(CreateThread(nullptr, 0, workerMain, &p_, 0, nullptr));
            if (!t) break;
            threads_.push_back(std::move(t));
        }
    }
    ~Workers() {
        AcquireSRWLockExclusive(&p_.lock);
        p_.stopping = true;
        WakeAllConditionVariable(&p_.workReady);
        ReleaseSRWLockExclusive(&p_.lock);
        for (auto& t : threads_) WaitForSingleObject(t.get(), INFINITE);
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    size_t count() const { return threads_.size(); }

private:
    Pipeline& p_;
    std::vector<win32::KernelHandle> threads_;
};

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

// The calling thread's share: read the next piece into a free slot while
// there is room, otherwise hand on the oldest piece once it is deflated.
class Reader {
public:
    Reader(HANDLE file, Pipeline& p, const DeflateSink& sink) : file_(file), p_(p), sink_(sink) {}

    PieceDeflateResult run(bool inline_) {
        PieceDeflater own(p_.level);
        if (inline_ && !own.ok()) return {};
        uint64_t readCount = 0, written = 0;  // pieces
        bool ended = false;
        while (!ended || written < readCount) {
            const size_t n = p_.slots.size();
            if (!ended && readCount - written < n) {
                Slot& slot = p_.slots[readCount % n];
                if (!fill(slot)) {
                    PieceDeflateResult failed;
                    failed.readFailed = true;
                    return failed;
                }
                ended = slot.last;
                ++readCount;
                if (inline_) {
                    slot.state = deflateSlot(own, slot) ? SlotState::Done : SlotState::Failed;
                } else {
                    AcquireSRWLockExclusive(&p_.lock);
                    slot.state = SlotState::Queued;
                    p_.queue.push_back(size_t(&slot - p_.slots.data()));
                    WakeConditionVariable(&p_.workReady);
                    ReleaseSRWLockExclusive(&p_.lock);
                }
                // Keep reading ahead while the oldest piece is still being deflated.
                if (!inline_ && !ended && readCount - written < n && !isFinished(p_.slots[written % n])) continue;
            }
            Slot& oldest = p_.slots[written % n];
            waitFinished(oldest);
            if (oldest.state != SlotState::Done) return {};
            if (!oldest.out.empty() && !sink_(oldest.out.data(), oldest.out.size())) return {};
            result_.crc = crc32Combine(result_.crc, oldest.crc, oldest.size);
            oldest.state = SlotState::Free;
            ++written;
        }
        result_.ok = true;
        return result_;
    }

private:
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

    bool isFinished(const Slot& slot) {
        AcquireSRWLockShared(&p_.lock);
        const bool finished = slot.state == SlotState::Done || slot.state == SlotState::Failed;
        ReleaseSRWLockShared(&p_.lock);
        return finished;
    }

    void waitFinished(const Slot& slot) {
        AcquireSRWLockExclusive(&p_.lock);
        while (slot.state != SlotState::Done && slot.state != SlotState::Failed)
            SleepConditionVariableSRW(&p_.pieceDone, &p_.lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&p_.lock);
    }

    HANDLE file_;
    Pipeline& p_;
    const DeflateSink& sink_;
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

PieceDeflateResult deflateFileInPieces(HANDLE file, int level, unsigned threads, const DeflateSink& sink) try {
    threads = std::min(threads, kMaxThreads);
    Pipeline p(level);
    // Two pieces per thread: one being deflated, one read ahead.
    const size_t slotCount = threads > 1 ? 2 * size_t{threads} : 1;
    p.slots.resize(slotCount);
    for (Slot& s : p.slots) {
        s.buffer.reset(new (std::nothrow) uint8_t[kDeflateWindow + kDeflatePiece]);
        if (!s.buffer) return {};
    }
    auto reader = std::make_unique<Reader>(file, p, sink);
    if (threads <= 1) return reader->run(true);
    Workers workers(p, threads);
    if (workers.count() == 0) {
        p.slots.resize(1);
        return reader->run(true);
    }
    return reader->run(false);
} catch (const std::bad_alloc&) {
    return {};
}

}  // namespace batkit::transform
