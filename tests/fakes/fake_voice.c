/* A stand-in for the speech engine's voice object, registered as an
 * in-process server by the speech tests. It records the calls it gets
 * (volume, rate, the request text in the ANSI code page and the flags) as
 * one line in the file named by BATKIT_FAKE_VOICE_LOG, and speaks nothing. */
#define COBJMACROS
#include <windows.h>
#include <objbase.h>
#include <sapi.h>

#include <stdio.h>

/* The factory's CreateInstance hands out heap objects whose first member is the ISpVoice, so an
   interface pointer and its FakeVoice share one address and the voice methods cast self back;
   iface must stay first. The setters only store their value, and Speak writes out what is stored
   at that moment, so a volume or rate shows up only in lines logged after it was set. */
typedef struct {
    ISpVoice iface;
    LONG refs;
    int volume;
    long rate;
} FakeVoice;

/* The riid is not looked at: every request gets this same pointer and one more reference, which
   the caller must release. */
static HRESULT STDMETHODCALLTYPE voiceQueryInterface(ISpVoice* self, REFIID riid, void** out) {
    *out = self;
    ISpVoice_AddRef(self);
    (void)riid;
    return S_OK;
}

static ULONG STDMETHODCALLTYPE voiceAddRef(ISpVoice* self) { return InterlockedIncrement(&((FakeVoice*)self)->refs); }

static ULONG STDMETHODCALLTYPE voiceRelease(ISpVoice* self) {
    LONG left = InterlockedDecrement(&((FakeVoice*)self)->refs);
    /* The count starts at 1, so one AddRef and two Releases go 2, 1, 0 and free the object; left
       is a local copy, still readable afterwards. */
    if (left == 0) HeapFree(GetProcessHeap(), 0, self);
    return (ULONG)left;
}

static HRESULT STDMETHODCALLTYPE voiceSetVolume(ISpVoice* self, USHORT volume) {
    ((FakeVoice*)self)->volume = volume;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE voiceSetRate(ISpVoice* self, LONG rate) {
    ((FakeVoice*)self)->rate = rate;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE voiceSpeak(ISpVoice* self, LPCWSTR text, DWORD flags, ULONG* stream) {
    FakeVoice* v = (FakeVoice*)self;
    char path[MAX_PATH];
    char ansi[4096] = "";
    FILE* log;
    /* Without the variable the call still succeeds and leaves no record. */
    if (!GetEnvironmentVariableA("BATKIT_FAKE_VOICE_LOG", path, sizeof path)) return S_OK;
    /* Length -1 converts the terminator too; a null text leaves ansi empty, so the line ends in
       "text=". */
    if (text) WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, NULL, NULL);
    /* Appending keeps earlier lines, and binary mode writes the line end as a bare LF. */
    log = fopen(path, "ab");
    if (!log) return E_FAIL;
    fprintf(log, "volume=%d rate=%ld flags=%lu stream=%s text=%s\n", v->volume, v->rate, (unsigned long)flags,
            stream ? "yes" : "no", ansi);
    fclose(log);
    return S_OK;
}

/* Slots not named here are null, so a newly used ISpVoice method needs an entry first. */
static ISpVoiceVtbl voiceVtbl = {
    .QueryInterface = voiceQueryInterface,
    .AddRef = voiceAddRef,
    .Release = voiceRelease,
    .Speak = voiceSpeak,
    .SetRate = voiceSetRate,
    .SetVolume = voiceSetVolume,
};

static HRESULT STDMETHODCALLTYPE factoryQueryInterface(IClassFactory* self, REFIID riid, void** out) {
    (void)riid;
    *out = self;
    return S_OK;
}
/* The factory is static and never freed, so its counts are constants. */
static ULONG STDMETHODCALLTYPE factoryAddRef(IClassFactory* self) { (void)self; return 2; }
static ULONG STDMETHODCALLTYPE factoryRelease(IClassFactory* self) { (void)self; return 1; }

static HRESULT STDMETHODCALLTYPE factoryCreateInstance(IClassFactory* self, IUnknown* outer, REFIID riid, void** out) {
    FakeVoice* v;
    (void)self;
    (void)riid;
    *out = NULL;
    if (outer) return CLASS_E_NOAGGREGATION;
    v = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *v);
    if (!v) return E_OUTOFMEMORY;
    v->iface.lpVtbl = &voiceVtbl;
    v->refs = 1;
    /* A USHORT volume can't be stored as -1, so "volume=-1" in the log means SetVolume was never
       called. */
    v->volume = -1;
    v->rate = -999;
    *out = &v->iface;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE factoryLockServer(IClassFactory* self, BOOL lock) {
    (void)self;
    (void)lock;
    return S_OK;
}

static IClassFactoryVtbl factoryVtbl = {factoryQueryInterface, factoryAddRef, factoryRelease, factoryCreateInstance,
                                        factoryLockServer};
static IClassFactory factory = {&factoryVtbl};

__declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    (void)clsid;
    (void)riid;
    *out = &factory;
    return S_OK;
}

/* S_FALSE keeps the DLL loaded, since the tables and the factory live in it. */
__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow(void) { return S_FALSE; }
