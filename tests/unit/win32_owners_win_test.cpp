// The Win32 owner types: each gives its resource back exactly once, on
// every way out of a scope, and a moved-from or released owner gives back
// nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <utility>

#include "win32/clipboard.h"
#include "win32/device_context.h"
#include "win32/gdi_object.h"
#include "win32/registry_key.h"
#include "win32/window.h"

using namespace batkit::win32;

namespace {

HBITMAP makeBitmap(HDC dc) { return CreateCompatibleBitmap(dc, 4, 4); }

// A plain top-level window of the test, to disable and destroy.
HWND makeWindow() {
    return CreateWindowExA(0, "STATIC", "owner test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

bool clipboardFreeForAnotherThread() {
    bool opened = false;
    std::thread([&] {
        opened = OpenClipboard(nullptr) != FALSE;
        if (opened) CloseClipboard();
    }).join();
    return opened;
}

}  // namespace

TEST(Win32Owners, SelectedObjectPutsThePreviousObjectBackOnEveryPath) {
    const WindowDC screen(nullptr);
    ASSERT_TRUE(screen);
    const CreatedDC memory(CreateCompatibleDC(screen.get()));
    ASSERT_TRUE(memory);
    const HGDIOBJ original = GetCurrentObject(memory.get(), OBJ_BITMAP);
    const Bitmap bitmap(makeBitmap(screen.get()));
    ASSERT_TRUE(bitmap);

    auto drawAndLeave = [&](bool early) {
        const SelectedObject selected(memory.get(), bitmap.get());
        EXPECT_TRUE(selected);
        EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_BITMAP), bitmap.get());
        if (early) return;
        PatBlt(memory.get(), 0, 0, 4, 4, BLACKNESS);
    };
    for (bool early : {false, true}) {
        drawAndLeave(early);
        EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_BITMAP), original) << "early " << early;
    }

    // An early reset restores at once and the scope's end does nothing more.
    {
        SelectedObject selected(memory.get(), bitmap.get());
        selected.reset();
        EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_BITMAP), original);
        EXPECT_FALSE(selected);
    }
    // Nothing to select into restores nothing.
    EXPECT_FALSE(SelectedObject(nullptr, bitmap.get()));
    EXPECT_FALSE(SelectedObject(memory.get(), nullptr));
    EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_BITMAP), original);
}

TEST(Win32Owners, GdiObjectsAndCreatedDCsAreDeletedOnceAndMovesLeaveTheSourceEmpty) {
    const WindowDC screen(nullptr);
    ASSERT_TRUE(screen);

    Bitmap first(makeBitmap(screen.get()));
    const HBITMAP raw = first.get();
    ASSERT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BITMAP));
    Bitmap second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    first.reset();  // empty: deletes nothing
    EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BITMAP));
    second.reset();
    EXPECT_FALSE(second);
    EXPECT_EQ(GetObjectType(raw), 0u);

    HDC dc = nullptr;
    {
        const CreatedDC memory(CreateCompatibleDC(screen.get()));
        dc = memory.get();
        ASSERT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(GetObjectType(dc), 0u);

    // release() hands the object over: the owner deletes nothing.
    HBITMAP kept = Bitmap(makeBitmap(screen.get())).release();
    EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_BITMAP));
    DeleteObject(kept);
}

TEST(Win32Owners, RegistryKeyPutClosesTheKeyItHeldAndStaysEmptyOnFailure) {
    RegistryKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    const HKEY first = key.get();
    EXPECT_EQ(RegQueryInfoKeyA(first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\batkit-no-such-key", 0, KEY_READ, key.put()),
              ERROR_SUCCESS);
    EXPECT_FALSE(key);
    EXPECT_EQ(RegQueryInfoKeyA(first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
}

TEST(Win32Owners, ClipboardScopeHoldsTheClipboardUntilItsEnd) {
    // Opened for a window: the system tells such opens apart from one
    // another's, which it does not do for opens without a window.
    const Window window(makeWindow());
    {
        const ClipboardScope clipboard(window.get());
        ASSERT_TRUE(clipboard);
        EXPECT_FALSE(clipboardFreeForAnotherThread());
    }
    EXPECT_TRUE(clipboardFreeForAnotherThread());
}

TEST(Win32Owners, WindowsAreDestroyedOrHandedOverAndDisabledWindowsEnabledAgainOnce) {
    HWND raw = makeWindow();
    ASSERT_NE(raw, nullptr);
    {
        const Window window(raw);
        {
            DisabledWindow disabled(raw);
            EXPECT_TRUE(disabled);
            EXPECT_FALSE(IsWindowEnabled(raw));
            DisabledWindow moved(std::move(disabled));
            EXPECT_FALSE(disabled);
            disabled.reset();  // moved from: enables nothing
            EXPECT_FALSE(IsWindowEnabled(raw));
        }
        EXPECT_TRUE(IsWindowEnabled(raw));

        // A window disabled by someone else stays disabled.
        EnableWindow(raw, FALSE);
        {
            const DisabledWindow untouched(raw);
            EXPECT_FALSE(untouched);
        }
        EXPECT_FALSE(IsWindowEnabled(raw));
        EnableWindow(raw, TRUE);
    }
    EXPECT_FALSE(IsWindow(raw));

    HWND kept = Window(makeWindow()).release();
    EXPECT_TRUE(IsWindow(kept));
    DestroyWindow(kept);
}

// A caller that failed reads its own failure after an owner has released
// something, also when the release itself fails or succeeds with its own
// last-error value.
TEST(Win32Owners, ReleasingKeepsTheCallersLastError) {
    {
        // A handle no one opened: CloseHandle fails and would set ERROR_INVALID_HANDLE.
        FileHandle bogus(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FF0)));
        SetLastError(ERROR_FILE_NOT_FOUND);
        bogus.reset();
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    }
    {
        KernelHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event);
        SetLastError(ERROR_ACCESS_DENIED);
        event.reset();
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(event);
    }
    SetLastError(ERROR_SHARING_VIOLATION);
    {
        const WindowDC screen(nullptr);
        const CreatedDC memory(CreateCompatibleDC(screen.get()));
        Bitmap bitmap(makeBitmap(screen.get()));
        SelectedObject selected(memory.get(), bitmap.get());
        SetLastError(ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    {
        DisabledWindow disabled;
        Window window(makeWindow());
        disabled = DisabledWindow(window.get());
        SetLastError(ERROR_DISK_FULL);
    }
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
}
