#include "transform/zip_win.h"

#include <windows.h>

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frontend/failure.h"
#include "io/device_names.h"
#include "io/file_io_win.h"
#include "io/refusals.h"
#include "text/paths.h"
#include "transform/crc32.h"
#include "transform/parallel_deflate_win.h"
#include "transform/zip_names.h"
#include "transform/zip_time_win.h"
#include "win32/handle.h"
#include "win32/wide_text.h"

namespace batkit::transform {

namespace {

constexpr DWORD kChunk = 102400;
// A source that fails in the middle of its data has its entry half
// written; the archive is then built again without it, at most this often.
constexpr int kRebuildLimit = 8;

// The 22-byte end record of an archive without entries.
constexpr unsigned char kEmptyEndRecord[22] = {0x50, 0x4B, 0x05, 0x06};

// minizip's file functions over an open Win32 handle, so that the archive
// is read and written through the handle of the temporary file (which
// minizip could not open by name: the name may be long or outside the
// code page, and the file is held open without sharing). minizip writes a
// local header field by field, a few bytes at a time, asks for the position
// before and after every entry and goes back to each local header to fill
// in its CRC-32 and sizes: the stream keeps the position itself and gathers
// the writes, which reach the file when the buffer fills, before a read and
// at the close, so a small file's entry costs part of one write instead of
// fifteen writes and eight seeks.
class HandleStream {
public:
    static constexpr size_t kGather = 256 * 1024;

    // truncateOnClose: the writer's end is the archive's end.
    HandleStream(HANDLE file, bool truncateOnClose) : file_(file), truncateOnClose_(truncateOnClose) {}

    bool failed() const { return failed_; }
    DWORD error() const { return error_; }  // why the first write or truncation failed

    uLong read(void* buf, uLong size) {
        DWORD got = 0;
        if (!located() || !flush() || !place(position_) || !ReadFile(file_, buf, size, &got, nullptr)) return 0;
        position_ += got;
        filePointer_ = position_;
        return got;
    }

    uLong write(const void* buf, uLong size) {
        if (failed_ || !located()) return 0;
        const char* bytes = static_cast<const char*>(buf);
        // Into the gathered bytes, also over ones written before.
        if (!pending_.empty() && position_ >= pendingAt_ && position_ <= pendingAt_ + pending_.size() &&
            position_ - pendingAt_ + size <= kGather) {
            const size_t at = static_cast<size_t>(position_ - pendingAt_);
            const size_t over = std::min<size_t>(size, pending_.size() - at);
            std::memcpy(pending_.data() + at, bytes, over);
            pending_.insert(pending_.end(), bytes + over, bytes + size);
            position_ += size;
            return size;
        }
        if (!flush()) return 0;
        if (size >= kGather) {
            if (!place(position_) || !io::writeAll(file_, bytes, size)) {
                fail();
                return 0;
            }
            position_ += size;
            filePointer_ = position_;
            return size;
        }
        if (pending_.capacity() == 0) {
            try {
                pending_.reserve(kGather);
            } catch (const std::exception&) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                fail();
                return 0;
            }
        }
        pendingAt_ = position_;
        pending_.assign(bytes, bytes + size);
        position_ += size;
        return size;
    }

    ZPOS64_T tell() { return located() ? position_ : static_cast<ZPOS64_T>(-1); }

    long seek(ZPOS64_T offset, int origin) {
        if (!located()) return -1;
        if (origin == ZLIB_FILEFUNC_SEEK_END) {
            // Only the file knows where it ends.
            LARGE_INTEGER to, at;
            to.QuadPart = static_cast<LONGLONG>(offset);
            if (!flush() || !SetFilePointerEx(file_, to, &at, FILE_END)) return -1;
            position_ = filePointer_ = static_cast<uint64_t>(at.QuadPart);
            return 0;
        }
        position_ = (origin == ZLIB_FILEFUNC_SEEK_CUR ? position_ : 0) + offset;
        return 0;
    }

    void close() {
        // Bytes of a copied archive beyond the new end record are cut off.
        if (located() && flush() && truncateOnClose_ && (!place(position_) || !SetEndOfFile(file_))) fail();
    }

private:
    void fail() {
        if (!failed_) error_ = GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
        failed_ = true;
    }
    // The stream starts where the handle's file pointer stands.
    bool located() {
        if (located_) return true;
        LARGE_INTEGER zero{}, at{};
        if (!SetFilePointerEx(file_, zero, &at, FILE_CURRENT)) return false;
        position_ = filePointer_ = static_cast<uint64_t>(at.QuadPart);
        located_ = true;
        return true;
    }
    bool place(uint64_t at) {
        if (filePointer_ == at) return true;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return false;
        filePointer_ = at;
        return true;
    }
    bool flush() {
        if (pending_.empty()) return !failed_;
        if (!failed_ && (!place(pendingAt_) || !io::writeAll(file_, pending_.data(), pending_.size()))) fail();
        if (!failed_) filePointer_ = pendingAt_ + pending_.size();
        pending_.clear();
        return !failed_;
    }

    HANDLE file_;
    bool truncateOnClose_;
    bool failed_ = false;
    DWORD error_ = 0;
    bool located_ = false;
    uint64_t position_ = 0;     // where minizip reads and writes next
    uint64_t filePointer_ = 0;  // the handle's own position
    uint64_t pendingAt_ = 0;    // where the gathered bytes go
    std::vector<char> pending_;
};

voidpf ZCALLBACK streamOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK streamRead(voidpf, voidpf stream, void* buf, uLong size) {
    return static_cast<HandleStream*>(stream)->read(buf, size);
}
uLong ZCALLBACK streamWrite(voidpf, voidpf stream, const void* buf, uLong size) {
    return static_cast<HandleStream*>(stream)->write(buf, size);
}
ZPOS64_T ZCALLBACK streamTell(voidpf, voidpf stream) { return static_cast<HandleStream*>(stream)->tell(); }
long ZCALLBACK streamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    return static_cast<HandleStream*>(stream)->seek(offset, origin);
}
int ZCALLBACK streamClose(voidpf, voidpf stream) {
    static_cast<HandleStream*>(stream)->close();
    return 0;
}
int ZCALLBACK streamError(voidpf, voidpf stream) { return static_cast<HandleStream*>(stream)->failed() ? 1 : 0; }

zlib_filefunc64_def streamFunctions(HandleStream& stream) {
    return {streamOpen, streamRead, streamWrite, streamTell, streamSeek, streamClose, streamError, &stream};
}

bool rewind(HANDLE file) {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
}

// The central-directory walk of isZipArchive on an open file.
bool isZipStream(HANDLE file) {
    if (!rewind(file)) return false;
    HandleStream stream(file, false);
    zlib_filefunc64_def functions = streamFunctions(stream);
    unzFile uf = unzOpen2_64("", &functions);
    if (!uf) return false;
    int r = unzGoToFirstFile(uf);
    bool ok = r == UNZ_OK || r == UNZ_END_OF_LIST_OF_FILE;
    while (ok && r == UNZ_OK) {
        r = unzGoToNextFile(uf);
        ok = r == UNZ_OK || r == UNZ_END_OF_LIST_OF_FILE;
    }
    unzClose(uf);
    return ok;
}

// The modification time in local time and the attributes as minizip
// stores them; minizip derives the DOS date from tmz_date.
zip_fileinfo entryInfo(DWORD attributes, const FILETIME& lastWrite, const LocalZone& zone) {
    ZipTime t;
    SYSTEMTIME utc, local;
    if (FileTimeToSystemTime(&lastWrite, &utc) && zone.toLocal(utc, local))
        t = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    t = clampToZipRange(t);
    zip_fileinfo zi{};
    zi.tmz_date.tm_sec = t.second;
    zi.tmz_date.tm_min = t.minute;
    zi.tmz_date.tm_hour = t.hour;
    zi.tmz_date.tm_mday = t.day;
    zi.tmz_date.tm_mon = t.month - 1;
    zi.tmz_date.tm_year = t.year;
    zi.dosDate = 0;
    zi.internal_fa = 0;
    zi.external_fa = attributes;
    return zi;
}

// "Version made by" of an entry with a UTF-8 name: NTFS (11) as the
// creating system, format version 2.0. Info-ZIP's unzip reads names from
// the FAT host (0) of plain entries in the OEM code page even when the
// UTF-8 flag is set; Windows attributes are read the same way for both.
constexpr uLong kMadeByNtfs = (11 << 8) | 20;

// Deflate as zipOpenNewFileInZip2 sets it up; a name with bytes above
// 0x7F gets the UTF-8 flag and the NTFS host.
// With raw, minizip takes the deflated bytes as they come and the entry is
// closed with zipCloseFileInZipRaw.
int openEntry(zipFile zf, const std::string& name, const zip_fileinfo& zi, bool raw = false) {
    const bool utf8 = needsUtf8Flag(name);
    return zipOpenNewFileInZip4_64(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                   0, utf8 ? kMadeByNtfs : 0, utf8 ? kUtf8NameFlag : 0, 0);
}

// One thing to pack: where it is on disk and the name it gets.
struct Planned {
    std::wstring path;  // extended (\\?\) for a tree, as given for one file
    std::string name;   // the entry name bytes, UTF-8
};

std::string entryName(const std::wstring& name) {
    return entryNameFromWide(std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
}

// The identity of an open file, to tell the archive among its own sources.
struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    uint64_t size = 0;
    bool valid = false;
    bool operator==(const FileId& o) const {
        return valid && o.valid && volume == o.volume && high == o.high && low == o.low;
    }
};

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
            uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow, true};
}

// Whether the open source is the archive itself. The full identity takes
// the volume's serial number, which costs a few milliseconds a file under
// some systems, so it is read only for a source of the archive's size.
bool isArchive(HANDLE file, uint64_t size, const FileId& archive) {
    if (!archive.valid || size != archive.size) return false;
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(file, &info) && idOf(info) == archive;
}

enum class EntryResult { Written, Skipped, SourceFailed, ArchiveFailed };

// One file entry, source to archive. The source is opened and its first
// chunk read before the entry is begun, so a file that cannot be read
// (held without sharing, a locked range at its start) is left out rather
// than stored empty; a source that fails later reports SourceFailed, its
// entry being half written. The archive file itself is left out.
// Files above this size are deflated in pieces on worker threads.
constexpr uint64_t kPiecewiseDeflateFrom = 4u << 20;

// Fills an entry opened raw with the file deflated in pieces on several
// threads, then closes it with the CRC-32 and size of the bytes read.
EntryResult writeInPieces(zipFile zf, HANDLE file, uint64_t size) {
    const PieceDeflateResult r =
        deflateFileInPieces(file, Z_DEFAULT_COMPRESSION, deflateThreadsFor(size), [zf](const uint8_t* d, size_t n) {
            return zipWriteInFileInZip(zf, d, static_cast<unsigned>(n)) == ZIP_OK;
        });
    // A file that grows to 2 GiB while it is read no longer fits.
    if (r.readFailed || (r.ok && r.size > io::kMaxFileSize)) return EntryResult::SourceFailed;
    if (!r.ok) return EntryResult::ArchiveFailed;
    return zipCloseFileInZipRaw(zf, static_cast<uLong>(r.size), r.crc) == ZIP_OK ? EntryResult::Written
                                                                                 : EntryResult::ArchiveFailed;
}

// One deflate stream for the entries small enough to be deflated whole by
// the calling thread, reset between entries. zlib's state for an entry is
// about 256 KiB in four blocks: made and freed per entry, the heap commits
// and decommits them each time and the process takes a page fault for
// every page it touches again, which for a small file costs more than
// deflating it. The settings are minizip's own, and the entry gets the
// text mark minizip would give it (zlib's guess from the first block), so
// the archive's bytes are the same as when minizip deflates.
class EntryDeflater {
public:
    EntryDeflater() {
        ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~EntryDeflater() {
        if (ready_) deflateEnd(&stream_);
    }
    EntryDeflater(const EntryDeflater&) = delete;
    EntryDeflater& operator=(const EntryDeflater&) = delete;

    bool ready() const { return ready_; }
    void start() {
        deflateReset(&stream_);
        crc_ = 0;
        packed_.clear();
    }
    // Deflates the next bytes of the entry (finish: the last ones) onto
    // packed(); false when memory runs out.
    bool put(const char* data, size_t size, bool finish) {
        crc_ = crc32Update(crc_, reinterpret_cast<const uint8_t*>(data), size);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = static_cast<uInt>(size);
        for (;;) {
            const size_t at = packed_.size();
            const size_t room = deflateBound(&stream_, stream_.avail_in) + 64;
            try {
                packed_.resize(at + room);
            } catch (const std::exception&) {
                return false;
            }
            stream_.next_out = packed_.data() + at;
            stream_.avail_out = static_cast<uInt>(room);
            const int r = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
            packed_.resize(at + (room - stream_.avail_out));
            if (r == Z_STREAM_ERROR) return false;
            if (finish ? r == Z_STREAM_END : stream_.avail_out != 0) return true;
        }
    }
    const std::vector<Bytef>& packed() const { return packed_; }
    uint32_t crc() const { return crc_; }
    bool text() const { return stream_.data_type == Z_TEXT; }

private:
    z_stream stream_{};
    bool ready_ = false;
    uint32_t crc_ = 0;
    std::vector<Bytef> packed_;
};

// What every entry of a run is written with, made once: the read buffer,
// the deflate stream and the time zone.
struct EntryTools {
    std::vector<char> buffer = std::vector<char>(kChunk);
    EntryDeflater deflater;
    LocalZone zone;
};

EntryResult writeFileEntry(zipFile zf, const Planned& entry, const FileId& archive, EntryTools& tools) {
    std::vector<char>& buffer = tools.buffer;
    EntryDeflater& deflater = tools.deflater;
    const win32::FileHandle file = io::openForReading(entry.path);
    FILE_BASIC_INFO info;
    LARGE_INTEGER size;
    if (!file || !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &info, sizeof info) ||
        !GetFileSizeEx(file.get(), &size))
        return EntryResult::Skipped;
    if (static_cast<uint64_t>(size.QuadPart) > io::kMaxFileSize ||
        isArchive(file.get(), static_cast<uint64_t>(size.QuadPart), archive))
        return EntryResult::Skipped;
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), kChunk, &got, nullptr)) return EntryResult::Skipped;
    FILETIME lastWrite;
    lastWrite.dwLowDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart);
    lastWrite.dwHighDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart >> 32);
    zip_fileinfo zi = entryInfo(info.FileAttributes, lastWrite, tools.zone);
    const bool inPieces = static_cast<uint64_t>(size.QuadPart) > kPiecewiseDeflateFrom;
    if (!inPieces && deflater.ready()) {
        // Deflated whole before the entry is begun: a read that fails
        // leaves the file out without a half-written entry.
        deflater.start();
        uint64_t total = got;
        while (true) {
            // A short read that reaches the size the file has is its end;
            // no further read is needed to find it.
            const bool last = got == 0 || (got < kChunk && total == static_cast<uint64_t>(size.QuadPart));
            if (!deflater.put(buffer.data(), got, last)) return EntryResult::ArchiveFailed;
            if (last) break;
            if (!ReadFile(file.get(), buffer.data(), kChunk, &got, nullptr) || (total += got) > kPiecewiseDeflateFrom)
                return EntryResult::Skipped;
        }
        zi.internal_fa = deflater.text() ? Z_TEXT : 0;
        const int opened = openEntry(zf, entry.name, zi, true);
        if (opened == ZIP_PARAMERROR) return EntryResult::Skipped;  // a name too long for the format
        const std::vector<Bytef>& packed = deflater.packed();
        if (opened != ZIP_OK ||
            zipWriteInFileInZip(zf, packed.data(), static_cast<unsigned>(packed.size())) != ZIP_OK ||
            zipCloseFileInZipRaw(zf, static_cast<uLong>(total), deflater.crc()) != ZIP_OK)
            return EntryResult::ArchiveFailed;
        return EntryResult::Written;
    }
    const int opened = openEntry(zf, entry.name, zi, inPieces);
    if (opened == ZIP_PARAMERROR) return EntryResult::Skipped;  // a name too long for the format
    if (opened != ZIP_OK) return EntryResult::ArchiveFailed;
    if (inPieces) {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN)) return EntryResult::SourceFailed;
        return writeInPieces(zf, file.get(), static_cast<uint64_t>(size.QuadPart));
    }
    uint64_t total = got;
    while (true) {
        if (zipWriteInFileInZip(zf, buffer.data(), got) != ZIP_OK) return EntryResult::ArchiveFailed;
        if (got == 0) break;
        // A file that grows to 2 GiB while it is read no longer fits.
        if (!ReadFile(file.get(), buffer.data(), kChunk, &got, nullptr) || (total += got) > io::kMaxFileSize)
            return EntryResult::SourceFailed;
    }
    return zipCloseFileInZip(zf) == ZIP_OK ? EntryResult::Written : EntryResult::ArchiveFailed;
}

// A folder entry: no data, the folder's time and attributes (0x10 marks it).
bool writeFolderEntry(zipFile zf, const Planned& entry, const LocalZone& zone) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(entry.path.c_str(), GetFileExInfoStandard, &d)) d.dwFileAttributes = 0;
    const zip_fileinfo zi = entryInfo(d.dwFileAttributes | FILE_ATTRIBUTE_DIRECTORY, d.ftLastWriteTime, zone);
    const int opened = openEntry(zf, entry.name, zi);
    if (opened == ZIP_PARAMERROR) return true;
    return opened == ZIP_OK && zipCloseFileInZip(zf) == ZIP_OK;
}

bool isFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The identity of a folder.
FileId folderId(const std::wstring& path) {
    const win32::FileHandle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h || !GetFileInformationByHandle(h.get(), &info)) return {};
    return idOf(info);
}

// Depth first: each subfolder is listed right after its own name, before
// the next entry of its folder. base is an extended path ending in "\".
// The walk keeps its own stack (a tree may be thousands of levels deep
// below the long-path limit). A folder reached through a link (junction
// or symbolic link) that leads back to one of the folders being walked
// gets its entry but is not walked a second time; folder identities are
// read only then, since they cost a few milliseconds each on some systems.
void scanFolder(const std::wstring& base, std::vector<Planned>& folders, std::vector<Planned>& files) {
    struct Level {
        win32::FindHandle find;
        std::wstring path, relative;  // both end in "\" (relative is empty at the top)
        FileId id;
        bool idRead = false;
    };
    std::vector<Level> stack;
    WIN32_FIND_DATAW fd;
    auto enter = [&](const std::wstring& path, const std::wstring& relative, bool link) {
        Level level{win32::FindHandle(), path, relative, {}, false};
        if (link) {
            level.id = folderId(path);
            level.idRead = true;
            for (Level& outer : stack) {
                if (!outer.idRead) {
                    outer.id = folderId(outer.path);
                    outer.idRead = true;
                }
                if (outer.id == level.id) return;
            }
        }
        level.find.reset(FindFirstFileW((path + L"*").c_str(), &fd));
        if (level.find) stack.push_back(std::move(level));
    };
    enter(base, L"", false);
    bool fresh = !stack.empty();  // fd holds the first entry of the top level
    while (!stack.empty()) {
        if (!fresh && !FindNextFileW(stack.back().find.get(), &fd)) {
            stack.pop_back();
            continue;
        }
        fresh = false;
        const std::wstring name = fd.cFileName;
        const std::wstring path = stack.back().path + name, relative = stack.back().relative + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name == L"." || name == L"..") continue;
            folders.push_back({path, entryName(relative)});
            const size_t depth = stack.size();
            enter(path + L"\\", relative + L"\\", (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
            fresh = stack.size() > depth;
        } else {
            files.push_back({path, entryName(relative)});
        }
    }
}

// What /zip packs: one file, or a folder's tree (all folder entries first,
// then the files; the folder itself gets none).
void planSource(const std::u16string& source, std::vector<Planned>& folders, std::vector<Planned>& files,
                Failure& failure) {
    const std::string name = win32::toAnsi(source);
    if (source.empty()) return failure.note(Outcome::Usage, "no source was given");
    if (io::isDevicePath(source)) return failure.noteFile("read", name, io::kRefusedDevice);
    const std::wstring path = io::widePath(source);
    if (io::openForReading(path)) {
        files.push_back({path, entryNameFromWide(text::fileNamePart(source))});
        return;
    }
    const DWORD error = GetLastError();
    if (!isFolder(path)) return failure.noteFile("open", name, error);
    std::wstring base = io::extendedPath(path);
    if (base.empty()) return failure.noteFile("open", name, ERROR_INVALID_NAME);
    if (base.back() != L'\\') base += L'\\';
    scanFolder(base, folders, files);
}

// Copies the whole existing archive into the new one.
bool copyFile(HANDLE from, HANDLE to, std::vector<char>& buffer) {
    if (!rewind(from)) return false;
    while (true) {
        DWORD got = 0, put = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) return true;
        if (!WriteFile(to, buffer.data(), got, &put, nullptr) || put != got) return false;
    }
}

// Makes a file that is no zip archive end in an empty end record, so that
// minizip sees an empty archive behind the file's own bytes.
bool appendEmptyEndRecord(HANDLE file) {
    LARGE_INTEGER zero{};
    DWORD written = 0;
    return SetFilePointerEx(file, zero, nullptr, FILE_END) &&
           WriteFile(file, kEmptyEndRecord, sizeof kEmptyEndRecord, &written, nullptr) &&
           written == sizeof kEmptyEndRecord;
}

enum class Build { Done, Failed, Again };

// Builds the new archive in a temporary file beside it: a copy of the
// existing archive's bytes (if any) with the new entries added, which
// replaces the archive only when it is complete. On any failure the
// temporary file goes and the archive keeps every byte.
// The files left out of the archive: how many, and the first one's name.
struct LeftOut {
    size_t count = 0;
    std::wstring first;
    void add(const Planned& file) {
        if (count++ == 0) first = file.path;
    }
};

Build buildArchive(const std::u16string& archive, bool existing, const std::vector<Planned>& folders,
                   const std::vector<Planned>& files, std::vector<bool>& excluded, EntryTools& tools,
                   LeftOut& leftOut, Failure& failure) {
    const std::string name = win32::toAnsi(archive);
    FileId archiveId;
    io::ReplacementFile out(archive, true);
    auto failed = [&](const char* verb) {
        failure.noteFile(verb, name, GetLastError());
        return Build::Failed;
    };
    if (!out.ok()) return failed("write");
    if (existing) {
        const win32::FileHandle old = io::openForReading(archive);
        BY_HANDLE_FILE_INFORMATION info;
        if (!old || !GetFileInformationByHandle(old.get(), &info)) return failed("read");
        archiveId = idOf(info);
        if (!copyFile(old.get(), out.handle(), tools.buffer)) return failed("copy");
        if (!isZipStream(out.handle()) && !appendEmptyEndRecord(out.handle())) return failed("write");
    }
    HandleStream stream(out.handle(), true);
    zlib_filefunc64_def functions = streamFunctions(stream);
    zipFile zf = zipOpen2_64("", existing ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zf) {
        failure.note(Outcome::BadData, inQuotes(name) + " is a damaged zip archive");
        return Build::Failed;
    }
    Build result = Build::Done;
    for (const Planned& folder : folders)
        if (!writeFolderEntry(zf, folder, tools.zone)) {
            result = Build::Failed;
            break;
        }
    leftOut = {};
    for (size_t i = 0; i < files.size() && result == Build::Done; ++i) {
        if (excluded[i]) {
            leftOut.add(files[i]);
            continue;
        }
        switch (writeFileEntry(zf, files[i], archiveId, tools)) {
            case EntryResult::Written: break;
            case EntryResult::Skipped: leftOut.add(files[i]); break;
            case EntryResult::SourceFailed:
                excluded[i] = true;
                result = Build::Again;
                break;
            case EntryResult::ArchiveFailed: result = Build::Failed; break;
        }
    }
    const bool closed = zipClose(zf, nullptr) == ZIP_OK;
    if (result == Build::Again) return result;
    if (result == Build::Failed || !closed || stream.failed()) {
        failure.noteFile("write", name, stream.error() != 0 ? stream.error() : static_cast<DWORD>(ERROR_WRITE_FAULT));
        return Build::Failed;
    }
    return out.commit() ? Build::Done : failed("replace");
}

}  // namespace

bool isZipArchive(const std::string& path) {
    const win32::FileHandle file = io::openForReading(path);
    return file && isZipStream(file.get());
}

void zipInto(const std::u16string& source, const std::u16string& archive, Failure& failure) {
    const std::string name = win32::toAnsi(archive);
    if (archive.empty()) return failure.note(Outcome::Usage, "no archive was given");
    if (io::isDevicePath(archive)) return failure.noteFile("write", name, io::kRefusedDevice);
    // An existing archive must be readable (it is copied into the new one);
    // an empty file is left alone.
    WIN32_FILE_ATTRIBUTE_DATA d;
    const bool existing = GetFileAttributesExW(io::widePath(archive).c_str(), GetFileExInfoStandard, &d);
    if (existing) {
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return failure.noteFile("write", name, io::kRefusedFolder);
        const win32::FileHandle old = io::openForReading(archive);
        if (!old) return failure.noteFile("open", name, GetLastError());
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(old.get(), &size)) return failure.noteFile("read", name, GetLastError());
        if (size.QuadPart == 0) return failure.noteFile("add to", name, io::kRefusedEmpty);
    }
    // The tree is listed before the temporary file exists, so it is never
    // among the sources. A source that is missing still gives the empty
    // archive, and its failure is the first.
    std::vector<Planned> folders, files;
    planSource(source, folders, files, failure);
    std::vector<bool> excluded(files.size(), false);
    EntryTools tools;
    LeftOut leftOut;
    Build built = Build::Again;
    for (int attempt = 0; attempt <= kRebuildLimit && built == Build::Again; ++attempt)
        built = buildArchive(archive, existing, folders, files, excluded, tools, leftOut, failure);
    if (built == Build::Again)
        return failure.note(Outcome::Access,
                            "files kept failing while they were read; " + inQuotes(name) + " was left as it was");
    if (built == Build::Done && leftOut.count > 0) {
        std::string words = "left out " + std::to_string(leftOut.count) + (leftOut.count == 1 ? " file" : " files") +
                            " it could not read, the first " + inQuotes(win32::toAnsi(leftOut.first));
        failure.note(Outcome::Access, std::move(words));
    }
}

}  // namespace batkit::transform
