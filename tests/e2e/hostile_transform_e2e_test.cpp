// Base64 and LZMA readers given files they did not write: random bytes,
// truncated and concatenated inputs, a packed file that claims the largest
// size. No crash, no output file and nothing else left in the folder.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/random_bytes.h"
#include "e2e/harness.h"

using namespace e2e;

namespace {

std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

}  // namespace

TEST(TransformsHostile, ForeignInputsLeaveNoOutputAndNoStrayFile) {
    const std::string dir = makeTempSubdir("hostile_transform");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };

    // A real packed file and a real Base64 file to cut and join.
    writeFile(path("plain"), testdata::randomBytes(5000, 7));
    RunResult made = run({"/lzma", path("plain"), path("plain.pk")});
    ASSERT_EQ(made.exitCode, 0u);
    made = run({"/base64encode", path("plain"), path("plain.b64")});
    ASSERT_EQ(made.exitCode, 0u);
    const std::string packed = readFile(path("plain.pk"));
    const std::string b64 = readFile(path("plain.b64"));
    ASSERT_GT(packed.size(), 9u);
    ASSERT_GT(b64.size(), 100u);

    const std::string props("\x5d\x00\x00\x00\x01", 5);
    const std::map<std::string, std::string> inputs = {
        {"random1.in", testdata::randomBytes(1, 11)},
        {"random4k.in", testdata::randomBytes(4096, 12)},
        {"random1m.in", testdata::randomBytes(1u << 20, 13)},
        {"b64cut.in", b64.substr(0, b64.size() / 2 + 1)},
        {"b64joined.in", b64.substr(0, b64.size() - 2) + "x" + b64},
        {"pkcut.in", packed.substr(0, packed.size() / 2)},
        {"pkjoined.in", packed + packed},
        {"pkhuge.in", props + packed.substr(5, packed.size() - 9) + le32(0x7FFFFFFF)},
        {"pkzero.in", props + std::string(64, '\0') + le32(0x7FFFFFFF)},
    };
    for (const auto& [name, data] : inputs) ASSERT_TRUE(writeFile(path(name), data));
    const std::set<std::string> before = listing(dir);

    std::vector<Expected> rows;
    std::vector<std::string> outputs;
    for (const auto& [name, data] : inputs) {
        for (const char* command : {"/base64decode", "/unlzma"}) {
            const std::string out = name + command + ".out";
            const std::string clean = out.substr(0, out.find('/')) + "_" + out.substr(out.find('/') + 1);
            rows.push_back({{command, path(name), path(clean)}, ""});
            outputs.push_back(clean);
        }
    }
    RunOptions o;
    o.timeoutMs = 120000;
    expectOutputs(rows, o);
    // The Base64 decoder counts foreign characters as 0, so any text whose
    // length fits whole groups decodes; what must hold there is only that
    // nothing else is left behind. A joined packed file holds a complete
    // first stream and restores it; every other packed input must fail.
    std::set<std::string> after = listing(dir);
    for (const std::string& out : outputs) {
        if (out.find("unlzma") != std::string::npos) {
            if (out.rfind("pkjoined", 0) == 0) EXPECT_EQ(readFile(path(out)), readFile(path("plain"))) << out;
            else EXPECT_EQ(after.count(out), 0u) << out;
        }
        if (out.rfind("b64cut", 0) == 0 || out.rfind("b64joined", 0) == 0)
            if (out.find("base64decode") != std::string::npos) EXPECT_EQ(after.count(out), 0u) << out;
        after.erase(out);
    }
    EXPECT_EQ(after, before) << "a stray file was left in the folder";
    for (const auto& [name, data] : inputs) EXPECT_EQ(readFile(path(name)), data) << name;
}
