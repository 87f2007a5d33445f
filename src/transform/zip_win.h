// The zip writer and extractor on the Win32 file API (the extractor reads
// the central directory through minizip).
#pragma once

#include <string>

#include "frontend/failure.h"

namespace batkit::transform {

// Packs a file or a folder tree into archive: created when missing, added
// to when it is a zip archive, appended behind the bytes of any other file.
// With update, an entry of the archive that a file or folder of the source
// replaces is packed anew in its place, or copied as it is when the file
// is unchanged, and only the rest of the source is added behind the
// entries; of entries of one name the last stays. A missing source still
// gives an empty archive (an update leaves an existing one as it is);
// failure has the first thing that went wrong, also when only some files
// were left out.
void zipInto(const std::u16string& source, const std::u16string& archive, bool update, Failure& failure);

// Extracts every entry of archive below folder, restoring times and
// attributes. Entries whose names would leave the folder are skipped.
// failure has the first thing that went wrong, also when only some
// entries were skipped.
void unzipInto(const std::u16string& archive, const std::u16string& folder, Failure& failure);

}  // namespace batkit::transform
