/* Events and semaphores for the LZMA SDK's multithreaded match finder that
   a waiting thread first spins on before it sleeps. Its threads hand blocks
   of work to each other many thousand times a second; a sleeping thread
   takes long to wake (under Wine a wake-up is a round trip through the
   server), and the hand-over stalls the other side. The match finder's
   source is compiled with its synchronisation functions renamed to the
   batkit_ ones here (see cmake/deps/lzma.cmake).

   An object is a count in user memory plus a kernel semaphore that threads
   sleep on only after spinning: count > 0 is the number of free units,
   count < 0 the number of threads asleep or about to sleep. Its handle is
   the object's address with the lowest bit set; real kernel handles (the
   match finder's threads) have that bit clear and go to the SDK's own
   functions. */
#include "Threads.h"

#include <stdint.h>
#include <stdlib.h>

typedef struct {
    volatile LONG count;
    LONG max;
    HANDLE sleep;
} SpinSync;

#define SPIN_TAG ((uintptr_t)1)

static SpinSync* spinSync(HANDLE h) {
    return ((uintptr_t)h & SPIN_TAG) != 0 ? (SpinSync*)((uintptr_t)h & ~SPIN_TAG) : NULL;
}

/* Spinning helps only when the other side runs on another processor at
   the same time. 0 unknown, 1 spin, 2 do not. */
static volatile LONG spinMode;

static int spinning(void) {
    if (spinMode == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        InterlockedExchange(&spinMode, info.dwNumberOfProcessors > 1 ? 1 : 2);
    }
    return spinMode == 1;
}

static WRes create(CSemaphore* p, LONG initial, LONG max) {
    SpinSync* s = (SpinSync*)malloc(sizeof *s);
    if (s == NULL) return ERROR_NOT_ENOUGH_MEMORY;
    s->count = initial;
    s->max = max;
    s->sleep = CreateSemaphoreA(NULL, 0, 0x7fffffff, NULL);
    if (s->sleep == NULL) {
        const DWORD e = GetLastError();
        free(s);
        return e != 0 ? (WRes)e : 1;
    }
    *p = (HANDLE)((uintptr_t)s | SPIN_TAG);
    return 0;
}

WRes batkit_HandlePtr_Close(HANDLE* p) {
    SpinSync* s = spinSync(*p);
    if (s == NULL) return HandlePtr_Close(p);
    CloseHandle(s->sleep);
    free(s);
    *p = NULL;
    return 0;
}

static int tryTake(SpinSync* s) {
    LONG c = s->count;
    while (c > 0) {
        const LONG seen = InterlockedCompareExchange(&s->count, c - 1, c);
        if (seen == c) return 1;
        c = seen;
    }
    return 0;
}

WRes batkit_Handle_WaitObject(HANDLE h) {
    SpinSync* s = spinSync(h);
    if (s == NULL) return Handle_WaitObject(h);
    if (spinning()) {
        /* Up to about 2 ms, the time between two hand-overs when the other
           side is busy; then sleep. */
        LARGE_INTEGER now, end, frequency;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&end);
        end.QuadPart += frequency.QuadPart / 500;
        for (;;) {
            int i;
            for (i = 0; i < 256; ++i) {
                if (s->count > 0 && tryTake(s)) return 0;
                YieldProcessor();
            }
            QueryPerformanceCounter(&now);
            if (now.QuadPart >= end.QuadPart) break;
        }
    }
    if (InterlockedDecrement(&s->count) >= 0) return 0;
    return WaitForSingleObject(s->sleep, INFINITE) == WAIT_OBJECT_0 ? 0 : (WRes)GetLastError() | 1;
}

/* Adds n units unless that goes beyond max (then, like a kernel semaphore,
   changes nothing and fails), waking as many sleepers as it can. */
static WRes release(SpinSync* s, LONG n) {
    LONG c = s->count;
    for (;;) {
        LONG seen;
        if (c + n > s->max) return ERROR_TOO_MANY_POSTS;
        seen = InterlockedCompareExchange(&s->count, c + n, c);
        if (seen == c) break;
        c = seen;
    }
    if (c < 0) ReleaseSemaphore(s->sleep, -c < n ? -c : n, NULL);
    return 0;
}

WRes batkit_Semaphore_OptCreateInit(CSemaphore* p, UInt32 initCount, UInt32 maxCount) {
    const WRes closed = batkit_HandlePtr_Close(p);
    if (closed != 0) return closed;
    return create(p, (LONG)initCount, (LONG)maxCount);
}

WRes batkit_Semaphore_Release1(CSemaphore* p) { return release(spinSync(*p), 1); }

/* Auto-reset events: one unit at most; setting a set event does nothing. */
WRes batkit_AutoResetEvent_CreateNotSignaled(CAutoResetEvent* p) { return create(p, 0, 1); }

WRes batkit_Event_Set(CEvent* p) {
    release(spinSync(*p), 1);  /* fails only when the event is set already */
    return 0;
}

WRes batkit_Event_Reset(CEvent* p) {
    SpinSync* s = spinSync(*p);
    InterlockedCompareExchange(&s->count, 0, 1);
    return 0;
}
