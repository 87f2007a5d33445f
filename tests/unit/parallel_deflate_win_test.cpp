// Deflating a file on worker threads: the stream must not depend on the
// number of threads, must inflate to the file, and every failure must stop
// the work cleanly.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <string>

#include "common/random_bytes.h"
#include "transform/digest/crc32.h"
#include "transform/zip/parallel_deflate_win.h"
#include "win32/handle.h"

using namespace batkit;
using namespace batkit::transform;

namespace {

// A temporary file with the given bytes, deleted at the end of the test.
class TempFile {
public:
    // GetTempFileNameA with 0 as its number picks an unused name and creates the file.
    // CREATE_ALWAYS then empties that file, and the bytes go in through a handle that shares
    // nothing; it is local to the constructor because open() could not succeed beside it.
    explicit TempFile(const std::string& bytes) {
        char dir[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "pdt", 0, name);
        path_ = name;
        const batkit::win32::FileHandle h(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD put = 0;
        WriteFile(h.get(), bytes.data(), DWORD(bytes.size()), &put, nullptr);
    }
    ~TempFile() { DeleteFileA(path_.c_str()); }
    // Only reading is shared, so a GENERIC_WRITE open fails while an earlier handle to the file is
    // still held.
    batkit::win32::FileHandle open(DWORD access = GENERIC_READ) const {
        return batkit::win32::FileHandle(
            CreateFileA(path_.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    }

private:
    std::string path_;
};

struct DeflatedFile {
    PieceDeflateResult result;
    std::string stream;
};

// A new handle for each run starts at file position 0, so runs with different thread counts read
// the same bytes. The sink appends without a lock and so counts on being called by one thread at a
// time.
DeflatedFile deflateFile(const TempFile& f, unsigned threads) {
    DeflatedFile run;
    const batkit::win32::FileHandle h = f.open();
    run.result = deflateFileInPieces(h.get(), Z_DEFAULT_COMPRESSION, threads, [&](const uint8_t* d, size_t n) {
        run.stream.append(reinterpret_cast<const char*>(d), n);
        return true;
    });
    return run;
}

// Window bits of -15 mean raw deflate, without zlib header or checksum. The output has one byte
// more than expected, so a stream that inflates to too much shows up as a longer string. The
// single Z_FINISH call must reach the end of the stream, and input left over after it counts as
// damage.
std::string inflateRaw(const std::string& stream, size_t expected) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out(expected + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return r == Z_STREAM_END && z.avail_in == 0 ? out : std::string("<damaged stream>");
}

// Text with long-range repeats plus a random stretch in the middle.
std::string mixed(size_t n) {
    std::string s;
    // The numbers start again after 5000 lines, or 133,890 bytes, farther back than deflate's 32
    // KB window reaches.
    for (int i = 0; s.size() < n; ++i) s += "line " + std::to_string(i % 5000) + " of the log file\r\n";
    s.resize(n);
    const std::string noise = testdata::randomBytes(n / 5, 9);
    // The noise replaces as many bytes as it has, so the size stays n: for 1000, bytes 333 to 532
    // become random.
    s.replace(n / 3, noise.size(), noise);
    return s;
}

}  // namespace

TEST(ParallelDeflate, SameStreamOnAnyNumberOfThreads) {
    const struct {
        const char* what;
        size_t size;
    } cases[] = {
        {"empty file", 0},
        {"shorter than a piece", 1000},
        {"exactly two pieces", 2 * kDeflatePiece},
        {"many pieces and a short one", 9 * kDeflatePiece + 12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = mixed(c.size);
        const TempFile f(data);
        // The run on one thread is checked against the data itself and then serves as the
        // reference for the others.
        const DeflatedFile one = deflateFile(f, 1);
        ASSERT_TRUE(one.result.ok);
        EXPECT_EQ(one.result.size, data.size());
        EXPECT_EQ(one.result.crc, crc32Update(0, reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        EXPECT_EQ(inflateRaw(one.stream, data.size()), data);
        for (unsigned threads : {2u, 3u, 8u}) {
            const DeflatedFile many = deflateFile(f, threads);
            ASSERT_TRUE(many.result.ok) << threads << " threads";
            EXPECT_EQ(many.result.crc, one.result.crc) << threads << " threads";
            EXPECT_TRUE(many.stream == one.stream) << threads << " threads";
        }
    }
}

TEST(ParallelDeflate, FailuresStopTheWork) {
    const TempFile f(mixed(6 * kDeflatePiece));
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        // The sink refuses the third write: the work stops there.
        int writes = 0;
        // The temporary handle lives to the end of the full expression: it outlasts the call and
        // is gone before the GENERIC_WRITE open below.
        const auto refused = deflateFileInPieces(f.open().get(), Z_DEFAULT_COMPRESSION, threads,
                                                 [&](const uint8_t*, size_t) { return ++writes < 3; });
        EXPECT_FALSE(refused.ok);
        // This flag tells a source that cannot be read from a sink that refused.
        EXPECT_FALSE(refused.readFailed);
        EXPECT_EQ(writes, 3);
        // A handle without read access: the first read fails.
        const auto unread = deflateFileInPieces(f.open(GENERIC_WRITE).get(), Z_DEFAULT_COMPRESSION, threads,
                                                [](const uint8_t*, size_t) { return true; });
        EXPECT_FALSE(unread.ok);
        EXPECT_TRUE(unread.readFailed);
    }
}
