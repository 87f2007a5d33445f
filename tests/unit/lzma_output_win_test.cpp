// The writer thread behind /unlzma: stretches reach the file in order, a
// failed write stops everything and leaves the old output, and the writer
// shuts down cleanly on every path.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/random_bytes.h"
#include "transform/file_io_win.h"
#include "transform/lzma_output_win.h"

using namespace batkit::transform;

namespace {

// A fresh folder under the temporary folder holding a file "out" with old
// content; removed at the end of the test.
class Folder {
public:
    Folder() {
        char dir[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "low", 0, name);
        DeleteFileA(name);
        path_ = name;
        CreateDirectoryA(path_.c_str(), nullptr);
        writeFile(out(), "old content");
    }
    ~Folder() {
        for (const std::string& name : names()) DeleteFileA((path_ + "\\" + name).c_str());
        RemoveDirectoryA(path_.c_str());
    }
    std::string out() const { return path_ + "\\out"; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return found;
        do {
            const std::string name = data.cFileName;
            if (name != "." && name != "..") found.push_back(name);
        } while (FindNextFileA(h, &data));
        FindClose(h);
        return found;
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
        CloseHandle(h);
    }
    static std::string readFile(const std::string& path) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::string bytes(GetFileSize(h, nullptr), '\0');
        DWORD got = 0;
        ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
        CloseHandle(h);
        return bytes;
    }

private:
    std::string path_;
};

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(LzmaOutputWin, WritesStretchesInOrder) {
    Folder folder;
    const std::string data = testdata::randomBytes(3 << 20, 5);
    {
        ReplacementFile out(folder.out());
        ASSERT_TRUE(out.ok());
        WindowWriter writer(out);
        size_t at = 0;
        for (size_t step = 1; at < data.size(); step = step * 3 % 250007 + 1) {
            const size_t n = std::min(step, data.size() - at);
            ASSERT_TRUE(writer.put(bytesOf(data) + at, n));
            at += n;
            if (step % 7 == 0) ASSERT_TRUE(writer.waitWritten(at));
        }
        ASSERT_TRUE(writer.waitWritten(data.size()));
        ASSERT_TRUE(writer.finish());
        ASSERT_TRUE(out.commit());
    }
    EXPECT_TRUE(Folder::readFile(folder.out()) == data);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// A stretch that cannot be read makes its write fail halfway through the
// output: the waits and every later put report it, nothing is committed,
// and the old output stays with no temporary file beside it.
TEST(LzmaOutputWin, AFailedWriteStopsEverythingAndKeepsTheOldOutput) {
    Folder folder;
    const std::string data = testdata::randomBytes(1 << 20, 6);
    void* unreadable = VirtualAlloc(nullptr, 1 << 16, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(unreadable, nullptr);
    {
        ReplacementFile out(folder.out());
        ASSERT_TRUE(out.ok());
        WindowWriter writer(out);
        EXPECT_TRUE(writer.put(bytesOf(data), data.size()));
        EXPECT_TRUE(writer.waitWritten(data.size()));
        EXPECT_TRUE(writer.put(static_cast<const uint8_t*>(unreadable), 1 << 16));
        EXPECT_FALSE(writer.waitWritten(data.size() + (1 << 16)));
        EXPECT_FALSE(writer.put(bytesOf(data), data.size()));
        EXPECT_FALSE(writer.finish());
    }
    VirtualFree(unreadable, 0, MEM_RELEASE);
    EXPECT_EQ(Folder::readFile(folder.out()), "old content");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// Left without finish() (the decoder failed), the writer still writes
// what it holds before it goes, and the uncommitted output disappears.
TEST(LzmaOutputWin, ShutsDownWithoutFinish) {
    Folder folder;
    const std::string data = testdata::randomBytes(4 << 20, 7);
    {
        ReplacementFile out(folder.out());
        ASSERT_TRUE(out.ok());
        WindowWriter writer(out);
        for (size_t at = 0; at < data.size(); at += 1 << 18) EXPECT_TRUE(writer.put(bytesOf(data) + at, 1 << 18));
    }
    EXPECT_EQ(Folder::readFile(folder.out()), "old content");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}
