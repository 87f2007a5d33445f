// The file helpers: a replacement file leaves either the new bytes or the
// old ones and never a partial or temporary file, whole files are read
// within the size limit, and inputs that are no files are refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/random_bytes.h"
#include "io/file_io_win.h"
#include "io/window_writer_win.h"
#include "win32/handle.h"

using namespace batkit;
using namespace batkit::io;

namespace {

// A fresh folder under the temporary folder, removed with what it holds.
class Folder {
public:
    Folder() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        path_ = std::string(temp) + "fio" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(GetTickCount64());
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~Folder() {
        for (const std::string& name : names()) {
            SetFileAttributesA((path_ + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((path_ + "\\" + name).c_str());
            RemoveDirectoryA((path_ + "\\" + name).c_str());
        }
        RemoveDirectoryA(path_.c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        WIN32_FIND_DATAA d;
        const batkit::win32::FindHandle h(FindFirstFileA((path_ + "\\*").c_str(), &d));
        if (!h) return found;
        do {
            if (std::string(d.cFileName) != "." && std::string(d.cFileName) != "..") found.push_back(d.cFileName);
        } while (FindNextFileA(h.get(), &d));
        return found;
    }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes) {
    const win32::FileHandle h(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD put = 0;
    WriteFile(h.get(), bytes.data(), DWORD(bytes.size()), &put, nullptr);
}

std::string contents(const std::string& path) {
    const win32::FileHandle h = openForReading(path);
    std::string out;
    if (!h || !readWholeFile(h.get(), out)) return "<unreadable>";
    return out;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(ReplacementFile, TheTargetHoldsTheOldOrTheNewBytesAndNoTemporaryFileStays) {
    const struct {
        const char* what;
        bool existing, readOnly, commit;
        const char* expected;  // the target afterwards; nullptr: missing
    } cases[] = {
        {"new file, committed", false, false, true, "new"},
        {"new file, abandoned", false, false, false, nullptr},
        {"existing file, committed", true, false, true, "new"},
        {"existing file, abandoned", true, false, false, "old"},
        {"read-only file: refused", true, true, true, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder;
        const std::string target = folder / "out.bin";
        if (c.existing) writeFile(target, "old");
        if (c.readOnly) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        {
            ReplacementFile out(target);
            EXPECT_EQ(out.ok(), !c.readOnly);
            if (!c.readOnly) EXPECT_EQ(folder.names().size(), c.existing ? 2u : 1u);  // the temporary file
            out.write(bytes(std::string("ne")), 2);
            out.write(bytes(std::string("w")), 1);
            EXPECT_EQ(c.commit && out.commit(), c.commit && !c.readOnly);
        }
        if (c.expected) {
            EXPECT_EQ(contents(target), c.expected);
            EXPECT_EQ(folder.names(), std::vector<std::string>{"out.bin"});
        } else {
            EXPECT_TRUE(folder.names().empty());
        }
    }
    const Folder folder;
    CreateDirectoryA((folder / "sub").c_str(), nullptr);
    EXPECT_FALSE(ReplacementFile(folder / "sub").ok());  // a folder is no target
    EXPECT_FALSE(ReplacementFile("NUL").ok());           // nor is a device
}

TEST(FileIo, WholeFilesAreReadUpToTheLargestFileSize) {
    const Folder folder;
    // More than one piece of the reads (8 MiB), to the byte.
    for (const size_t size : {size_t{0}, size_t{5}, size_t{(9u << 20) + 3}}) {
        SCOPED_TRACE(size);
        const std::string data = testdata::randomBytes(size, 11);
        writeFile(folder / "whole", data);
        EXPECT_TRUE(contents(folder / "whole") == data);
    }
    // A file above the limit is refused before anything is read or held
    // (sparse: it takes no disk space).
    {
        const win32::FileHandle h(
            CreateFileA((folder / "huge").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        LARGE_INTEGER end;
        end.QuadPart = kMaxFileSize + 1;
        ASSERT_TRUE(SetFilePointerEx(h.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(h.get()));
    }
    std::string out = "untouched";
    const win32::FileHandle huge = openForReading(folder / "huge");
    EXPECT_FALSE(readWholeFile(huge.get(), out));
    // A file that ends before the size it had when the read began: what was
    // there, or a failure where the caller asks for one.
    writeFile(folder / "short", "0123456789");
    for (const ShrunkFile shrunk : {ShrunkFile::Keep, ShrunkFile::Fail}) {
        const win32::FileHandle h = openForReading(folder / "short");
        LARGE_INTEGER at;
        at.QuadPart = 6;
        SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN);
        std::string got;
        EXPECT_EQ(readWholeFile(h.get(), got, shrunk), shrunk == ShrunkFile::Keep);
        if (shrunk == ShrunkFile::Keep) EXPECT_EQ(got, "6789");
    }
}

TEST(FileIo, WritesAndExactReadsFailOnTheFirstShortOrRefusedCall) {
    const Folder folder;
    const std::string data = testdata::randomBytes((8u << 20) + 100, 12);
    {
        const win32::FileHandle h(
            CreateFileA((folder / "w").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(writeAll(h.get(), data.data(), data.size()));
    }
    EXPECT_TRUE(contents(folder / "w") == data);
    const win32::FileHandle readOnly = openForReading(folder / "w");
    EXPECT_FALSE(writeAll(readOnly.get(), "x", 1));

    std::vector<uint8_t> buffer(data.size() + 1);
    const win32::FileHandle exact = openForReading(folder / "w");
    EXPECT_TRUE(readExactly(exact.get(), buffer.data(), data.size()));
    const win32::FileHandle longer = openForReading(folder / "w");
    EXPECT_FALSE(readExactly(longer.get(), buffer.data(), data.size() + 1));  // the file is one byte short
}

TEST(FileIo, StreamableInputsAreExistingFilesOfOneByteOrMore) {
    const Folder folder;
    writeFile(folder / "three", "abc");
    writeFile(folder / "empty", "");
    CreateDirectoryA((folder / "sub").c_str(), nullptr);
    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {folder / "three", true}, {folder / "empty", false}, {folder / "missing", false},
        {folder / "sub", false},  {"NUL", false},            {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        uint64_t size = 0;
        const win32::FileHandle h = openStreamableInput(c.path, size);
        EXPECT_EQ(static_cast<bool>(h), c.opens);
        if (c.opens) EXPECT_EQ(size, 3u);
    }
    const win32::FileHandle three = openForReading(folder / "three");
    EXPECT_TRUE(sameFile(three.get(), folder / "three"));
    EXPECT_FALSE(sameFile(three.get(), folder / "empty"));
    EXPECT_FALSE(sameFile(three.get(), folder / "missing"));
}

// The writer behind output that stays in the producer's memory: stretches
// reach the file in order, a failed write stops everything and leaves the
// old output, and the writer shuts down cleanly on every path.
TEST(WindowWriter, WritesStretchesInOrder) {
    Folder folder;
    writeFile(folder / "out", "old content");
    const std::string data = testdata::randomBytes(3 << 20, 5);
    {
        ReplacementFile out(folder / "out");
        ASSERT_TRUE(out.ok());
        WindowWriter writer(out);
        size_t at = 0;
        for (size_t step = 1; at < data.size(); step = step * 3 % 250007 + 1) {
            const size_t n = std::min(step, data.size() - at);
            ASSERT_TRUE(writer.put(bytes(data) + at, n));
            at += n;
            if (step % 7 == 0) ASSERT_TRUE(writer.waitWritten(at));
        }
        ASSERT_TRUE(writer.waitWritten(data.size()));
        ASSERT_TRUE(writer.finish());
        ASSERT_TRUE(out.commit());
    }
    EXPECT_TRUE(contents(folder / "out") == data);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// A stretch that cannot be read makes its write fail halfway through the
// output: the waits and every later put report it, nothing is committed,
// and the old output stays with no temporary file beside it.
TEST(WindowWriter, AFailedWriteStopsEverythingAndKeepsTheOldOutput) {
    Folder folder;
    writeFile(folder / "out", "old content");
    const std::string data = testdata::randomBytes(1 << 20, 6);
    void* unreadable = VirtualAlloc(nullptr, 1 << 16, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(unreadable, nullptr);
    {
        ReplacementFile out(folder / "out");
        ASSERT_TRUE(out.ok());
        WindowWriter writer(out);
        EXPECT_TRUE(writer.put(bytes(data), data.size()));
        EXPECT_TRUE(writer.waitWritten(data.size()));
        EXPECT_TRUE(writer.put(static_cast<const uint8_t*>(unreadable), 1 << 16));
        EXPECT_FALSE(writer.waitWritten(data.size() + (1 << 16)));
        EXPECT_FALSE(writer.put(bytes(data), data.size()));
        EXPECT_FALSE(writer.finish());
    }
    VirtualFree(unreadable, 0, MEM_RELEASE);
    EXPECT_EQ(contents(folder / "out"), "old content");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// Left without finish() (the decoder failed), the writer still writes
// what it holds before it goes, and the uncommitted output disappears.
TEST(WindowWriter, ShutsDownWithoutFinish) {
    Folder folder;
    writeFile(folder / "out", "old content");
    const std::string data = testdata::randomBytes(4 << 20, 7);
    {
        ReplacementFile out(folder / "out");
        ASSERT_TRUE(out.ok());
        WindowWriter writer(out);
        for (size_t at = 0; at < data.size(); at += 1 << 18) EXPECT_TRUE(writer.put(bytes(data) + at, 1 << 18));
    }
    EXPECT_EQ(contents(folder / "out"), "old content");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}
