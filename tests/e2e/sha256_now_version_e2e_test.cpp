// /sha256, /now and /version through batkit.exe: exact digests and
// failures, clock readings against the test's own clock, every format token
// from one run, and the version against the program's version resource.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "batkit_version.h"
#include "common/random_bytes.h"
#include "e2e/harness.h"
#include "text/date_time.h"
#include "transform/digest/sha256.h"
#include "win32/handle.h"

using namespace e2e;

namespace {

// Milliseconds since 1970 of the system's UTC clock, or of its local clock.
int64_t clockMs(bool utc) {
    SYSTEMTIME st;
    if (utc) GetSystemTime(&st);
    else GetLocalTime(&st);
    batkit::text::CivilTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    return batkit::text::millisecondsFromCivil(t);
}

// The milliseconds since 1970 of a "yyyy-MM-dd HH:mm:ss" text (-1 when it
// has another shape).
int64_t parseDefault(const std::string& s) {
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return -1;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (s[i] < '0' || s[i] > '9') return -1;
    batkit::text::CivilTime t;
    t.year = std::atoi(s.substr(0, 4).c_str());
    t.month = std::atoi(s.substr(5, 2).c_str());
    t.day = std::atoi(s.substr(8, 2).c_str());
    t.hour = std::atoi(s.substr(11, 2).c_str());
    t.minute = std::atoi(s.substr(14, 2).c_str());
    t.second = std::atoi(s.substr(17, 2).c_str());
    return batkit::text::millisecondsFromCivil(t);
}

}  // namespace

TEST(Sha256File, DigestsAndFailures) {
    const std::string dir = makeTempSubdir("sha256");
    const std::string empty = makeFile(dir, "empty", "");
    const std::string check = makeFile(dir, "check", "123456789");
    // Around the 512 KiB read chunk, and more chunks than the two buffers.
    const std::string exact = testdata::randomBytes(2u << 19, 21);
    const std::string big = testdata::randomBytes((5u << 20) + 7, 22);
    const std::string exactPath = makeFile(dir, "exact", exact);
    const std::string bigPath = makeFile(dir, "big file.bin", big);
    expectOutputs({
        {{"/sha256", empty}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {{"/sha256", check}, "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
        {{"/SHA256", exactPath}, batkit::transform::sha256Hex(exact, batkit::transform::Accel::Portable)},
        {{"/sha256", bigPath}, batkit::transform::sha256Hex(big, batkit::transform::Accel::Portable)},
        {{"/sha256", dir}, ""},
        {{"/sha256", joinPath(dir, "missing")}, ""},
        {"/sha256", ""},
        {"/sha256 \"\"", ""},
    });
    // A file another process holds open without sharing cannot be read.
    const batkit::win32::FileHandle locked(
        CreateFileA(check.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked);
    expectOutputs({{{"/sha256", check}, ""}});
}

TEST(Now, ReadsTheClockInTheDefaultFormat) {
    const std::vector<std::string> tails = {"/now", "/now \"\" 0 utc", "/now \"\" \"\" UTC", "/now \"\" 0 Utc",
                                            "/now \"\" -86400 utc", "/now \"\" $15180 utc", "/now \"\" 3600",
                                            "/now \"\" 0 local"};
    const int64_t local = clockMs(false), utc = clockMs(true);
    const auto r = runMany(tails);
    const int64_t expected[] = {local, utc, utc, utc, utc - 86400000, utc + 86400000, local + 3600000, local};
    for (size_t i = 0; i < tails.size(); ++i) {
        EXPECT_EQ(r[i].exitCode, 0u) << tails[i];
        const int64_t shown = parseDefault(r[i].out);
        ASSERT_NE(shown, -1) << tails[i] << " printed [" << r[i].out << "]";
        // Seconds are cut, not rounded, and the run takes a moment.
        EXPECT_LE(std::llabs(shown - expected[i]), 15000) << tails[i] << " printed " << r[i].out;
    }
}

// All tokens from one reading agree with the unix count it printed, and
// the unix count is the real time.
TEST(Now, EveryTokenFromOneReading) {
    const std::string format = "yyyy|yy|MM|MMM|dd|ddd|dddd|HH|hh|mm|ss|fff|tt|unix|y-M-d h:m:s T";
    const int64_t before = clockMs(true);
    const RunResult r = run({"/now", format, "0", "utc"});
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t next = r.out.find('|', at);
        parts.push_back(r.out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    ASSERT_EQ(parts.size(), 15u) << r.out;
    // Rebuild the expected text from the printed unix count and milliseconds.
    const int64_t ms = std::atoll(parts[13].c_str()) * 1000 + std::atoi(parts[11].c_str());
    EXPECT_EQ(r.out, batkit::text::formatDateTime(format, batkit::text::civilFromMilliseconds(ms), ms / 1000));
    EXPECT_LE(std::llabs(ms - before), 15000) << r.out;
}

TEST(Now, OffsetsBeyondTheCalendarPrintNothing) {
    expectOutputs({
        {"/now yyyy 999999999999 utc", ""},
        {"/now yyyy -99999999999 utc", ""},
        {"/now unix 9223372036854775807", ""},
        {"/now unix -9223372036854775808", ""},
    });
}

// The version resource, /version and the build's version header agree.
TEST(Version, MatchesTheVersionResource) {
    expectOutputs({{"/version", BATKIT_VERSION}, {"/VERSION extra args", BATKIT_VERSION}});
    const std::string exe = batkitPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, BATKIT_VERSION);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\FileVersion", reinterpret_cast<void**>(&text),
                               &length));
    EXPECT_STREQ(text, BATKIT_VERSION);
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, BATKIT_VERSION);
}
