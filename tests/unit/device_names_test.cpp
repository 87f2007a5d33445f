#include <gtest/gtest.h>

#include "io/device_names.h"

using batkit::io::isDevicePath;

TEST(DeviceNames, DevicesAndFiles) {
    for (const char* device :
         {"COM1", "com9", "LPT1", "NUL", "nul.txt", "CON", "con ", "NUL.", "aux.log.txt", "PRN", "CONIN$", "conout$",
          "C:\\data\\COM1", "C:\\data\\nul.bin", "C:nul", "..\\CON", "dir/com3.txt", "\\\\.\\COM1",
          "\\\\.\\pipe\\name", "//./pipe/name", "\\\\?\\GLOBALROOT\\Device\\Null", "\\\\.\\C:", "\\\\.\\PhysicalDrive0",
          "\\\\.\\C:\\x\\NUL", "//?/C:/x/nul"})
        EXPECT_TRUE(isDevicePath(device)) << device;
    for (const char* file :
         {"", "a.txt", "COM", "COM0", "COM10", "LPT", "console", "nullify.txt", "CON1", "C:\\COM1\\x.txt",
          "C:\\data\\file", "\\\\server\\share\\nul.txt.bak\\x", "\\\\?\\C:\\data\\x.txt", "\\\\.\\C:\\x",
          "\\\\?\\UNC\\server\\share\\x", "\\\\?\\Volume{1234}\\x", "C:", ".",
          // Behind \\?\ a device-like last part names an ordinary file.
          "\\\\?\\C:\\x\\NUL", "\\\\?\\C:\\x\\aux.c", "\\\\?\\UNC\\server\\share\\com1.txt"})
        EXPECT_FALSE(isDevicePath(file)) << file;
}
