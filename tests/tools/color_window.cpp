// A topmost borderless window filled with one colour, for the screenshot
// tests: color_window X Y WIDTH HEIGHT RRGGBB TITLE [EVENT]. It stays open
// until the named event EVENT is set, it is closed, or a minute has passed.
#include <windows.h>

#include <cstdlib>

#include "win32/gdi_object.h"

namespace {

COLORREF g_colour;

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        const batkit::win32::GdiObject<HBRUSH> brush(CreateSolidBrush(g_colour));
        FillRect(dc, &r, brush.get());
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) return 2;
    const unsigned long rgb = std::strtoul(argv[5], nullptr, 16);
    g_colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    WNDCLASSA wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BatkitColourWindow";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, argv[6], WS_POPUP | WS_VISIBLE,
                                std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 1;
    UpdateWindow(hwnd);
    HANDLE done = argc > 7 ? CreateEventA(nullptr, TRUE, FALSE, argv[7]) : nullptr;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        const DWORD woke = MsgWaitForMultipleObjects(done ? 1 : 0, &done, FALSE, 100, QS_ALLINPUT);
        if (done && woke == WAIT_OBJECT_0) break;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return 0;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}
