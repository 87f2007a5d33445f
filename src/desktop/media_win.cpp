#include "desktop/media_win.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <sapi.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "desktop/bmp.h"
#include "desktop/wave.h"
#include "io/file_io_win.h"
#include "win32/com_ptr.h"
#include "win32/device_context.h"
#include "win32/gdi_object.h"
#include "win32/handle.h"
#include "win32/registry_key.h"
#include "win32/wide_text.h"
#include "win32/window.h"

namespace batkit::desktop {

namespace {

using win32::ComPtr;

// A hidden 1 x 1 popup that DirectSound's cooperative level is tied to.
win32::Window createSoundWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "MultimediaBase Class";
    RegisterClassExA(&wc);
    return win32::Window(
        CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr));
}

// The whole file; false when it cannot be opened or read, or ends before
// its size.
bool readWholeFile(const std::u16string& path, std::string& out) {
    const win32::FileHandle file = io::openForReading(path);
    return file && io::readWholeFile(file.get(), out, io::ShrunkFile::Fail);
}

}  // namespace

bool saveScreenshot(const std::u16string& path, Failure& failure) {
    if (path.empty()) {
        failure.note(Outcome::Usage, "no file was given");
        return false;
    }
    const auto noScreen = [&failure] {
        failure.noteSystem("cannot read the screen", GetLastError());
        return false;
    };
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    std::array<uint8_t, kBmpHeaderSize> headers;
    if (width <= 0 || height <= 0 || !bmpHeaders(width, height, headers)) return noScreen();

    // The screen and memory DCs are given back once the pixels are copied;
    // the bitmap that holds the pixels lives until they are written.
    win32::Bitmap bitmap;
    void* bits = nullptr;
    const uint32_t imageSize = bmpRowSize(width) * static_cast<uint32_t>(height);
    {
        const win32::WindowDC screen(nullptr);
        if (!screen) return noScreen();
        const win32::CreatedDC memory(CreateCompatibleDC(screen.get()));
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;  // positive: bottom-up rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        if (memory) bitmap.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (bitmap) {
            std::memset(bits, 0, imageSize);
            const win32::SelectedObject selected(memory.get(), bitmap.get());
            BitBlt(memory.get(), 0, 0, width, height, screen.get(), 0, 0, SRCCOPY);
            GdiFlush();
        }
    }
    if (!bitmap) return noScreen();

    // The bitmap goes into a temporary file beside the target that replaces
    // it only when every byte is written: a full disk or a failed write
    // leaves an existing file as it was and no partial file behind. A
    // read-only target is left alone.
    const std::string name = win32::toAnsi(path);
    io::ReplacementFile file(path);
    if (!file.ok() || !file.write(headers.data(), kBmpHeaderSize) ||
        !file.write(static_cast<const uint8_t*>(bits), imageSize)) {
        failure.noteFile("write", name, GetLastError());
        return false;
    }
    if (!file.commit()) {
        failure.noteFile("replace", name, GetLastError());
        return false;
    }
    return true;
}

std::vector<std::string> readVoiceNames() {
    static const char kTokens[] = "SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens";
    std::vector<std::string> names;
    win32::RegistryKey tokens;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTokens, 0, KEY_READ, tokens.put()) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        char sub[255];
        DWORD subSize = sizeof sub;
        if (RegEnumKeyExA(tokens.get(), index, sub, &subSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::string name;
        const std::string attributes = std::string(kTokens) + "\\" + std::string(sub, subSize) + "\\Attributes";
        win32::RegistryKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, attributes.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
            char value[255];
            DWORD valueSize = sizeof value;
            if (RegQueryValueExA(key.get(), "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &valueSize) ==
                    ERROR_SUCCESS &&
                valueSize > 0)
                name.assign(value, strnlen(value, valueSize));  // without the terminating zero
        }
        names.push_back(std::move(name));
    }
    return names;
}

void speakRequest(const std::wstring& request, long rate, Failure& failure) {
    static const CLSID kSpVoice = {0x96749377, 0x3391, 0x11D2, {0x9E, 0xE3, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
    static const IID kISpVoice = {0x6C44DF74, 0x72B9, 0x4992, {0xA1, 0xEC, 0xEF, 0x99, 0x6E, 0x04, 0x22, 0xD4}};
    CoInitialize(nullptr);
    ComPtr<ISpVoice> voice;
    if (const HRESULT hr = CoCreateInstance(kSpVoice, nullptr, CLSCTX_ALL, kISpVoice, voice.putVoid());
        FAILED(hr) || !voice) {
        failure.note(Outcome::NotFound, "no speech engine is installed", FAILED(hr) ? static_cast<uint32_t>(hr) : 0);
        Sleep(1);
        return;
    }
    voice->SetVolume(100);
    voice->SetRate(rate);
    if (const HRESULT hr = voice->Speak(request.c_str(), 0, nullptr); FAILED(hr))
        failure.noteSystem("the voice could not speak", static_cast<uint32_t>(hr));
}

void playWaveFile(const std::u16string& path, Failure& failure) {
    const std::string name = win32::toAnsi(path);
    const auto noDevice = [&failure](HRESULT hr) {
        failure.note(Outcome::Access, "no sound device could play it", FAILED(hr) ? static_cast<uint32_t>(hr) : 0);
    };
    // Declared first so that the sound objects are released before the
    // window they are tied to goes.
    win32::Window window;
    ComPtr<IDirectSound> device;
    ComPtr<IDirectSoundBuffer> primary;
    ComPtr<IDirectSoundBuffer> buffer;

    // The file is read and checked before the device is opened: a file that
    // cannot be played never wakes the sound system.
    std::string file;
    if (!readWholeFile(path, file)) return failure.noteFile("read", name, GetLastError());
    const std::optional<WaveFile> wave = parseWave(file);
    if (!wave) return failure.note(Outcome::BadData, inQuotes(name) + " is no wave file (RIFF with fmt first and a data chunk)");

    window = createSoundWindow();
    if (!window) return noDevice(S_OK);
    // Without dsound.dll (or its function) the call returns 0, which is not
    // a failure code, and leaves no device: the file is not played.
    if (const HRESULT hr = DirectSoundCreate(nullptr, device.put(), nullptr); FAILED(hr) || !device)
        return noDevice(hr);
    if (const HRESULT hr = device->SetCooperativeLevel(window.get(), DSSCL_PRIORITY); FAILED(hr)) return noDevice(hr);
    DSBUFFERDESC primaryDesc{};
    primaryDesc.dwSize = 36;
    primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (const HRESULT hr = device->CreateSoundBuffer(&primaryDesc, primary.put(), nullptr); FAILED(hr))
        return noDevice(hr);

    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = 0x180E2;  // static, frequency, pan, volume, global focus, position 2
    desc.dwBufferBytes = static_cast<DWORD>(wave->dataSize);
    std::vector<uint8_t> format = wave->format;
    desc.lpwfxFormat = reinterpret_cast<WAVEFORMATEX*>(format.data());
    if (const HRESULT hr = device->CreateSoundBuffer(&desc, buffer.put(), nullptr); FAILED(hr) || !buffer)
        return noDevice(hr);
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD size1 = 0, size2 = 0;
    if (const HRESULT hr = buffer->Lock(0, desc.dwBufferBytes, &part1, &size1, &part2, &size2, 0); FAILED(hr))
        return noDevice(hr);
    const char* samples = file.data() + wave->dataOffset;
    size1 = std::min<DWORD>(size1, desc.dwBufferBytes);
    size2 = part2 ? std::min<DWORD>(size2, desc.dwBufferBytes - size1) : 0;
    std::memcpy(part1, samples, size1);
    if (size2) std::memcpy(part2, samples + size1, size2);
    buffer->Unlock(part1, size1, part2, size2);

    buffer->Stop();
    buffer->SetCurrentPosition(0);
    buffer->Play(0, 0, 0);

    DWORD frequency = 0;
    buffer->GetFrequency(&frequency);
    const uint32_t length =
        waveLengthMs(waveFrames(desc.dwBufferBytes, wave->bitsPerSample, wave->channels), frequency);
    PlayWait wait;
    for (;;) {
        DWORD play = 0, write = 0;
        buffer->GetCurrentPosition(&play, &write);
        const uint32_t position = wavePositionMs(waveFrames(play, wave->bitsPerSample, wave->channels), frequency);
        if (wait.finished(position, length)) break;
        Sleep(10);
    }
}

}  // namespace batkit::desktop
