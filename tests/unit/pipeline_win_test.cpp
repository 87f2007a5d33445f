// The pipelines hand pieces between threads: every piece arrives once and in
// order, a failure in the middle stops what follows, and every way out (the
// end, a failure, an early stop) joins the threads and closes their handles.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/random_bytes.h"
#include "io/pipeline_win.h"
#include "win32/handle.h"

using namespace batkit::io;

namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The threads of this process, as the system lists them. A thread stays
// listed until it has ended and its last handle is closed, so a pipeline
// that has ended leaves the count where it was: its threads are joined and
// their handles closed. (The system's handle table is not asked: listing it
// while other processes start brings Wine's server down.)
struct Footprint {
    int threads = 0;
    bool operator==(const Footprint&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Footprint& f) { return os << f.threads << " threads"; }

Footprint footprint() {
    Footprint f;
    const batkit::win32::FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snapshot.get(), &t); more; more = Thread32Next(snapshot.get(), &t))
        f.threads += t.th32OwnerProcessID == GetCurrentProcessId();
    return f;
}

// The footprint once threads that ended before the test are gone: the same
// in two looks 10 ms apart.
Footprint quietFootprint() {
    // The test framework keeps a thread of its own from the
    // first trace a thread sets (it watches for that thread's end), and the
    // system may keep one from the first pipeline a process runs: both
    // happen once before anything counts.
    static const bool warm = [] {
        SCOPED_TRACE("warm-up");
        PipelinedWriter writer([](const uint8_t*, size_t) { return true; }, 16);
        for (int i = 0; i < 3; ++i) writer.put(bytes(std::string(16, 'w')), 16);
        return writer.finish();
    }();
    (void)warm;
    Footprint f = footprint();
    for (int i = 0; i < 100; ++i) {
        Sleep(10);
        const Footprint again = footprint();
        if (again == f) break;
        f = again;
    }
    return f;
}

// The footprint once it is back at the given one, or after a second: a
// joined thread may still be listed for a moment while the system ends it.
Footprint settledFootprint(const Footprint& expected) {
    Footprint f = footprint();
    for (int i = 0; i < 200 && !(f == expected); ++i) {
        Sleep(5);
        f = footprint();
    }
    return f;
}

// A source over data that can fail at one chunk (it then returns 0, as a
// failed read does) and counts its calls.
struct Source {
    std::string data;
    size_t failAt = SIZE_MAX;  // chunk number
    size_t position = 0;
    std::atomic<size_t> calls{0};

    ChunkSource bind() {
        return [this](uint8_t* into, size_t capacity) -> size_t {
            if (calls++ == failAt) return 0;
            const size_t n = std::min(capacity, data.size() - position);
            std::memcpy(into, data.data() + position, n);
            position += n;
            return n;
        };
    }
};

// Everything the reader gives, and the number of chunks it came in.
std::string drain(PipelinedReader& reader, size_t chunk, size_t& chunks) {
    std::string all;
    chunks = 0;
    for (;;) {
        size_t n = 0;
        const uint8_t* p = reader.next(n);
        ++chunks;
        all.append(reinterpret_cast<const char*>(p), n);
        if (n < chunk) return all;
    }
}

}  // namespace

TEST(PipelinedWriter, PiecesArriveWholeAndInOrderOnTheWritingThread) {
    const std::string data = testdata::randomBytes(300000, 3);
    const Footprint before = quietFootprint();
    for (const bool byPut : {false, true}) {
        SCOPED_TRACE(byPut ? "put across buffers" : "next and submit");
        std::string written;
        std::set<DWORD> writers;
        {
            PipelinedWriter writer(
                [&](const uint8_t* d, size_t n) {
                    written.append(reinterpret_cast<const char*>(d), n);
                    writers.insert(GetCurrentThreadId());
                    return true;
                },
                4096);
            ASSERT_TRUE(writer.ok());
            // Pieces of uneven sizes, empty ones and full ones among them.
            for (size_t at = 0, i = 0; at < data.size(); ++i) {
                const size_t n = std::min<size_t>((i * 1237) % 4097, data.size() - at);
                if (byPut) {
                    ASSERT_TRUE(writer.put(bytes(data) + at, n));
                } else {
                    std::memcpy(writer.next(), data.data() + at, n);
                    ASSERT_TRUE(writer.submit(n));
                }
                at += n;
            }
            EXPECT_TRUE(writer.finish());
        }
        EXPECT_TRUE(written == data);
        EXPECT_EQ(writers.count(GetCurrentThreadId()), 0u);
    }
    EXPECT_EQ(settledFootprint(before), before);
}

TEST(PipelinedWriter, AFailedWriteStopsTheWritesAfterIt) {
    const Footprint before = quietFootprint();
    int calls = 0;
    {
        PipelinedWriter writer([&](const uint8_t*, size_t) { return ++calls < 3; }, 1024);
        const std::string piece(1024, 'x');
        bool accepted = true;
        for (int i = 0; i < 20 && accepted; ++i) accepted = writer.put(bytes(piece), piece.size());
        EXPECT_FALSE(accepted);  // the caller learns of it while it still produces
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(settledFootprint(before), before);
}

TEST(PipelinedWriter, LeavingWithoutFinishStillWritesWhatWasHandedOver) {
    const Footprint before = quietFootprint();
    std::string written;
    {
        PipelinedWriter writer(
            [&](const uint8_t* d, size_t n) {
                Sleep(5);  // the caller is gone before the writes are done
                written.append(reinterpret_cast<const char*>(d), n);
                return true;
            },
            8);
        for (char c : std::string("abc")) {
            *writer.next() = static_cast<uint8_t>(c);
            writer.submit(1);
        }
    }
    EXPECT_EQ(written, "abc");
    EXPECT_EQ(settledFootprint(before), before);
}

TEST(PipelinedReader, ChunksComeInFileOrderUpToTheFirstShortOne) {
    constexpr size_t kChunk = 4096;
    const struct {
        const char* what;
        size_t size;
        size_t chunks;  // including the short (maybe empty) last one
    } cases[] = {
        {"empty", 0, 1},
        {"shorter than a chunk", 100, 1},
        {"exactly three chunks", 3 * kChunk, 4},
        {"many chunks and a short one", 40 * kChunk + 7, 41},
    };
    char folder[MAX_PATH], name[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "prd", 0, name);
    const Footprint before = quietFootprint();
    for (const auto& c : cases) {
        const std::string data = testdata::randomBytes(c.size, 5);
        {
            const batkit::win32::FileHandle w(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            DWORD put = 0;
            WriteFile(w.get(), data.data(), DWORD(data.size()), &put, nullptr);
        }
        for (const bool threaded : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (threaded ? ", threaded" : ", alone"));
            const batkit::win32::FileHandle h(
                CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            size_t chunks = 0;
            {
                PipelinedReader reader(h.get(), kChunk, threaded);
                ASSERT_TRUE(reader.ok());
                EXPECT_TRUE(drain(reader, kChunk, chunks) == data);
            }
            EXPECT_EQ(chunks, c.chunks);
        }
    }
    DeleteFileA(name);
    EXPECT_EQ(settledFootprint(before), before);
}

TEST(PipelinedReader, AReadErrorEndsTheDataThere) {
    constexpr size_t kChunk = 1000;
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded);
        Source source;
        source.data = testdata::randomBytes(10 * kChunk, 6);
        source.failAt = 3;
        size_t chunks = 0;
        std::string got;
        {
            PipelinedReader reader(source.bind(), kChunk, threaded);
            got = drain(reader, kChunk, chunks);
        }
        EXPECT_TRUE(got == source.data.substr(0, 3 * kChunk));
        EXPECT_EQ(chunks, 4u);
        EXPECT_EQ(source.calls.load(), 4u);  // nothing is read after the failure
    }
}

TEST(PipelinedReader, StoppingEarlyEndsTheReadingThread) {
    const Footprint before = quietFootprint();
    Source source;
    source.data = std::string(1 << 20, 'r');
    {
        PipelinedReader reader(source.bind(), 1024, true);
        size_t n = 0;
        reader.next(n);
        reader.next(n);
        EXPECT_EQ(n, 1024u);
    }
    // Two buffers: the two chunks taken and at most one read ahead.
    EXPECT_LE(source.calls.load(), 3u);
    EXPECT_EQ(settledFootprint(before), before);
}

TEST(OrderedRing, ResultsComeBackInOrderWhicheverWorkerTookThem) {
    constexpr size_t kSlots = 4;
    constexpr uint64_t kPieces = 60;
    const Footprint before = quietFootprint();
    uint64_t results[kSlots] = {};
    std::set<DWORD> workers;
    SRWLOCK lock = SRWLOCK_INIT;
    {
        OrderedRing ring(kSlots, 100);
        ASSERT_EQ(ring.start(3,
                             [&](unsigned, uint64_t piece) {
                                 Sleep(DWORD(piece * 7 % 4));  // later pieces may finish first
                                 results[piece % kSlots] = piece * piece;
                                 AcquireSRWLockExclusive(&lock);
                                 workers.insert(GetCurrentThreadId());
                                 ReleaseSRWLockExclusive(&lock);
                             }),
                  3u);
        for (uint64_t k = 0; k < kSlots; ++k) ring.post(k);
        for (uint64_t k = 0; k < kPieces; ++k) {
            ring.waitDone(k);
            ASSERT_EQ(results[k % kSlots], k * k) << k;
            if (k + kSlots < kPieces) ring.post(k + kSlots);
        }
    }
    EXPECT_GT(workers.size(), 1u);
    EXPECT_EQ(workers.count(GetCurrentThreadId()), 0u);
    EXPECT_EQ(settledFootprint(before), before);
}

TEST(OrderedRing, LeavingEarlyJoinsTheWorkersAndWorksOnlyOnPostedPieces) {
    const Footprint before = quietFootprint();
    std::atomic<uint64_t> worked{0}, highest{0};
    {
        OrderedRing ring(8, 100);
        ASSERT_EQ(ring.start(20,
                             [&](unsigned, uint64_t piece) {
                                 ++worked;
                                 uint64_t h = highest.load();
                                 while (piece > h && !highest.compare_exchange_weak(h, piece)) {
                                 }
                             }),
                  8u);  // no more workers than slots
        for (uint64_t k = 0; k < 5; ++k) ring.post(k);
        ring.waitDone(0);
    }  // the rest are still waiting for pieces that never come
    EXPECT_LE(worked.load(), 5u);
    EXPECT_LE(highest.load(), 4u);
    EXPECT_EQ(settledFootprint(before), before);
}

TEST(ThreadGroup, StopsThenJoinsEveryThread) {
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    int stops = 0;
    {
        ThreadGroup group([&] {
            ++stops;
            stop = true;
        });
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(group.start([&] {
                while (!stop) Sleep(1);
                ++finished;
            }));
        EXPECT_EQ(group.size(), 4u);
    }
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(stops, 1);
    ThreadGroup idle([&] { ++stops; });
    idle.stopAndJoin();
    EXPECT_EQ(stops, 1);  // nothing to stop: not called
}
