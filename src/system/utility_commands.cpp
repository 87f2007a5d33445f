// The small utilities: temporary file, associated program, tick count,
// sleep, random number and GUID. Integer arguments are parseInteger narrowed
// to 32 bits.
#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/result_text_win.h"
#include "io/file_io_win.h"
#include "frontend/numbers.h"
#include "system/guid_text.h"
#include "system/random.h"
#include "win32/wide_text.h"

namespace batkit {

// /tempfile directory: GetTempFileNameW with an empty prefix and unique
// number 0, which creates a new empty file with an unused name there.
// Prints its full name in the text code page ("?" for what it lacks) once
// the file is there: the call may report a name it could not create (a
// folder name ending in a blank or a dot, which the plain path form does
// not reach). Nothing when the call fails (for example a directory that
// does not exist or cannot be written) or the file is not there.
void cmdTempFile(Invocation& inv) {
    std::vector<wchar_t> buf(2048, L'\0');
    if (inv.wide1.empty()) return inv.fail(Outcome::Usage, "no directory was given");
    if (GetTempFileNameW(win32::asWide(inv.wide1).c_str(), L"", 0, buf.data()) != 0) {
        const DWORD a = GetFileAttributesW(buf.data());
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) inv.result = resultText(inv, buf.data());
        else inv.failFile("create a file in", inv.arg1, a == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_FILE_EXISTS);
    } else if (const DWORD error = GetLastError();
               error == ERROR_DIRECTORY && GetFileAttributesW(io::widePath(inv.wide1).c_str()) == INVALID_FILE_ATTRIBUTES) {
        inv.failFile("create a file in", inv.arg1, ERROR_PATH_NOT_FOUND);  // no such folder, rather than "not one"
    } else {
        inv.failFile("create a file in", inv.arg1, error);
    }
}

// /findexecutable document: the full name of the program registered to open
// the document (which must exist), from FindExecutableW, in the text code
// page ("?" for what it lacks); nothing unless the call returns a value
// above 32.
void cmdFindExecutable(Invocation& inv) {
    std::vector<wchar_t> buf(10240, L'\0');
    const auto rc = reinterpret_cast<INT_PTR>(FindExecutableW(win32::asWide(inv.wide1).c_str(), nullptr, buf.data()));
    if (rc > 32) inv.result = resultText(inv, buf.data());
    else if (rc == SE_ERR_NOASSOC) inv.fail(Outcome::NotFound, "no program is registered to open " + inQuotes(inv.arg1));
    else inv.failFile("look up", inv.arg1, rc == SE_ERR_FNF || rc == 0 ? DWORD{ERROR_FILE_NOT_FOUND}
                                               : rc == SE_ERR_PNF    ? DWORD{ERROR_PATH_NOT_FOUND}
                                               : rc == SE_ERR_ACCESSDENIED ? DWORD{ERROR_ACCESS_DENIED}
                                                                           : static_cast<DWORD>(rc));
}

// /gettickcount: milliseconds since the system started, read as a signed
// 32-bit number (negative from about 24.8 days of uptime until the counter
// wraps at about 49.7 days).
void cmdGetTickCount(Invocation& inv) {
    inv.result = formatDecimal(static_cast<int32_t>(GetTickCount()));
}

// /sleep milliseconds: waits that long with a 1 ms timer resolution, prints
// nothing. 0 (or no argument) gives up the time slice and returns at once;
// a negative count is treated as 0, since handing it to Sleep would wait for
// weeks or, for -1, for ever.
void cmdSleep(Invocation& inv) {
    const int32_t ms = readNumber32(inv, inv.arg1);
    if (ms < 0) inv.fail(Outcome::Usage, inQuotes(inv.arg1) + " is below 0 (waited for no time)");
    timeBeginPeriod(1);
    Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

// /random max: a pseudo-random integer from 0 to max inclusive, seeded with
// the thread id XOR the tick count. max = -1 gives any 32-bit value, a max
// below -1 a value from 0 to 2^32 + max, both printed as signed numbers.
void cmdRandom(Invocation& inv) {
    system::RanRot gen = system::seedRanRot(GetCurrentThreadId() ^ GetTickCount());
    const uint32_t y = system::nextRanRot(gen);
    inv.result = formatDecimal(system::scaleRandom(y, readNumber32(inv, inv.arg1)));
}

// /makeguid: a new GUID from CoCreateGuid as "{XXXXXXXX-XXXX-XXXX-XXXX-
// XXXXXXXXXXXX}" in upper case, always 38 characters; nothing should the
// call fail.
void cmdMakeGuid(Invocation& inv) {
    GUID g{};
    if (const HRESULT hr = CoCreateGuid(&g); FAILED(hr))
        return inv.failSystem("the system made no GUID", static_cast<uint32_t>(hr));
    inv.result = system::formatGuid(g.Data1, g.Data2, g.Data3, g.Data4);
}

}  // namespace batkit
