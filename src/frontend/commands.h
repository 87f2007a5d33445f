// Every command handler. Each one reads its arguments from the Invocation,
// does its work and sets result when the command yields a value.
#pragma once

#include "frontend/invocation.h"

namespace batkit {

// text/string_commands.cpp
void cmdLeft(Invocation& inv);
void cmdRight(Invocation& inv);
void cmdMid(Invocation& inv);
void cmdStrLen(Invocation& inv);
void cmdStrPos(Invocation& inv);
void cmdStrReplace(Invocation& inv);
void cmdStrSplit(Invocation& inv);
void cmdStrCount(Invocation& inv);
void cmdStrRev(Invocation& inv);
void cmdTrim(Invocation& inv);
void cmdTrimLeft(Invocation& inv);
void cmdTrimRight(Invocation& inv);
void cmdLowerCase(Invocation& inv);
void cmdUpperCase(Invocation& inv);
void cmdSetLeft(Invocation& inv);
void cmdSetRight(Invocation& inv);
void cmdChar(Invocation& inv);
void cmdAscii(Invocation& inv);
void cmdHex(Invocation& inv);
void cmdBin(Invocation& inv);

// text/path_commands.cpp
void cmdAddExtension(Invocation& inv);
void cmdRemoveExtension(Invocation& inv);
void cmdRenameExtension(Invocation& inv);
void cmdGetExtension(Invocation& inv);
void cmdGetFileName(Invocation& inv);
void cmdGetPath(Invocation& inv);

// text/now_commands.cpp
void cmdNow(Invocation& inv);

// transform/fingerprint_commands.cpp
void cmdMd5(Invocation& inv);
void cmdSha1(Invocation& inv);
void cmdSha256(Invocation& inv);
void cmdCrc32(Invocation& inv);

// transform/base64_commands.cpp
void cmdBase64Encode(Invocation& inv);
void cmdBase64Decode(Invocation& inv);

// transform/cipher_commands.cpp
void cmdAesEncode(Invocation& inv);
void cmdAesDecode(Invocation& inv);
void cmdRc4(Invocation& inv);

// transform/lzma_commands.cpp
void cmdLzma(Invocation& inv);
void cmdUnlzma(Invocation& inv);

// transform/zip_commands.cpp
void cmdZip(Invocation& inv);

// transform/unzip_commands.cpp
void cmdUnzip(Invocation& inv);

// desktop/window_commands.cpp
void cmdCloseWindow(Invocation& inv);
void cmdDisableWindow(Invocation& inv);
void cmdEnableWindow(Invocation& inv);
void cmdHideWindow(Invocation& inv);
void cmdShowWindow(Invocation& inv);
void cmdMinimizeWindow(Invocation& inv);
void cmdMaximizeWindow(Invocation& inv);
void cmdMoveWindow(Invocation& inv);
void cmdResizeWindow(Invocation& inv);
void cmdSetForegroundWindow(Invocation& inv);
void cmdSetWindowTitle(Invocation& inv);
void cmdWindowOnTop(Invocation& inv);
void cmdMakeToolWindow(Invocation& inv);
void cmdSetWindowTransparency(Invocation& inv);
void cmdSetConsoleTransparency(Invocation& inv);
void cmdHideSelf(Invocation& inv);
void cmdShowSelf(Invocation& inv);

// desktop/input_commands.cpp
void cmdSendKeys(Invocation& inv);
void cmdMouseClick(Invocation& inv);
void cmdSetCursor(Invocation& inv);
void cmdGetCursorPosX(Invocation& inv);
void cmdGetCursorPosY(Invocation& inv);

// desktop/dialog_commands.cpp
void cmdMessageBox(Invocation& inv);
void cmdMessageBoxCheck(Invocation& inv);
void cmdInputBox(Invocation& inv);
void cmdMaskedInputBox(Invocation& inv);

// desktop/file_dialog_commands.cpp
void cmdBrowseForFile(Invocation& inv);
void cmdSaveFileDialog(Invocation& inv);
void cmdBrowseForFolder(Invocation& inv);

// desktop/console_commands.cpp
void cmdInput(Invocation& inv);
void cmdMaskedInput(Invocation& inv);

// desktop/media_commands.cpp
void cmdGetClipboardText(Invocation& inv);
void cmdSetClipboardText(Invocation& inv);
void cmdScreenshot(Invocation& inv);
void cmdSpeak(Invocation& inv);
void cmdPlay(Invocation& inv);

// system/query_commands.cpp
void cmdGetComputerName(Invocation& inv);
void cmdGetUserName(Invocation& inv);
void cmdGetCpuName(Invocation& inv);
void cmdOsVersion(Invocation& inv);
void cmdIs64Bit(Invocation& inv);
void cmdGetDesktopWidth(Invocation& inv);
void cmdGetDesktopHeight(Invocation& inv);

// system/version_commands.cpp
void cmdVersion(Invocation& inv);

// system/language_commands.cpp
void cmdGetSystemLanguage(Invocation& inv);
void cmdGetUserLanguage(Invocation& inv);

// system/folder_commands.cpp
void cmdGetSpecialFolder(Invocation& inv);

// system/download_commands.cpp
void cmdDownload(Invocation& inv);

// system/preference_commands.cpp
void cmdReadPreferenceValue(Invocation& inv);
void cmdWritePreferenceValue(Invocation& inv);

// system/shell_commands.cpp
void cmdMakeShortcut(Invocation& inv);
void cmdMakeAdmin(Invocation& inv);

// system/utility_commands.cpp
void cmdTempFile(Invocation& inv);
void cmdFindExecutable(Invocation& inv);
void cmdGetTickCount(Invocation& inv);
void cmdSleep(Invocation& inv);
void cmdRandom(Invocation& inv);
void cmdMakeGuid(Invocation& inv);

}  // namespace batkit
