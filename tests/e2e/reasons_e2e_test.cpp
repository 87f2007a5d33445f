// Failure lines as a log keeps them (BATKIT_ERRORS=2, standard error to a
// file): one line, no control byte, no password of a URL, whatever the
// names, URLs, server replies and proxy settings held; and the download
// and file-name faults found beside them, through batkit.exe against
// scripted servers and proxies on loopback.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/loopback.h"
#include "win32/socket.h"

using namespace e2e;

namespace {

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Mode 2 with no proxy variable of the test program's own, and env over it.
RunOptions inReasonMode(const std::string& dir, const Environment& env = {}) {
    RunOptions o;
    o.workDir = dir;
    o.environment = {{"BATKIT_ERRORS", "2"}};
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        o.environment.push_back({name, std::nullopt});
    o.environment.insert(o.environment.end(), env.begin(), env.end());
    return o;
}

struct ReasonCase {
    std::string name;
    std::wstring tail;
    DWORD code;
    std::string out;
    std::string line;   // standard error without its CR LF
    bool whole = true;  // false: the line only starts so (the system's text follows)
    Environment env = {};
};

// Runs the cases that share the plain environment at once, each other one
// alone, and checks the exit code, standard output and the line.
void expectReasons(const std::vector<ReasonCase>& cases, const std::string& dir) {
    std::vector<std::wstring> plainTails;
    std::vector<size_t> plain;
    std::vector<RunResult> results(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].env.empty()) {
            results[i] = runWide(cases[i].tail, inReasonMode(dir, cases[i].env));
        } else {
            plain.push_back(i);
            plainTails.push_back(cases[i].tail);
        }
    }
    const std::vector<RunResult> plainResults = runManyWide(plainTails, inReasonMode(dir));
    for (size_t k = 0; k < plain.size(); ++k) results[plain[k]] = plainResults[k];
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReasonCase& c = cases[i];
        const RunResult& r = results[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.line.empty()) EXPECT_EQ(r.err, "");
        else if (c.whole) EXPECT_EQ(r.err, c.line + "\r\n");
        else EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
    }
}

std::wstring w(const std::string& text) { return widen(text); }

Conversation answer(const std::string& bytes) { return Conversation{{{0, bytes}}}; }

const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::string redirectTo(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

// A port where nothing listens now.
int closedPort() {
    int port = 0;
    batkit::win32::Socket(listenOnLoopback(1, port)).reset();
    return port;
}

}  // namespace

TEST(Reasons, OneLineWithoutPasswordsWhateverTheSource) {
    SocketLayer sockets;
    const std::string dir = makeTempSubdir("reasons");
    makeFile(dir, "s.ini", "top = 1\r\n[g]\r\nhost = db1\r\n");
    LoopbackServer missing(std::vector<Conversation>{answer(kNotFound)});
    LoopbackServer cut(std::vector<Conversation>{answer("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab")});
    LoopbackServer elsewhere(std::vector<Conversation>{answer(kNotFound)});
    const std::string elsewhereUrl = "http://bob:Hunter22@127.0.0.1:" + std::to_string(elsewhere.port()) + "/y";
    LoopbackServer moved(std::vector<Conversation>{answer(redirectTo(elsewhereUrl))});
    // A Location that would set the console's title, ring and end the text early.
    LoopbackServer hostile(
        std::vector<Conversation>{answer(redirectTo(std::string("ftp://x/\x1B]0;owned\x07\0z", 20)))});
    // A password with a "/" in it, which ends a URL's authority early.
    LoopbackServer movedCut(std::vector<Conversation>{answer(redirectTo("http://carol:pa/ss@127.0.0.1:1/"))});
    const std::string p404 = std::to_string(missing.port());
    const std::string unused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";

    expectReasons(
        {
            // The password of a URL, wherever the URL came from.
            {"a status", w("/download http://alice:S3cret@127.0.0.1:" + p404 + "/file.zip out1"), 4, "0",
             "batkit /download: HTTP status 404 from http://alice:***@127.0.0.1:" + p404 + "/file.zip"},
            {"a cut body", w("/download http://alice:S3cret@127.0.0.1:" + std::to_string(cut.port()) + "/f out2"), 4,
             "0",
             "batkit /download: the body was cut short after 2 bytes (the connection closed, broke or went silent "
             "for 10 s) from http://alice:***@127.0.0.1:" +
                 std::to_string(cut.port()) + "/f"},
            {"a refused URL", L"/download ftp://alice:S3cret@127.0.0.1/x out3", 1, "0",
             "batkit /download: \"ftp://alice:***@127.0.0.1/x\" is no http:// or https:// URL this program can fetch"},
            {"a Location", w("/download " + moved.url("/start") + " out4"), 4, "0",
             "batkit /download: HTTP status 404 from http://bob:***@127.0.0.1:" + std::to_string(elsewhere.port()) +
                 "/y"},
            // Unescaped "#", "/" or blanks in a password make a refused
            // value; the password is hidden all the same.
            {"a refused URL whose password holds # and a blank", L"/download \"http://alice:S3c#et pw@127.0.0.1:1/x\" o",
             1, "0", "batkit /download: \"http://alice:***@127.0.0.1:1/x\" is no http:// or https:// URL this program can fetch"},
            {"a refused Location whose password holds /", w("/download " + movedCut.url("/c") + " out10"), 4, "0",
             "batkit /download: refused the redirect to \"http://carol:***@127.0.0.1:1/\" from " + movedCut.url("/c")},
            {"a refused proxy variable whose password holds /", w("/download " + unused + " out11"), 1, "0",
             "batkit /download: http_proxy=\"http://bob:***@127.0.0.1:99999\" cannot be used: a proxy is host[:port] "
             "with the port 1 to 65535, with user:password@ and http:// in front where needed",
             true,
             {{"http_proxy", "http://bob:S3/cret@127.0.0.1:99999"}}},
            {"a command name", L"http://alice:S3cret@h/", 1, "",
             "batkit: \"http://alice:***@h/\" is no command (commands start with /); batkit /help lists them"},
            {"an extra argument", L"/strlen abc http://alice:S3cret@h/", 1, "3",
             "batkit /strlen: too many arguments: \"http://alice:***@h/\" is one more than it takes", false},
            {"a proxy variable", w("/download " + unused + " out5"), 1, "0",
             "batkit /download: http_proxy=\"socks5://bob:***@127.0.0.1:1\" cannot be used: only an http:// proxy "
             "can be used",
             true,
             {{"http_proxy", "socks5://bob:S3cret@127.0.0.1:1"}}},
            {"a proxy variable without a scheme", L"/download https://example.test/x out6", 1, "0",
             "batkit /download: https_proxy=\"bob:***@[:::1]:3128\" cannot be used: a proxy is host[:port] with "
             "the port 1 to 65535, with user:password@ and http:// in front where needed",
             true,
             {{"https_proxy", "bob:S3cret@[:::1]:3128"}}},
            // Control bytes from a server, from arguments and from names.
            {"a Location with ESC, BEL and NUL", w("/download " + hostile.url("/r") + " out7"), 4, "0",
             "batkit /download: refused the redirect to \"ftp://x/\\x1B]0;owned\\x07\\x00z\" from " + hostile.url("/r") +
                 " (only http:// and https:// are followed)"},
            {"a URL with CR LF", L"/download \"http://h/a\r\nb\" out8", 1, "0",
             "batkit /download: \"http://h/a\\r\\nb\" is no http:// or https:// URL this program can fetch"},
            {"a SHA-256 with CR LF", L"/download http://h/x out9 \"ab\r\ncd\"", 1, "0",
             "batkit /download: \"ab\\r\\ncd\" is no SHA-256 (64 hexadecimal digits)"},
            {"a file name with CR LF", L"/md5 \"no\r\nsuch\"", 3, "", "batkit /md5: cannot open \"no\\r\\nsuch\": ", false},
            {"a file name with ESC", L"/md5 \"x\x1B[2Jy\"", 3, "", "batkit /md5: cannot open \"x\\x1B[2Jy\": ", false},
            {"a key with CR LF", L"/readpreferencevalue s.ini \"no\r\nsuch\"", 2, "",
             "batkit /readpreferencevalue: no key \"no\\r\\nsuch\" before the first group of \"s.ini\""},
            {"a group with CR LF", L"/readpreferencevalue s.ini host \"g\r\n\"", 1, "",
             "batkit /readpreferencevalue: \"g\\r\\n\" is no group name", false},
        },
        dir);
}

TEST(Reasons, ReasonStartsOnItsOwnLineOnlyAfterAResultOnTheSameConsole) {
    // Standard output and standard error are pipes here: the line is the
    // only one, right after the result, with no line end before it. (The
    // console case, where it starts on a new line, runs in tests/console.)
    const RunResult r = runRaw("/download ftp://x/y out", inReasonMode(makeTempSubdir("newline")));
    EXPECT_EQ(r.out, "0");
    EXPECT_EQ(r.err, "batkit /download: \"ftp://x/y\" is no http:// or https:// URL this program can fetch\r\n");
}

TEST(DownloadMends, ProxiesSayWhoAnswered) {
    SocketLayer sockets;
    const std::string dir = makeTempSubdir("proxies");
    LoopbackServer forwarding503(std::vector<Conversation>{answer("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n")});
    LoopbackServer forwarding407(std::vector<Conversation>{
        answer("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")});
    LoopbackServer tunnel503(std::vector<Conversation>{answer("HTTP/1.1 503 Busy\r\n\r\n")});
    // Interim replies before the tunnel's 200; then the proxy closes, so
    // the TLS handshake is what fails.
    LoopbackServer tunnelInterim(std::vector<Conversation>{
        answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 Connection established\r\n\r\n")});
    LoopbackServer userOnly(std::vector<Conversation>{answer(kOk)});
    const auto at = [](const LoopbackServer& s) { return "127.0.0.1:" + std::to_string(s.port()); };
    expectReasons(
        {
            {"a status through a forwarding proxy", L"/download http://example.test/x out1", 4, "0",
             "batkit /download: HTTP status 503 from http://example.test/x through the proxy " + at(forwarding503),
             true,
             {{"http_proxy", at(forwarding503)}}},
            {"the forwarding proxy's 407", L"/download http://example.test/x out2", 4, "0",
             "batkit /download: the proxy " + at(forwarding407) +
                 " answered 407 (it asks for credentials) for http://example.test/x",
             true,
             {{"http_proxy", "http://carol:Passw0rd@" + at(forwarding407)}}},
            {"the tunnel's status", L"/download https://example.test/x out3", 4, "0",
             "batkit /download: the proxy " + at(tunnel503) + " answered 503 to CONNECT example.test:443",
             true,
             {{"https_proxy", at(tunnel503)}}},
            {"interim replies before the tunnel opens", L"/download https://example.test/x out4", 4, "0",
             "batkit /download: the TLS handshake with example.test failed",
             false,
             {{"https_proxy", at(tunnelInterim)}}},
            {"a user without a password", L"/download http://example.test/x out5", 0, "2", "", true,
             {{"http_proxy", "http://bob@" + at(userOnly)}}},
        },
        dir);
    for (LoopbackServer* s : {&forwarding503, &forwarding407, &tunnel503, &tunnelInterim, &userOnly}) s->finish();
    EXPECT_EQ(tunnelInterim.requests(),
              std::vector<std::string>{"CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n\r\n"});
    // Basic credentials are user:password, so a user alone sends "bob:".
    EXPECT_EQ(userOnly.requests(),
              std::vector<std::string>{"GET http://example.test/x HTTP/1.1\r\nAccept: */*\r\nHost: example.test\r\n"
                                       "Proxy-Authorization: Basic Ym9iOg==\r\nConnection: close\r\n\r\n"});
}

TEST(DownloadMends, HostsAndTargetsRefusedOrReachedAsWritten) {
    SocketLayer sockets;
    const std::string dir = makeTempSubdir("mends");
    CreateDirectoryA(joinPath(dir, "folder").c_str(), nullptr);
    LoopbackServer untouched(std::vector<Conversation>{});
    LoopbackServer origin(std::vector<Conversation>{answer(kOk)});
    LoopbackServer moved(std::vector<Conversation>{answer(redirectTo("ftp://127.0.0.1/x"))});
    LoopbackServer hello(std::vector<Conversation>{answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")});
    const std::string proxy = "127.0.0.1:" + std::to_string(untouched.port());
    const std::string closed = std::to_string(closedPort());
    // The SHA-256 of "hello" in the pairs that older tools print.
    const std::string pairs =
        "2c f2 4d ba 5f b0 a3 0e 26 e8 3b 2a c5 b9 e2 9e 1b 16 1e 5c 1f a7 42 5e 73 04 33 62 93 8b 98 24";
    expectReasons(
        {
            {"a bracketed host that is no IPv6 address", w("/download http://[:::::1]:" + closed + "/x out1"), 1, "0",
             "batkit /download: \"http://[:::::1]:" + closed +
                 "/x\" is no http:// or https:// URL this program can fetch"},
            {"nine groups", L"/download http://[1:2:3:4:5:6:7:8:9]/x out2", 1, "0",
             "batkit /download: \"http://[1:2:3:4:5:6:7:8:9]/x\" is no http:// or https:// URL this program can "
             "fetch"},
            {"an IPv6 peer in brackets", w("/download http://[::1]:" + closed + "/x out3"), 4, "0",
             "batkit /download: cannot connect to [::1]:" + closed + ": ", false},
            {"a redirect to another scheme", w("/download " + moved.url("/m") + " out4"), 4, "0",
             "batkit /download: refused the redirect to \"ftp://127.0.0.1/x\" from " + moved.url("/m") +
                 " (only http:// and https:// are followed)"},
            {"a folder as the target", w("/download " + untouched.url("/x") + " folder"), 3, "0",
             "batkit /download: cannot write \"folder\": it is a folder"},
            {"a SHA-256 in pairs", w("/download " + hello.url("/h") + " out5 \"" + pairs + "\""), 0, "5", ""},
            // A no_proxy entry with the root's dot names the host without it.
            {"no_proxy with a trailing dot", w("/download " + origin.url("/o") + " out6"), 0, "2", "", true,
             {{"http_proxy", proxy}, {"no_proxy", "localhost,127.0.0.1."}}},
            // A host with it goes direct as the name without it: the
            // lookup then fails, and the proxy is never asked.
            {"a host with a trailing dot", L"/download http://example.test./x out7", 2, "0",
             "batkit /download: cannot find example.test.:80: ", false,
             {{"http_proxy", proxy}, {"no_proxy", "example.test"}}},
        },
        dir);
    origin.finish();
    moved.finish();
    hello.finish();
    EXPECT_EQ(readFile(joinPath(dir, "out5")), "hello");
    EXPECT_EQ(readFile(joinPath(dir, "out6")), "ok");
    EXPECT_EQ(origin.requests(), std::vector<std::string>{expectedRequest("/o", origin.port())});
    EXPECT_FALSE(untouched.connectionPending()) << "a connection was made";
}

// The request is built from the URL as passed: characters beyond ASCII as
// UTF-8 percent escapes, a host name in its IDNA form, and never a
// resource the user did not name.
TEST(DownloadMends, UrlsBeyondAsciiFetchWhatTheyName) {
    SocketLayer sockets;
    const std::string dir = makeTempSubdir("wide_urls");
    LoopbackServer origin(std::vector<Conversation>{answer(kOk)});
    LoopbackServer proxy(std::vector<Conversation>{answer(kOk)});
    LoopbackServer untouched(std::vector<Conversation>{});
    const std::string viaProxy = "127.0.0.1:" + std::to_string(proxy.port());
    const std::string unusedProxy = "127.0.0.1:" + std::to_string(untouched.port());
    expectReasons(
        {
            {"a path beyond ASCII", L"/download " + w(origin.url("/")) + L"\u043e\u0442\u0447\u0451\u0442.zip out1", 0,
             "2", ""},
            {"a host name beyond ASCII", L"/download http://B\u00fccher.example/x out2", 0, "2", "", true,
             {{"http_proxy", viaProxy}}},
            // The mapping turns a fullwidth solidus into "/", which would move the host's end.
            {"a host name whose IDNA form is no host name", L"/download http://evil.example\uff0fgood.example/x out3", 1,
             "0", "batkit /download: \"http://evil.example?good.example/x\" is no URL this program can fetch", false,
             {{"http_proxy", unusedProxy}}},
            {"a host name with an unassigned character", L"/download http://x\u0378y.example/ out4", 1, "0",
             "batkit /download: \"http://x?y.example/\" is no URL this program can fetch", false,
             {{"http_proxy", unusedProxy}}},
        },
        dir);
    origin.finish();
    proxy.finish();
    EXPECT_EQ(origin.requests(),
              std::vector<std::string>{expectedRequest("/%D0%BE%D1%82%D1%87%D1%91%D1%82.zip", origin.port())});
    EXPECT_EQ(proxy.requests(),
              std::vector<std::string>{"GET http://xn--bcher-kva.example/x HTTP/1.1\r\nAccept: */*\r\n"
                                       "Host: xn--bcher-kva.example\r\nConnection: close\r\n\r\n"});
    EXPECT_EQ(readFile(joinPath(dir, "out1")), "ok");
    EXPECT_FALSE(untouched.connectionPending()) << "a connection was made";
}

TEST(NameMends, TempFileNamesOnlyAFileThatIsThere) {
    // A folder name ending in a blank: the plain path form does not reach
    // it, and the system call may still report a name.
    const std::string dir = makeTempSubdir("tempfile");
    CreateDirectoryA(joinPath(dir, "n").c_str(), nullptr);
    const RunResult r = runRaw("/tempfile \"" + joinPath(dir, "n") + "\\ \"", inReasonMode(dir));
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.exitCode, 0u);
    EXPECT_EQ(r.err.rfind("batkit /tempfile: cannot create a file in \"", 0), 0u) << r.err;
    EXPECT_EQ(folderNames(joinPath(dir, "n")), std::vector<std::string>{});
}

TEST(NameMends, DeviceLikeNamesBehindTheLongPrefixAreFiles) {
    const std::string dir = makeTempSubdir("device_like");
    const std::wstring prefixed = L"\\\\?\\" + widen(dir) + L"\\";
    ASSERT_TRUE(writeFileW(prefixed + L"NUL", "hello"));
    const std::string nul = "\\\\?\\" + dir + "\\NUL";
    const std::string aux = "\\\\?\\" + dir + "\\aux.c";
    const RunResult md5 = runRaw("/md5 \"" + nul + "\"", inReasonMode(dir));
    EXPECT_EQ(md5.out, "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(md5.exitCode, 0u) << md5.err;
    const RunResult encoded = runRaw("/base64encode \"" + nul + "\" \"" + aux + "\"", inReasonMode(dir));
    EXPECT_EQ(encoded.exitCode, 0u) << encoded.err;
    EXPECT_EQ(readFileW(prefixed + L"aux.c"), "aGVsbG8=\r\n");
    // Without the prefix the name is still the device.
    const RunResult device = runRaw("/md5 \"" + joinPath(dir, "NUL") + "\"", inReasonMode(dir));
    EXPECT_EQ(device.exitCode, 3u);
    EXPECT_EQ(device.err, "batkit /md5: cannot open \"" + joinPath(dir, "NUL") + "\": it is a device, not a disk file\r\n");
    DeleteFileW((prefixed + L"NUL").c_str());
    DeleteFileW((prefixed + L"aux.c").c_str());
}
