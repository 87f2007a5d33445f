// /download through batkit.exe against scripted HTTP servers on loopback:
// each server records the exact request bytes it got and answers with
// exact bytes, whole or in timed pieces, over one or more connections.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "e2e/harness.h"
#include "e2e/loopback.h"

using namespace e2e;

namespace {

const std::string kBig = [] {
    std::string s;
    for (int i = 0; i < 300000; ++i) s.push_back(static_cast<char>((i * 131) ^ (i >> 7)));
    return s;
}();

const std::string kOld = "old bytes";

}  // namespace

TEST(Download, ScriptedServers) {
    SocketLayer sockets;
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::string out;
        std::string file;  // expected content; "<none>" when no file may exist
        std::string existing = "";  // content placed in the output file beforehand
        DWORD holdMs = 0;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    std::vector<Case> cases = {
        {"one block", {{0, ok + "Content-Length: 5\r\n\r\nhello"}}, "5", "hello", kOld},
        {"body split", {{0, ok + "Content-Length: 5\r\n\r\nabc"}, {300, "de"}}, "5", "abcde"},
        {"head split", {{0, "HTTP/1.1 200 OK\r\nConte"}, {300, "nt-Length: 2\r"}, {300, "\n\r\nxy"}}, "2", "xy"},
        {"upper-case length", {{0, ok + "CONTENT-LENGTH: 10\r\n\r\n0123456789"}}, "10", "0123456789"},
        {"length zero", {{0, ok + "Content-Length: 0\r\n\r\n"}}, "0", "", kOld},
        {"large body", {{0, ok + "Content-Length: 300000\r\n\r\n" + kBig}}, "300000", kBig, kOld},
        {"chunked one block", {{0, chunked + "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n"}}, "9", "abcdefghi"},
        {"chunked split",
         {{0, chunked + "4\r"}, {200, "\nab"}, {200, "cd\r\n5;x=y\r\nef"}, {200, "ghi\r\n0\r\n\r\n"}}, "9", "abcdefghi"},
        {"chunked empty", {{0, chunked + "0\r\n\r\n"}}, "0", kOld, kOld},
        {"chunked decides over length",
         {{0, ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n"}}, "5", "abcde"},
        {"two lengths that differ", {{0, ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"}}, "0", kOld, kOld},
        {"equal lengths", {{0, ok + "Content-Length: 4\r\nContent-Length: 4\r\n\r\nabcd"}}, "4", "abcd"},
        {"until close", {{0, "HTTP/1.0 200 OK\r\n\r\nuntil "}, {200, "the end"}}, "13", "until the end", kOld},
        // A pause shorter than the idle time-out is no end of the body.
        {"until close, paused", {{0, "HTTP/1.0 200 OK\r\n\r\nquiet"}, {3000, " then more"}}, "15", "quiet then more"},
        {"length, paused", {{0, ok + "Content-Length: 8\r\n\r\nhalf"}, {3000, "more"}}, "8", "halfmore"},
        {"404", {{0, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}}, "0", kOld, kOld},
        {"no reply", {}, "0", "<none>"},
        {"lone LF head", {{0, "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc"}}, "3", "abc"},
        {"trickle",
         {{0, ok + "Content-Length: 6\r\n\r\n"}, {150, "t"}, {150, "r"}, {150, "i"}, {150, "c"}, {150, "k"}, {150, "l"}},
         "6", "trickl"},
        // Cut short: a failure that leaves the old file as it was.
        {"chunked closed mid-chunk", {{0, chunked + "10\r\nabc"}}, "0", kOld, kOld},
        {"chunked closed before its last chunk", {{0, chunked + "3\r\nabc\r\n"}}, "0", kOld, kOld},
        {"chunked closed, no old file", {{0, chunked + "3\r\nabc\r\n"}}, "0", "<none>"},
    };
    // Status lines that only look like success.
    for (const char* status : {"HTTP/1.1 2000 OK", "HTTP/1.1 200x", "HTTP/1.1 0200 OK", "XXXX 200 OK",
                               "HTTP/1.2 200 OK", "HTTP/1.1 201 Created", "HTTP/1.1 302 Found"})
        cases.push_back({status, {{0, std::string(status) + "\r\nContent-Length: 2\r\n\r\nno"}}, "0", kOld, kOld});
    // Content-Length 10 and a close after 0 to 9 body bytes.
    for (int n = 0; n < 10; ++n)
        cases.push_back({"closed after " + std::to_string(n) + " of 10",
                         {{0, ok + "Content-Length: 10\r\n\r\n" + std::string(n, 'x')}}, "0", kOld, kOld});
    const std::string dir = makeTempSubdir("download");
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    std::vector<std::string> tails, files;
    for (size_t i = 0; i < cases.size(); ++i) {
        servers.push_back(std::make_unique<LoopbackServer>(cases[i].steps, Ending::Close, cases[i].holdMs));
        files.push_back(joinPath(dir, "out" + std::to_string(i) + ".bin"));
        if (!cases[i].existing.empty()) writeFile(files[i], cases[i].existing);
        tails.push_back(quoteArgs({"/download", servers[i]->url("/dir/file" + std::to_string(i) + ".bin"), files[i]}));
    }
    std::vector<RunResult> results = runMany(tails);
    std::vector<std::string> expectedNames;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        servers[i]->finish();
        expectQuiet(results[i]);
        EXPECT_EQ(results[i].out, cases[i].out);
        ASSERT_EQ(servers[i]->requests().size(), 1u);
        EXPECT_EQ(servers[i]->requests()[0], expectedRequest("/dir/file" + std::to_string(i) + ".bin", servers[i]->port()));
        if (cases[i].file == "<none>") {
            EXPECT_FALSE(fileExists(files[i]));
        } else {
            EXPECT_EQ(readFile(files[i]), cases[i].file);
            expectedNames.push_back("out" + std::to_string(i) + ".bin");
        }
    }
    // No temporary file is left behind, whatever the outcome.
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(folderNames(dir), expectedNames);
}

TEST(Download, UrlFormsSendExactRequests) {
    SocketLayer sockets;
    const std::vector<Step> reply = {{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
    struct Case {
        std::string url;  // "#PORT#" stands for the server's port
        std::string target;
    };
    const std::vector<Case> cases = {
        {"http://user:secret@127.0.0.1:#PORT#/p", "/p"},
        {"http://127.0.0.1:#PORT#/a?b=1#c", "/a?b=1"},  // the fragment stays here
        {"http://127.0.0.1:#PORT#", "/"},
        {"http://127.0.0.1:#PORT#?q=1", "/?q=1"},
        {"http://127.0.0.1:#PORT##frag", "/"},
        {"http://127.0.0.1:#PORT#/a b?c d", "/a%20b?c%20d"},
        {"HTTP://127.0.0.1:#PORT#/upper", "/upper"},
        {"127.0.0.1:#PORT#/no/scheme", "/no/scheme"},
        {"http://127.0.0.1:#PORT#/a@b:c", "/a@b:c"},
    };
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    std::vector<std::string> tails;
    const std::string dir = makeTempSubdir("urls");
    for (size_t i = 0; i < cases.size(); ++i) {
        servers.push_back(std::make_unique<LoopbackServer>(reply));
        std::string url = cases[i].url;
        url.replace(url.find("#PORT#"), 6, std::to_string(servers[i]->port()));
        tails.push_back(quoteArgs({"/download", url, joinPath(dir, std::to_string(i))}));
    }
    std::vector<RunResult> r = runMany(tails);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        servers[i]->finish();
        expectQuiet(r[i]);
        EXPECT_EQ(r[i].out, "2");
        ASSERT_EQ(servers[i]->requests().size(), 1u);
        EXPECT_EQ(servers[i]->requests()[0], expectedRequest(cases[i].target, servers[i]->port()));
    }
}

TEST(Download, UserInformationCannotMoveTheHost) {
    // The authority ends at the first "/", "?" or "#": an "@" behind any of
    // them is part of the request, and never names the host.
    SocketLayer sockets;
    const std::vector<Step> reply = {{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
    LoopbackServer queryA(reply), fragmentA(reply), slashA(reply);
    LoopbackServer elsewhere(std::vector<Conversation>{}, "127.0.0.2");
    const std::string b = "127.0.0.2:" + std::to_string(elsewhere.port());
    auto a = [](const LoopbackServer& s) { return "http://127.0.0.1:" + std::to_string(s.port()); };
    const std::string dir = makeTempSubdir("userinfo");
    writeFile(joinPath(dir, "back"), kOld);
    std::vector<RunResult> r = runMany({
        quoteArgs({"/download", a(queryA) + "?@" + b + "/p", joinPath(dir, "query")}),
        quoteArgs({"/download", a(fragmentA) + "#@" + b + "/p", joinPath(dir, "fragment")}),
        quoteArgs({"/download", a(slashA) + "/@" + b + "/p", joinPath(dir, "slash")}),
        // A backslash is no character of user information: refused.
        quoteArgs({"/download", a(queryA) + "\\@" + b + "/p", joinPath(dir, "back")}),
    });
    queryA.finish();
    fragmentA.finish();
    slashA.finish();
    for (const RunResult& x : r) expectQuiet(x);
    EXPECT_EQ(r[0].out, "2");
    EXPECT_EQ(r[1].out, "2");
    EXPECT_EQ(r[2].out, "2");
    EXPECT_EQ(r[3].out, "0");
    EXPECT_EQ(readFile(joinPath(dir, "back")), kOld);
    EXPECT_EQ(queryA.requests(), std::vector<std::string>{expectedRequest("/?@" + b + "/p", queryA.port())});
    EXPECT_EQ(fragmentA.requests(), std::vector<std::string>{expectedRequest("/", fragmentA.port())});
    EXPECT_EQ(slashA.requests(), std::vector<std::string>{expectedRequest("/@" + b + "/p", slashA.port())});
    EXPECT_FALSE(elsewhere.connectionPending());
}

TEST(Download, RefusedUrlsOpenNoConnection) {
    SocketLayer sockets;
    LoopbackServer untouched(std::vector<Conversation>{});
    const std::string p = std::to_string(untouched.port());
    const std::string host = "127.0.0.1:" + p;
    const std::vector<std::string> urls = {
        // Control bytes would split the request.
        "http://" + host + "/a\r\nX-Injected: 1\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n",
        "http://" + host + "/a\nX-Injected: 1",
        "http://" + host + "/a\rX-Injected: 1",
        "http://" + host + "/a\tb",
        "http://" + host + "/a\x01",
        "http://" + host + "/a\x7f",
        "http://" + host + "/a#\r\n",
        // Ports that are not 1 to 65535 in digits (the port plus 65536, or
        // a number with text behind it, once reached this server).
        "http://127.0.0.1:" + std::to_string(untouched.port() + 65536) + "/x",
        "http://127.0.0.1:" + std::to_string(untouched.port() + 4294967296ull) + "/x",
        "http://127.0.0.1:70000/x",
        "http://" + host + "junk/x",
        "http://127.0.0.1:0/x",
        // Other schemes.
        "ftp://" + host + "/x",
        "FTP://" + host + "/x",
        "file://" + host + "/x",
        "gopher://" + host + "/x",
        "http:/" + host + "/x",
        // No host.
        "http://:" + p + "/x",
        "http://user@:" + p + "/x",
        "",
    };
    const std::string dir = makeTempSubdir("refused");
    std::vector<std::string> tails, files;
    for (size_t i = 0; i < urls.size(); ++i) {
        files.push_back(joinPath(dir, std::to_string(i)));
        writeFile(files.back(), kOld);
        tails.push_back(quoteArgs({"/download", urls[i], files.back()}));
    }
    std::vector<RunResult> r = runMany(tails);
    for (size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        expectQuiet(r[i]);
        EXPECT_EQ(r[i].out, "0");
        EXPECT_LT(r[i].elapsedMs, 5000u);
        EXPECT_EQ(readFile(files[i]), kOld);
    }
    EXPECT_FALSE(untouched.connectionPending());
    EXPECT_EQ(folderNames(dir).size(), urls.size());

    // A port where nothing listens, and a file that cannot be created.
    LoopbackServer ok({{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    std::vector<RunResult> more = runMany({
        quoteArgs({"/download", "http://127.0.0.1:1/x", joinPath(dir, "g")}),
        quoteArgs({"/download", ok.url("/x"), joinPath(dir, "missing\\dir\\h")}),
    });
    ok.finish();
    EXPECT_EQ(more[0].out, "0");
    EXPECT_EQ(more[1].out, "0");
    EXPECT_FALSE(fileExists(joinPath(dir, "g")));
}

namespace {

std::string redirect(int status, const std::string& location) {
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 14\r\n\r\nredirect body!";
}

Conversation answer(const std::string& bytes) { return Conversation{{{0, bytes}}}; }

}  // namespace

TEST(Download, FollowsRedirects) {
    SocketLayer sockets;
    const std::string final = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal";
    // Every redirect status, relative and absolute forms, across two servers.
    LoopbackServer other(std::vector<Conversation>{answer(final)});
    const std::string otherOrigin = other.origin();
    LoopbackServer a(std::vector<Conversation>{
        answer(redirect(301, "next/../b c?x=1#frag")),
        answer(redirect(302, "?y=2")),
        answer(redirect(303, "/abs")),
        answer(redirect(308, otherOrigin + "/on/other")),
    });
    // Ten redirects are followed; the eleventh is not.
    std::vector<Conversation> ten, eleven;
    for (int i = 0; i < 10; ++i) ten.push_back(answer(redirect(302, "/hop" + std::to_string(i + 1))));
    ten.push_back(answer(final));
    for (int i = 0; i < 11; ++i) eleven.push_back(answer(redirect(307, "/hop" + std::to_string(i + 1))));
    LoopbackServer tenHops(ten), elevenHops(eleven);
    LoopbackServer noLocation(std::vector<Conversation>{answer("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n")});
    LoopbackServer toFtp(std::vector<Conversation>{answer(redirect(301, "ftp://127.0.0.1/x"))});
    LoopbackServer toGone(std::vector<Conversation>{answer(redirect(302, "/gone")),
                                                   answer("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!")});
    LoopbackServer cutAfterRedirect(std::vector<Conversation>{
        answer(redirect(302, "/cut")), answer("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort")});

    const std::string dir = makeTempSubdir("redirects");
    auto out = [&](const char* name) {
        writeFile(joinPath(dir, name), kOld);
        return joinPath(dir, name);
    };
    std::vector<RunResult> r = runMany({
        quoteArgs({"/download", a.url("/dir/start"), out("a")}),
        quoteArgs({"/download", tenHops.url("/hop0"), out("ten")}),
        quoteArgs({"/download", elevenHops.url("/hop0"), out("eleven")}),
        quoteArgs({"/download", noLocation.url("/x"), out("nolocation")}),
        quoteArgs({"/download", toFtp.url("/x"), out("ftp")}),
        quoteArgs({"/download", toGone.url("/x"), out("gone")}),
        quoteArgs({"/download", cutAfterRedirect.url("/x"), out("cut")}),
    });
    for (LoopbackServer* s : {&a, &other, &tenHops, &elevenHops, &noLocation, &toFtp, &toGone, &cutAfterRedirect})
        s->finish();
    for (const RunResult& x : r) expectQuiet(x);

    EXPECT_EQ(r[0].out, "5");
    EXPECT_EQ(readFile(joinPath(dir, "a")), "final");  // never a redirect's own body
    const int pa = a.port();
    EXPECT_EQ(a.requests(), (std::vector<std::string>{expectedRequest("/dir/start", pa),
                                                      expectedRequest("/dir/b%20c?x=1", pa),
                                                      expectedRequest("/dir/b%20c?y=2", pa),
                                                      expectedRequest("/abs", pa)}));
    EXPECT_EQ(other.requests(), std::vector<std::string>{expectedRequest("/on/other", other.port())});

    EXPECT_EQ(r[1].out, "5");
    EXPECT_EQ(readFile(joinPath(dir, "ten")), "final");
    EXPECT_EQ(tenHops.requests().size(), 11u);
    EXPECT_EQ(tenHops.requests().back(), expectedRequest("/hop10", tenHops.port()));
    EXPECT_EQ(elevenHops.requests().size(), 11u);
    EXPECT_EQ(toGone.requests().size(), 2u);
    EXPECT_EQ(cutAfterRedirect.requests().size(), 2u);
    for (size_t i = 2; i < r.size(); ++i) EXPECT_EQ(r[i].out, "0") << i;
    for (const char* name : {"eleven", "nolocation", "ftp", "gone", "cut"})
        EXPECT_EQ(readFile(joinPath(dir, name)), kOld) << name;
    EXPECT_EQ(folderNames(dir).size(), 7u);
}

// /download url file sha256: the file is replaced only when the body's
// SHA-256 matches (letters in either case); a mismatch keeps the old file
// and leaves nothing beside it; a malformed digest prints 0 before any
// connection is made.
TEST(Download, VerifiedAgainstASha256) {
    SocketLayer sockets;
    const std::string dir = makeTempSubdir("verified");
    const std::string hello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
    std::string upper = hello;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string wrong = hello;
    wrong[10] = wrong[10] == '0' ? '1' : '0';
    const struct {
        std::string digest;
        std::string out, file;
    } cases[] = {{hello, "5", "hello"}, {upper, "5", "hello"}, {wrong, "0", kOld}};
    for (const auto& c : cases) {
        const std::string file = makeFile(dir, "target", kOld);
        LoopbackServer server({{0, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}});
        const RunResult r = run({"/download", server.url("/x"), file, c.digest});
        server.finish();
        expectQuiet(r);
        EXPECT_EQ(r.out, c.out) << c.digest;
        EXPECT_EQ(readFile(file), c.file) << c.digest;
        EXPECT_EQ(listing(dir), std::set<std::string>{"target"}) << c.digest;
    }
    for (const std::string& bad : {hello.substr(1), hello + "0", "g" + hello.substr(1), " " + hello.substr(1),
                                   std::string("sha256:") + hello, std::string("0")}) {
        const std::string file = makeFile(dir, "target", kOld);
        LoopbackServer listener(std::vector<Conversation>{});
        const RunResult r = run({"/download", listener.url("/x"), file, bad});
        expectQuiet(r);
        EXPECT_EQ(r.out, "0") << bad;
        EXPECT_FALSE(listener.connectionPending()) << bad << ": a connection was made";
        EXPECT_EQ(readFile(file), kOld) << bad;
    }
}
