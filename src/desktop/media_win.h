// The Win32 side of the clipboard, screenshot, speech and sound commands.
#pragma once

#include "frontend/failure.h"

#include <string>
#include <vector>

namespace batkit::desktop {

// Captures the primary screen and writes it as a 24-bit BMP file; a file
// whose write fails is deleted. False when nothing was written.
bool saveScreenshot(const std::u16string& path, Failure& failure);

// The names of the installed voice tokens in registry order (empty text
// for a token whose name cannot be read).
std::vector<std::string> readVoiceNames();

// Speaks the request synchronously with volume 100 and the given rate.
// Without the speech object it pauses 1 ms and returns.
void speakRequest(const std::wstring& request, long rate, Failure& failure);

// Plays a wave file once through DirectSound and waits for its end; any
// failure ends at once without sound.
void playWaveFile(const std::u16string& path, Failure& failure);

}  // namespace batkit::desktop
