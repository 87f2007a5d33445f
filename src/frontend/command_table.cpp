#include "frontend/command_table.h"

#include "frontend/commands.h"

namespace batkit {

namespace {

// All 98 commands. kDesktop marks the commands that show a window or
// dialog, inject input, use the clipboard, the screen, sound, speech, COM or
// the shell: only those pay for initialising the common controls and COM.
constexpr CommandEntry kCommands[] = {
    {"/addextension", cmdAddExtension, kPlain},
    {"/aesdecode", cmdAesDecode, kPlain},
    {"/aesencode", cmdAesEncode, kPlain},
    {"/ascii", cmdAscii, kPlain},
    {"/base64decode", cmdBase64Decode, kPlain},
    {"/base64encode", cmdBase64Encode, kPlain},
    {"/bin", cmdBin, kPlain},
    {"/browseforfile", cmdBrowseForFile, kDesktop},
    {"/browseforfolder", cmdBrowseForFolder, kDesktop},
    {"/char", cmdChar, kPlain},
    {"/closewindow", cmdCloseWindow, kDesktop},
    {"/crc32", cmdCrc32, kPlain},
    {"/disablewindow", cmdDisableWindow, kDesktop},
    {"/download", cmdDownload, kPlain},
    {"/enablewindow", cmdEnableWindow, kDesktop},
    {"/findexecutable", cmdFindExecutable, kDesktop},
    {"/getcursorposx", cmdGetCursorPosX, kDesktop},
    {"/getcursorposy", cmdGetCursorPosY, kDesktop},
    {"/getclipboardtext", cmdGetClipboardText, kDesktop},
    {"/getdesktopheight", cmdGetDesktopHeight, kDesktop},
    {"/getdesktopwidth", cmdGetDesktopWidth, kDesktop},
    {"/getextension", cmdGetExtension, kPlain},
    {"/getfilename", cmdGetFileName, kPlain},
    {"/getpath", cmdGetPath, kPlain},
    {"/getsystemlanguage", cmdGetSystemLanguage, kPlain},
    {"/getspecialfolder", cmdGetSpecialFolder, kDesktop},
    {"/gettickcount", cmdGetTickCount, kPlain},
    {"/getcomputername", cmdGetComputerName, kPlain},
    {"/getcpuname", cmdGetCpuName, kPlain},
    {"/getuserlanguage", cmdGetUserLanguage, kPlain},
    {"/getusername", cmdGetUserName, kPlain},
    {"/hex", cmdHex, kPlain},
    {"/hideself", cmdHideSelf, kDesktop},
    {"/hidewindow", cmdHideWindow, kDesktop},
    {"/input", cmdInput, kPlain},
    {"/inputbox", cmdInputBox, kDesktop},
    {"/is64bit", cmdIs64Bit, kPlain},
    {"/left", cmdLeft, kPlain},
    {"/lowercase", cmdLowerCase, kPlain},
    {"/lzma", cmdLzma, kPlain},
    {"/makeadmin", cmdMakeAdmin, kPlain},
    {"/makeguid", cmdMakeGuid, kDesktop},
    {"/makeshortcut", cmdMakeShortcut, kDesktop},
    {"/maketoolwindow", cmdMakeToolWindow, kDesktop},
    {"/maskedinput", cmdMaskedInput, kPlain},
    {"/maskedinputbox", cmdMaskedInputBox, kDesktop},
    {"/maximizewindow", cmdMaximizeWindow, kDesktop},
    {"/md5", cmdMd5, kPlain},
    {"/mid", cmdMid, kPlain},
    {"/messagebox", cmdMessageBox, kDesktop},
    {"/messageboxcheck", cmdMessageBoxCheck, kDesktop},
    {"/minimizewindow", cmdMinimizeWindow, kDesktop},
    {"/mouseclick", cmdMouseClick, kDesktop},
    {"/movewindow", cmdMoveWindow, kDesktop},
    {"/now", cmdNow, kPlain},
    {"/osversion", cmdOsVersion, kPlain},
    {"/play", cmdPlay, kDesktop},
    {"/random", cmdRandom, kPlain},
    {"/rc4", cmdRc4, kPlain},
    {"/readpreferencevalue", cmdReadPreferenceValue, kPlain},
    {"/removeextension", cmdRemoveExtension, kPlain},
    {"/renameextension", cmdRenameExtension, kPlain},
    {"/resizewindow", cmdResizeWindow, kDesktop},
    {"/right", cmdRight, kPlain},
    {"/savefiledialog", cmdSaveFileDialog, kDesktop},
    {"/screenshot", cmdScreenshot, kDesktop},
    {"/sendkeys", cmdSendKeys, kDesktop},
    {"/setforegroundwindow", cmdSetForegroundWindow, kDesktop},
    {"/setleft", cmdSetLeft, kPlain},
    {"/setright", cmdSetRight, kPlain},
    {"/setwindowtitle", cmdSetWindowTitle, kDesktop},
    {"/setconsoletransparency", cmdSetConsoleTransparency, kDesktop},
    {"/setwindowtransparency", cmdSetWindowTransparency, kDesktop},
    {"/sha1", cmdSha1, kPlain},
    {"/sha256", cmdSha256, kPlain},
    {"/showself", cmdShowSelf, kDesktop},
    {"/showwindow", cmdShowWindow, kDesktop},
    {"/setclipboardtext", cmdSetClipboardText, kDesktop},
    {"/setcursor", cmdSetCursor, kDesktop},
    {"/speak", cmdSpeak, kDesktop},
    {"/sleep", cmdSleep, kPlain},
    {"/strcount", cmdStrCount, kPlain},
    {"/strlen", cmdStrLen, kPlain},
    {"/strpos", cmdStrPos, kPlain},
    {"/strreplace", cmdStrReplace, kPlain},
    {"/strrev", cmdStrRev, kPlain},
    {"/strsplit", cmdStrSplit, kPlain},
    {"/tempfile", cmdTempFile, kPlain},
    {"/trim", cmdTrim, kPlain},
    {"/trimleft", cmdTrimLeft, kPlain},
    {"/trimright", cmdTrimRight, kPlain},
    {"/uppercase", cmdUpperCase, kPlain},
    {"/version", cmdVersion, kPlain},
    {"/unlzma", cmdUnlzma, kPlain},
    {"/unzip", cmdUnzip, kPlain},
    {"/windowontop", cmdWindowOnTop, kDesktop},
    {"/writepreferencevalue", cmdWritePreferenceValue, kPlain},
    {"/zip", cmdZip, kPlain},
};

}  // namespace

std::span<const CommandEntry> commandTable() { return kCommands; }

const CommandEntry* findCommand(std::string_view name) {
    for (const CommandEntry& entry : kCommands)
        if (name == entry.name) return &entry;
    return nullptr;
}

}  // namespace batkit
