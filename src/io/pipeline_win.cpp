/*
 * Moves byte buffers and numbered pieces between a calling thread and helper threads, with atomics
 * for the handover and Waker for the waiting. In a BufferPair each side keeps its own turn index,
 * and the full flags synchronise the two: a release store publishes bytes and size, an acquire
 * load picks them up. The writer's thread group stops through end(), so buffers handed over still
 * reach the sink, while the reader's stops through stop(), which abandons them. OrderedRing
 * publishes piece numbers instead of flags, so a slot can tell successive pieces apart.
 */
#include "io/pipeline_win.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace batkit::io {

BufferPair::BufferPair(size_t capacity, int count) : capacity_(capacity) {
    buffers_[0] = allocateBytes(capacity);
    if (count > 1 && buffers_[0]) buffers_[1] = allocateBytes(capacity);
    ok_ = buffers_[0] && (count < 2 || buffers_[1]);
}

uint8_t* BufferPair::fillNext() {
    producerWaits_.waitUntil([&] {
        return !full_[fillTurn_].load(std::memory_order_acquire) || stopped_.load(std::memory_order_acquire);
    });
    if (stopped_.load(std::memory_order_acquire)) return nullptr;
    return buffers_[fillTurn_].get();
}

void BufferPair::filled(size_t size) {
    // The size goes in before the flag, because the consumer may read it and the bytes as soon as
    // the flag is set.
    sizes_[fillTurn_] = size;
    full_[fillTurn_].store(true, std::memory_order_release);
    consumerWaits_.notify();
    fillTurn_ ^= 1;
}

void BufferPair::end() {
    ended_.store(true, std::memory_order_release);
    consumerWaits_.notify();
}

uint8_t* BufferPair::takeNext(size_t& size) {
    consumerWaits_.waitUntil([&] {
        return full_[takeTurn_].load(std::memory_order_acquire) || ended_.load(std::memory_order_acquire) ||
               stopped_.load(std::memory_order_acquire);
    });
    size = 0;
    // The flag is read again because the wait may have returned for ended_ alone. filled() comes
    // before end(), so whoever sees ended_ also sees the last full buffer, which is still
    // delivered before nullptr.
    if (stopped_.load(std::memory_order_acquire) || !full_[takeTurn_].load(std::memory_order_acquire))
        return nullptr;
    size = sizes_[takeTurn_];
    return buffers_[takeTurn_].get();
}

void BufferPair::emptied() {
    full_[takeTurn_].store(false, std::memory_order_release);
    takeTurn_ ^= 1;
    producerWaits_.notify();
}

void BufferPair::stop() {
    stopped_.store(true, std::memory_order_release);
    producerWaits_.notify();
    consumerWaits_.notify();
}

PipelinedWriter::PipelinedWriter(ReplacementFile& out, size_t capacity)
    : PipelinedWriter([&out](const uint8_t* data, size_t size) { return out.write(data, size); }, capacity) {}

PipelinedWriter::PipelinedWriter(PieceSink sink, size_t capacity)
    : sink_(std::move(sink)), pair_(capacity), thread_([this] { pair_.end(); }) {
    if (ok()) thread_.start([this] { writeAll(); });
}

PipelinedWriter::~PipelinedWriter() { thread_.stopAndJoin(); }

// The writing thread: every buffer handed over, in order, until the end.
// After a failed write the rest are only taken, so the caller never waits
// for nothing.
void PipelinedWriter::writeAll() {
    for (;;) {
        size_t size = 0;
        const uint8_t* data = pair_.takeNext(size);
        if (!data) return;
        if (!failed_.load(std::memory_order_acquire) && !sink_(data, size)) noteFailure();
        pair_.emptied();
    }
}

uint8_t* PipelinedWriter::next() {
    current_ = thread_.size() > 0 ? pair_.fillNext() : pair_.buffer(0);
    return current_;
}

void PipelinedWriter::noteFailure() {
    // Must run on the thread whose write failed, before another call changes its last error. The
    // code is stored before the flag, so succeeding() finds it once it sees failed_.
    error_.store(GetLastError(), std::memory_order_relaxed);
    failed_.store(true, std::memory_order_release);
}

bool PipelinedWriter::succeeding() const {
    if (!failed_.load(std::memory_order_acquire)) return true;
    SetLastError(error_.load(std::memory_order_relaxed));
    return false;
}

bool PipelinedWriter::submit(size_t size) {
    if (!succeeding()) return false;
    if (thread_.size() == 0) {
        if (!sink_(pair_.buffer(0), size)) noteFailure();
    } else {
        pair_.filled(size);
    }
    current_ = nullptr;
    // With a second thread this piece may still be unwritten here, so true is provisional: its
    // failure shows in a later call or in finish().
    return succeeding();
}

bool PipelinedWriter::put(const uint8_t* data, size_t size) {
    const size_t capacity = pair_.capacity();
    while (size > 0) {
        // With capacity 8, filled_ 6 and 5 bytes given, 2 complete the buffer and submit() hands
        // it over; filled_ is then 0, so next() supplies a buffer for the other 3.
        uint8_t* buffer = filled_ == 0 ? next() : current_;
        const size_t n = std::min(size, capacity - filled_);
        std::memcpy(buffer + filled_, data, n);
        filled_ += n;
        data += n;
        size -= n;
        if (filled_ == capacity) {
            filled_ = 0;
            if (!submit(capacity)) return false;
        }
    }
    return succeeding();
}

bool PipelinedWriter::finish() {
    if (filled_ > 0) {
        const size_t rest = filled_;
        filled_ = 0;
        submit(rest);
    }
    thread_.stopAndJoin();
    return succeeding();
}

PipelinedReader::PipelinedReader(HANDLE file, size_t chunk, bool threaded)
    : PipelinedReader(
          [this, file](uint8_t* into, size_t capacity) -> size_t {
              DWORD got = 0;
              if (!ReadFile(file, into, static_cast<DWORD>(capacity), &got, nullptr)) {
                  // A failed read counts as 0 bytes, a short chunk, and so ends the data.
                  got = 0;
                  readError_.store(GetLastError(), std::memory_order_relaxed);
              }
              return got;
          },
          chunk, threaded) {}

PipelinedReader::PipelinedReader(ChunkSource source, size_t chunk, bool threaded)
    : source_(std::move(source)), pair_(chunk, threaded ? 2 : 1), thread_([this] { pair_.stop(); }) {
    if (threaded && ok()) thread_.start([this] { readAll(); });
}

PipelinedReader::~PipelinedReader() { thread_.stopAndJoin(); }

// The reading thread: chunk after chunk until the first short one, or
// until the caller stops.
void PipelinedReader::readAll() {
    for (;;) {
        uint8_t* into = pair_.fillNext();
        if (!into) return;
        const size_t got = source_(into, pair_.capacity());
        // Even a chunk of 0 bytes is handed over: 8 bytes read in chunks of 4 give 4, 4 and 0, and
        // the 0 tells the caller that the data ended.
        pair_.filled(got);
        if (got < pair_.capacity()) {
            pair_.end();
            return;
        }
    }
}

const uint8_t* PipelinedReader::next(size_t& size) {
    if (thread_.size() == 0) {
        size = source_(pair_.buffer(0), pair_.capacity());
        return pair_.buffer(0);
    }
    if (taken_) pair_.emptied();
    const uint8_t* data = pair_.takeNext(size);
    taken_ = data != nullptr;
    return data;
}

OrderedRing::OrderedRing(size_t slots, unsigned spinMicroseconds)
    : count_(slots), callerWaits_(spinMicroseconds), workers_([this] {
          stop_.store(true, std::memory_order_release);
          for (size_t i = 0; i < count_; ++i) slots_[i]->workerWaits.notify();
      }) {
    slots_.reset(new (std::nothrow) std::unique_ptr<Slot>[slots]);
    if (!slots_) {
        count_ = 0;
        return;
    }
    for (size_t i = 0; i < slots; ++i) {
        slots_[i].reset(new (std::nothrow) Slot(spinMicroseconds));
        if (!slots_[i]) {
            count_ = 0;  // no workers start
            return;
        }
    }
}

OrderedRing::~OrderedRing() { workers_.stopAndJoin(); }

unsigned OrderedRing::start(unsigned workers, Work work) {
    try {
        // Set before the threads start, because the workers call it without a lock.
        work_ = std::move(work);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const unsigned wanted = static_cast<unsigned>(std::min<size_t>(workers, count_));
    for (unsigned i = 0; i < wanted; ++i)
        if (!workers_.start([this, i] { runWorker(i); })) break;
    return static_cast<unsigned>(workers_.size());
}

void OrderedRing::runWorker(unsigned worker) {
    for (;;) {
        const uint64_t piece = next_.fetch_add(1, std::memory_order_relaxed);
        Slot& slot = *slots_[piece % count_];
        slot.workerWaits.waitUntil([&] {
            // With 4 slots, pieces 1 and 5 share slot 1; comparing the whole number keeps the
            // worker that claimed 5 waiting while 1 is posted there.
            return slot.posted.load(std::memory_order_acquire) == piece || stop_.load(std::memory_order_acquire);
        });
        if (stop_.load(std::memory_order_acquire)) return;
        work_(worker, piece);
        slot.done.store(piece, std::memory_order_release);
        callerWaits_.notify();
    }
}

void OrderedRing::post(uint64_t piece) {
    Slot& slot = *slots_[piece % count_];
    slot.posted.store(piece, std::memory_order_release);
    slot.workerWaits.notify();
}

void OrderedRing::waitDone(uint64_t piece) {
    const Slot& slot = *slots_[piece % count_];
    // The match is exact, so a piece must be waited for before the next one is posted into its
    // slot: with 4 slots, once piece 5 is done in slot 1, a wait for piece 1 would never end.
    callerWaits_.waitUntil([&] { return slot.done.load(std::memory_order_acquire) == piece; });
}

}  // namespace batkit::io
