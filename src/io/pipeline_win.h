// Pipelines that let reading, working and writing overlap on several
// threads while the pieces keep their order:
//  - BufferPair: two buffers that a producer and a consumer take turns
//    with; PipelinedWriter (the caller fills, a thread writes) and
//    PipelinedReader (a thread reads, the caller takes) are built on it.
//  - OrderedRing: numbered pieces worked on by several worker threads at
//    once and taken back by the caller in their order, through a bounded
//    ring of slots.
// Every one stops and joins its threads on every way out, early ones too.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "io/file_io_win.h"
#include "io/piece_io.h"
#include "io/threads_win.h"

namespace batkit::io {

// Two buffers of one capacity handed between one producer thread and one
// consumer thread, in the order they are filled. Waits spin, then sleep
// (Waker).
class BufferPair {
public:
    // count is 2, or 1 where no second thread will use the pair.
    explicit BufferPair(size_t capacity, int count = 2);
    BufferPair(const BufferPair&) = delete;
    BufferPair& operator=(const BufferPair&) = delete;

    // false when the buffers are not available.
    bool ok() const { return ok_; }
    size_t capacity() const { return capacity_; }
    uint8_t* buffer(int i) const { return buffers_[i].get(); }

    // Producer: the buffer to fill next, once the consumer has emptied it;
    // nullptr once stop() was called.
    uint8_t* fillNext();
    // Producer: hands the first size bytes of the buffer from fillNext() on.
    void filled(size_t size);
    // Producer: no buffer follows those filled so far.
    void end();

    // Consumer: the next full buffer and its size, in order; nullptr once
    // every buffer filled before end() is taken, or after stop().
    uint8_t* takeNext(size_t& size);
    // Consumer: the buffer from takeNext() may be filled again.
    void emptied();

    // Either side: ends the handover; the other side's waits return.
    void stop();

private:
    std::unique_ptr<uint8_t[]> buffers_[2];
    size_t capacity_;
    bool ok_ = false;
    size_t sizes_[2] = {0, 0};
    std::atomic<bool> full_[2] = {false, false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stopped_{false};
    int fillTurn_ = 0;
    int takeTurn_ = 0;
    Waker producerWaits_;  // for an emptied buffer
    Waker consumerWaits_;  // for a full buffer or the end
};

// Writes pieces into a ReplacementFile (or any sink) on a second thread
// while the caller fills the next piece, so producing and writing overlap:
// two buffers take turns. Without a second thread the pieces are written in
// the caller's. After the first failed write nothing more is written.
class PipelinedWriter {
public:
    PipelinedWriter(ReplacementFile& out, size_t capacity);
    PipelinedWriter(PieceSink sink, size_t capacity);
    ~PipelinedWriter();  // waits for the writes in flight
    PipelinedWriter(const PipelinedWriter&) = delete;
    PipelinedWriter& operator=(const PipelinedWriter&) = delete;

    // false when the buffers are not available.
    bool ok() const { return pair_.ok(); }
    // The buffer to fill next, capacity bytes; waits until it is written.
    uint8_t* next();
    // Hands the first size bytes of next() over; false once a write failed.
    // Every false leaves the failed write's error as the caller's last
    // error (the writes run on another thread).
    bool submit(size_t size);
    // Instead of next() and submit(): copies the bytes in, handing each
    // buffer over once it is full. false once a write failed.
    bool put(const uint8_t* data, size_t size);
    // Hands over what put() left in the last buffer, then waits for all
    // writes; true when every one succeeded.
    bool finish();

private:
    void writeAll();
    void noteFailure();       // a write failed: keeps the writing thread's last error
    bool succeeding() const;  // false after a failure, which it makes the caller's last error

    PieceSink sink_;
    BufferPair pair_;
    uint8_t* current_ = nullptr;  // the buffer next() gave, while it is filled
    size_t filled_ = 0;           // bytes put() has copied into it
    std::atomic<bool> failed_{false};
    std::atomic<uint32_t> error_{0};
    ThreadGroup thread_;          // last: it ends before the state it uses
};

// Reads a file (or any source) chunk by chunk on a second thread while the
// caller works on the previous chunk: two buffers take turns. Without a
// second thread (not asked for, or none to be had) the chunks are read in
// the caller's. The data ends with the first chunk that comes back short.
class PipelinedReader {
public:
    PipelinedReader(HANDLE file, size_t chunk, bool threaded);
    PipelinedReader(ChunkSource source, size_t chunk, bool threaded);
    ~PipelinedReader();  // stops the reads, also before the end
    PipelinedReader(const PipelinedReader&) = delete;
    PipelinedReader& operator=(const PipelinedReader&) = delete;

    // false when the buffers are not available.
    bool ok() const { return pair_.ok(); }
    // The next chunk, in file order; valid until the next call. A size
    // below the chunk size marks the last one (a read error ends the data
    // there too, with what it read before).
    const uint8_t* next(size_t& size);
    // Why the data ended early: the error of the read of a file that
    // failed, 0 when it ended at the file's end. Valid once next() gave the
    // last chunk.
    uint32_t readError() const { return readError_.load(std::memory_order_relaxed); }

private:
    void readAll();

    std::atomic<uint32_t> readError_{0};
    ChunkSource source_;
    BufferPair pair_;
    bool taken_ = false;  // the caller holds a buffer from the pair
    ThreadGroup thread_;  // last: it ends before the state it uses
};

// Pieces numbered 0, 1, 2, ... handed through a ring of slots between the
// calling thread and worker threads. The caller posts piece k (after
// filling its slot, k % slots(), with whatever input it gives); the
// workers claim the pieces in order, work on several at once and mark each
// one done; the caller waits for them in order, takes each result and
// posts piece k + slots() into the freed slot. So at most slots() pieces
// are in flight and memory stays bounded. There are never more workers
// than slots.
class OrderedRing {
public:
    // Runs on a worker thread: work on the piece (its slot is the worker's
    // alone until it returns); worker numbers count from 0.
    using Work = std::function<void(unsigned worker, uint64_t piece)>;

    // spinMicroseconds: how long a wait spins before it sleeps; short for
    // pieces that take milliseconds, long for ones that take microseconds.
    OrderedRing(size_t slots, unsigned spinMicroseconds);
    ~OrderedRing();  // stops the workers and joins them
    OrderedRing(const OrderedRing&) = delete;
    OrderedRing& operator=(const OrderedRing&) = delete;

    size_t slots() const { return count_; }
    // Starts up to workers threads (at most slots()); how many started.
    unsigned start(unsigned workers, Work work);
    // The piece's slot is filled: a worker may take it.
    void post(uint64_t piece);
    // Waits until a worker is done with the piece (it must have been posted).
    void waitDone(uint64_t piece);

private:
    struct Slot {
        std::atomic<uint64_t> posted{UINT64_MAX};
        std::atomic<uint64_t> done{UINT64_MAX};
        Waker workerWaits;  // the worker that took the piece
        explicit Slot(unsigned spin) : workerWaits(spin) {}
    };

    void runWorker(unsigned worker);

    size_t count_;
    std::unique_ptr<std::unique_ptr<Slot>[]> slots_;
    std::atomic<uint64_t> next_{0};
    std::atomic<bool> stop_{false};
    Work work_;
    Waker callerWaits_;
    ThreadGroup workers_;  // last: it ends before the state it uses
};

}  // namespace batkit::io
