// /download through batkit.exe against hostile HTTP servers on loopback:
// heads that never end or lines of a megabyte, odd line ends, chunk sizes
// and lengths beyond every integer, bodies shorter or longer than
// announced, a server that trickles and one that resets the connection.
// Whatever the server does, the command ends within its time-outs, and
// either the whole body arrived and the file holds exactly it, or it prints
// "0" and the old file keeps its bytes.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "e2e/harness.h"
#include "e2e/loopback.h"
#include "win32/handle.h"
#include "win32/socket.h"

using namespace e2e;

namespace {

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 26) % 26);
    return s;
}

std::vector<Step> oneByteEvery(DWORD ms, const std::string& bytes) {
    std::vector<Step> steps;
    for (char c : bytes) steps.push_back({ms, std::string(1, c)});
    return steps;
}

template <typename... Parts>
std::vector<Step> then(std::vector<Step> a, const Parts&... rest) {
    (a.insert(a.end(), rest.begin(), rest.end()), ...);
    return a;
}

}  // namespace

TEST(DownloadHostile, EndsInTimeAndNeverStoresAPartialBody) {
    SocketLayer sockets;
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const std::string big = pattern(100000);
    std::string flood = ok;
    while (flood.size() < 300000) flood += "X-Flood: " + pattern(40) + "\r\n";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string file;          // expected content, "<kept>": "0" and the old file stays
        Ending ending = Ending::Close;
        DWORD holdMs = 0;
        DWORD maxMs = 8000;        // the command's whole run
    };
    const std::vector<Case> cases = {
        // Heads that never end within the limit, or cannot be read at all.
        {"header flood without an empty line", {{0, flood}}, "<kept>", Ending::Close, 3000},
        {"1 MB header line", {{0, ok + "X-Big: " + std::string(1 << 20, 'b') + "\r\nContent-Length: 2\r\n\r\nok"}},
         "<kept>"},
        {"head never ends, server silent", {{0, ok + "Content-Length: 2\r\n"}}, "<kept>", Ending::Close, 14000, 13000},
        {"head trickled a byte a second", then({{0, ok}}, oneByteEvery(1000, "X-Slow: " + std::string(8, 's'))),
         "<kept>", Ending::Close, 0, 13500},
        {"reset before any reply", {}, "<kept>", Ending::Reset, 0, 13000},
        // Line ends of every kind.
        {"lone CR lines", {{0, "HTTP/1.1 200 OK\rContent-Length: 3\r\rabc"}}, "abc"},
        {"lone CR at the end of a block",
         {{0, "HTTP/1.1 200 OK\r"}, {300, "Content-Length: 3\r"}, {300, "\rabc"}}, "abc"},
        {"LF and CR LF mixed", {{0, "HTTP/1.1 200 OK\nContent-Length: 3\n\r\nabc"}}, "abc"},
        // Chunk sizes beyond 60 bits are refused; any smaller one is a size
        // like others, and a body that stops short of it is cut.
        {"17 hex digits", {{0, chunked + "11111111111111111\r\n" + big}}, "<kept>"},
        {"FFFFFFFF after a chunk", {{0, chunked + "3\r\nabc\r\nFFFFFFFF\r\n" + big}}, "<kept>"},
        {"80000000 after a chunk", {{0, chunked + "3\r\nabc\r\n80000000\r\n" + big}}, "<kept>"},
        {"7FFFFFFF, then far less", {{0, chunked + "7FFFFFFF\r\n" + big}}, "<kept>"},
        {"no CR LF after chunk data", {{0, chunked + "4\r\nabcdXY\r\n2\r\nzz\r\n0\r\n\r\n"}}, "<kept>"},
        {"chunk data runs into the next size", {{0, chunked + "4\r\nabcd5\r\nefghi\r\n0\r\n\r\n"}}, "<kept>"},
        {"unknown transfer coding", {{0, ok + "Transfer-Encoding: gzip\r\n\r\n" + big}}, "<kept>"},
        // Lengths that are no numbers, or bodies that stop short of them.
        {"Content-Length -1", {{0, ok + "Content-Length: -1\r\n\r\nminus one"}}, "<kept>"},
        {"Content-Length 2^64", {{0, ok + "Content-Length: 18446744073709551616\r\n\r\nhuge"}}, "<kept>"},
        {"Content-Length 2^32 + 3", {{0, ok + "Content-Length: 4294967299\r\n\r\nwrap"}}, "<kept>"},
        {"Content-Length 2^31 - 1, far shorter", {{0, ok + "Content-Length: 2147483647\r\n\r\n"}, {100, big}},
         "<kept>"},
        {"body far shorter than announced, then silence", {{0, ok + "Content-Length: 1000\r\n\r\nten bytes!"}},
         "<kept>", Ending::Close, 14000, 13000},
        {"until close, then silence", {{0, "HTTP/1.0 200 OK\r\n\r\nhalf a file"}}, "<kept>", Ending::Close, 14000,
         13000},
        {"body far longer than announced", {{0, ok + "Content-Length: 5\r\n\r\n" + big}}, big.substr(0, 5)},
        {"chunked body with junk after its end", {{0, chunked + "3\r\nabc\r\n0\r\n\r\n" + big}}, "abc"},
        // Slow servers: one byte a second, within the body and within a
        // chunk-size line (which, like the head, gets ten seconds in all).
        {"one byte a second", then({{0, ok + "Content-Length: 4\r\n\r\n"}}, oneByteEvery(1000, "slow")), "slow",
         Ending::Close, 0, 9000},
        {"chunk-size line trickled past its limit",
         then({{0, chunked + "3\r\nabc\r\n"}}, oneByteEvery(1000, std::string(16, ' '))), "<kept>", Ending::Close, 0,
         13500},
        // A reset in the middle of the body. (Wine does not always report a
        // reset to a waiting receive, which then ends at its ten-second wait;
        // nor does it tell a reset from a close once the data is read, so a
        // reset in until-close mode is left to the unit tests.)
        {"reset mid-body", {{0, ok + "Content-Length: 100000\r\n\r\n" + big.substr(0, 30000)}, {500, ""}}, "<kept>",
         Ending::Reset, 0, 13000},
        {"reset mid-chunk", {{0, chunked + "186A0\r\n" + big.substr(0, 30000)}, {500, ""}}, "<kept>", Ending::Reset,
         0, 13000},
    };
    const std::string dir = makeTempSubdir("hostile_http");
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    std::vector<std::string> tails, files;
    for (size_t i = 0; i < cases.size(); ++i) {
        servers.push_back(std::make_unique<LoopbackServer>(cases[i].steps, cases[i].ending, cases[i].holdMs));
        files.push_back(joinPath(dir, "out" + std::to_string(i) + ".bin"));
        writeFile(files[i], "old content");
        tails.push_back(quoteArgs({"/download", servers[i]->url("/hostile"), files[i]}));
    }
    // One thread per run, so that each run's time is its own (runMany
    // collects its children in order).
    RunOptions options;
    options.timeoutMs = 30000;
    std::vector<RunResult> results(cases.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < cases.size(); ++i)
        runs.emplace_back([&, i] { results[i] = runRaw(tails[i], options); });
    for (std::thread& t : runs) t.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        servers[i]->finish();
        const RunResult& r = results[i];
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_LT(r.elapsedMs, c.maxMs);
        const std::string stored = readFile(files[i]);
        if (c.file == "<kept>") {
            EXPECT_EQ(r.out, "0");
            EXPECT_EQ(stored, "old content");
        } else {
            EXPECT_EQ(r.out, std::to_string(c.file.size()));
            EXPECT_EQ(stored, c.file);
        }
    }
    // No temporary file is left behind.
    EXPECT_EQ(folderNames(dir).size(), cases.size());
}

namespace {

// A chunked body of `size` bytes in chunks of 1 MiB, generated as it is
// sent: chunk i is filled with the byte i % 251, its first 8 bytes hold i.
// Optionally the connection is closed before the last chunk.
void serveGeneratedChunks(SOCKET listener, uint64_t size, bool cutBeforeEnd) {
    if (!socketReadable(listener, 20000)) return;
    const batkit::win32::Socket owned(accept(listener, nullptr, nullptr));
    if (!owned) return;
    const SOCKET c = owned.get();
    char buf[4096];
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos && socketReadable(c, 5000)) {
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, n);
    }
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    bool open = sendBytes(c, head.data(), head.size());
    std::string chunk;
    const uint64_t piece = 1 << 20;
    for (uint64_t i = 0, at = 0; open && at < size; ++i, at += piece) {
        const uint64_t n = std::min(piece, size - at);
        char line[32];
        int len = std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(n));
        chunk.assign(line, static_cast<size_t>(len));
        chunk.append(static_cast<size_t>(n), static_cast<char>(i % 251));
        std::memcpy(&chunk[static_cast<size_t>(len)], &i, std::min<uint64_t>(8, n));
        chunk += "\r\n";
        open = sendBytes(c, chunk.data(), chunk.size());
    }
    if (open && !cutBeforeEnd) sendBytes(c, "0\r\n\r\n", 5);
    shutdown(c, SD_SEND);
}

}  // namespace

TEST(DownloadHostile, BodyBeyondFourGiBIsStoredWholeAndCounted) {
    // 4.5 GiB and a bit, generated while it is sent: neither side holds it.
    // The count is printed in full, and the file holds every chunk in its
    // place; the same stream cut before its last chunk leaves the old file.
    SocketLayer sockets;
    const uint64_t size = (uint64_t{9} << 29) + 12345;
    const std::string dir = makeTempSubdir("huge");
    const std::string file = joinPath(dir, "huge.bin");
    writeFile(file, "old content");
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut before the last chunk" : "whole");
        int port = 0;
        const batkit::win32::Socket listener(listenOnLoopback(1, port));
        std::thread server([&] { serveGeneratedChunks(listener.get(), size, cut); });
        RunOptions options;
        options.timeoutMs = 600000;
        RunResult r = run({"/download", "http://127.0.0.1:" + std::to_string(port) + "/huge", file}, options);
        server.join();
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0u);
        std::printf("[ info ] %s: %.1f s\n", cut ? "cut" : "whole", r.elapsedMs / 1000.0);
        EXPECT_EQ(folderNames(dir), std::vector<std::string>{"huge.bin"});
        if (cut) {
            EXPECT_EQ(r.out, "0");
            EXPECT_EQ(readFile(file), "old content");
            continue;
        }
        EXPECT_EQ(r.out, std::to_string(size));
        batkit::win32::FileHandle opened(
            CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(opened);
        const HANDLE h = opened.get();
        LARGE_INTEGER length{};
        GetFileSizeEx(h, &length);
        EXPECT_EQ(static_cast<uint64_t>(length.QuadPart), size);
        // Samples across the file, beyond 2 and 4 GiB too.
        for (uint64_t i : {uint64_t{0}, uint64_t{2047}, uint64_t{2048}, uint64_t{4095}, uint64_t{4096},
                           size / (1 << 20)}) {
            SCOPED_TRACE(i);
            LARGE_INTEGER at;
            at.QuadPart = static_cast<LONGLONG>(i << 20);
            SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
            char got[16] = {};
            DWORD read = 0;
            ReadFile(h, got, sizeof got, &read, nullptr);
            const uint64_t inChunk = std::min<uint64_t>(16, size - (i << 20));
            ASSERT_EQ(read, inChunk);
            uint64_t index = 0;
            std::memcpy(&index, got, 8);
            EXPECT_EQ(index, i);
            for (DWORD k = 8; k < read; ++k) EXPECT_EQ(got[k], static_cast<char>(i % 251));
        }
        opened.reset();
        DeleteFileA(file.c_str());
    }
}
