// What /zip writes into an entry's header, purely on text: the entry name
// bytes for a name found on disk, whether they need the UTF-8 flag, and
// the entry time within the range a DOS date can hold. (/unzip's reading
// of names lives in unzip_names.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transform/zip_format.h"

namespace batkit::transform {

// The bytes /zip stores for an entry name found on disk: the UTF-16 name
// as UTF-8, every "\" between levels as the "/" of the zip format (no
// Windows name holds a "\" of its own). An unpaired surrogate, which a
// Windows name may hold, becomes U+FFFD. ASCII and Latin-1 letters give
// the bytes that archives of earlier versions held for them.
std::string entryNameFromWide(std::u16string_view name);

// Whether an entry name needs the UTF-8 flag (general-purpose bit 11): set
// whenever a name byte is above 0x7F, so other tools read it as UTF-8
// rather than in their OEM code page (kUtf8NameFlag).
bool needsUtf8Flag(std::string_view nameBytes);

// A local time as the zip date fields want it (month 1-12, full year).
struct ZipTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// Clamps a time to the range the DOS date of a zip entry can hold:
// anything before 1980 becomes 1980-01-01 00:00:00, anything after 2107
// becomes 2107-12-31 23:59:58.
ZipTime clampToZipRange(ZipTime t);

// The DOS time and date fields of an entry (seconds halved) for a time
// within the range clampToZipRange gives.
struct DosDateTime {
    uint16_t time = 0, date = 0;
};
DosDateTime toDosDateTime(const ZipTime& t);

}  // namespace batkit::transform
