#include "transform/zip/zip_win.h"

#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/failure.h"
#include "io/device_names.h"
#include "io/file_io_win.h"
#include "io/refusals.h"
#include "io/threads_win.h"
#include "text/paths.h"
#include "transform/digest/crc32.h"
#include "transform/zip/entry_inflate.h"
#include "transform/zip/parallel_deflate_win.h"
#include "transform/zip/unzip_layout.h"
#include "transform/zip/unzip_names.h"
#include "transform/zip/zip_format.h"
#include "transform/zip/zip_names.h"
#include "transform/zip/zip_update.h"
#include "transform/zip/zip_time_win.h"
#include "win32/handle.h"
#include "win32/srw_lock.h"
#include "win32/wide_text.h"

namespace batkit::transform {

namespace {

constexpr DWORD kChunk = 102400;
// A source that fails in the middle of its data has its entry half
// written; the archive is then built again without it, at most this often.
constexpr int kRebuildLimit = 8;

// The archive as it is written: in order, gathered into writes of up to
// kGather bytes, except where an entry's local header is written again
// once its CRC-32 and sizes are known (a patch of bytes already written,
// most often still in the gathered buffer). A small file's entry costs
// part of one write.
class ArchiveOut {
public:
    static constexpr size_t kGather = 256 * 1024;

    // The archive's bytes begin (or continue) at start.
    ArchiveOut(HANDLE file, uint64_t start) : file_(file), position_(start), pendingAt_(start) {}

    uint64_t position() const { return position_; }
    bool failed() const { return failed_; }
    DWORD error() const { return error_; }  // why the first write failed

    bool write(const void* data, size_t size) {
        if (failed_) return false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (pending_.size() + size > kGather) {
            if (!flush()) return false;
            if (size >= kGather) {
                if (!place(position_) || !io::writeAll(file_, bytes, size)) return fail();
                position_ += size;
                pendingAt_ = filePointer_ = position_;
                return true;
            }
        }
        if (pending_.capacity() == 0) {
            try {
                pending_.reserve(kGather);
            } catch (const std::exception&) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return fail();
            }
        }
        pending_.insert(pending_.end(), bytes, bytes + size);
        position_ += size;
        return true;
    }
    bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }

    // Writes bytes over ones written before at offset at.
    bool patch(uint64_t at, const std::string& bytes) {
        if (failed_) return false;
        if (at >= pendingAt_ && at + bytes.size() <= position_) {
            std::memcpy(pending_.data() + (at - pendingAt_), bytes.data(), bytes.size());
            return true;
        }
        if (!flush() || !place(at) || !io::writeAll(file_, bytes.data(), bytes.size())) return fail();
        filePointer_ = at + bytes.size();
        return true;
    }

    // The archive ends here: bytes of a copied archive beyond it are cut off.
    bool finish() { return flush() && (place(position_) && SetEndOfFile(file_) ? true : fail()); }

private:
    bool fail() {
        if (!failed_) error_ = GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
        failed_ = true;
        return false;
    }
    bool place(uint64_t at) {
        if (filePointerKnown_ && filePointer_ == at) return true;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return false;
        filePointer_ = at;
        filePointerKnown_ = true;
        return true;
    }
    // The gathered bytes, which always end at position_, go to the file.
    bool flush() {
        if (failed_) return false;
        if (!pending_.empty()) {
            if (!place(pendingAt_) || !io::writeAll(file_, pending_.data(), pending_.size())) return fail();
            filePointer_ = position_;
        }
        pendingAt_ = position_;
        pending_.clear();
        return true;
    }

    HANDLE file_;
    bool failed_ = false;
    DWORD error_ = 0;
    uint64_t position_;           // where the next byte goes
    uint64_t pendingAt_;          // where the gathered bytes go
    uint64_t filePointer_ = 0;    // the handle's own position
    bool filePointerKnown_ = false;
    std::vector<uint8_t> pending_;
};

// Writes entries one after another and at the end the central directory
// of every entry it was given: those written here and the records of
// entries already in the file (kept from the archive that is added to).
// An entry taken over from another archive as it is, its local header and
// data copied without inflating, is written through the ArchiveOut at its
// position() and its record, with that offset, given to keep().
class ZipWriter {
public:
    explicit ZipWriter(ArchiveOut& out) : out_(out) {}

    // The directory record of an entry that lies in the file already.
    void keep(const std::string& record) {
        central_ += record;
        ++count_;
    }
    // The archive's comment, written behind the end record.
    void comment(std::string text) { comment_ = std::move(text); }

    // An entry whose data is at hand: header and data in one go.
    bool add(ZipRecord& r, const void* data, size_t size) {
        r.localOffset = out_.position();
        if (!out_.write(localHeader(r)) || !out_.write(data, size)) return false;
        return record(r);
    }

    // An entry whose data follows through data(); its header is written
    // again by end() with the CRC-32 and sizes.
    bool begin(ZipRecord& r) {
        r.localOffset = out_.position();
        written_ = 0;
        return out_.write(localHeader(r));
    }
    bool data(const void* bytes, size_t size) {
        written_ += size;
        return out_.write(bytes, size);
    }
    uint64_t written() const { return written_; }
    bool end(ZipRecord& r) { return out_.patch(r.localOffset, localHeader(r)) && record(r); }

    // The central directory and the end records.
    bool close() {
        const uint64_t at = out_.position();
        return out_.write(central_) && out_.write(directoryEnd(count_, at, central_.size(), comment_)) &&
               out_.finish();
    }

private:
    bool record(const ZipRecord& r) {
        try {
            central_ += centralRecord(r);
        } catch (const std::exception&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        ++count_;
        return true;
    }

    ArchiveOut& out_;
    std::string central_, comment_;
    uint64_t count_ = 0;
    uint64_t written_ = 0;
};

bool rewind(HANDLE file) {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
}

// A modification time in local time as the DOS date of an entry holds it.
DosDateTime dosTimeOf(const FILETIME& lastWrite, const LocalZone& zone) {
    ZipTime t;
    SYSTEMTIME utc, local;
    if (FileTimeToSystemTime(&lastWrite, &utc) && zone.toLocal(utc, local))
        t = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    return toDosDateTime(clampToZipRange(t));
}

// The record of a new entry: its name (with the UTF-8 flag and the Unicode
// Path field when it has a byte above 0x7F), the modification time in
// local time as the DOS date holds it, and the attributes.
ZipRecord newRecord(const std::string& name, DWORD attributes, const FILETIME& lastWrite, const LocalZone& zone) {
    const DosDateTime dos = dosTimeOf(lastWrite, zone);
    ZipRecord r;
    r.name = name;
    r.dosTime = dos.time;
    r.dosDate = dos.date;
    r.externalAttributes = attributes;
    if (needsUtf8Flag(name)) {
        r.flags |= kUtf8NameFlag;
        // The same name once more in the field that readers which look
        // only at the host system take it from; left out where the name
        // alone nearly fills the header's 16-bit length.
        if (name.size() <= kMaxNameBytes - 32) r.extra = unicodePathField(name, name);
    }
    return r;
}

// One thing to pack: where it is on disk, the name it gets, the name a
// reason shows it by, and what the folder listing said of it (which an
// update compares with the archive's entry).
struct Planned {
    std::wstring path;   // extended (\\?\) for a tree, as given for one file
    std::string name;    // the entry name bytes, UTF-8, "/" between levels
    std::wstring shown;  // relative to the source folder, "\" between levels; the source as given for one file
    DWORD attributes = 0;
    FILETIME lastWrite{};
    uint64_t size = 0;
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

// How one file entry went. Skipped files are left out with the system's
// reason; the archive itself is left out without one.
enum class EntryResult { Written, Skipped, TheArchive, SourceFailed, ArchiveFailed };

// Files above this size are deflated in pieces on worker threads.
constexpr uint64_t kPiecewiseDeflateFrom = 4u << 20;

// A file of this size or more gets zip64 sizes, in its local header too:
// the header is written before the data, so the room for them is taken
// while a deflated stream of this file (at most about 0.01 % larger than
// the file) can still reach 4 GiB.
constexpr uint64_t kZip64SizesFrom = 0xFF000000;

// Fills an entry begun with the file deflated in pieces on several
// threads, then writes its header again with the CRC-32 and sizes.
EntryResult writeInPieces(ZipWriter& zip, ZipRecord& r, HANDLE file, uint64_t size) {
    if (!zip.begin(r)) return EntryResult::ArchiveFailed;
    const PieceDeflateResult d = deflateFileInPieces(
        file, Z_DEFAULT_COMPRESSION, deflateThreadsFor(size),
        [&zip](const uint8_t* data, size_t n) { return zip.data(data, n); });
    if (d.readFailed) return EntryResult::SourceFailed;
    if (!d.ok) return EntryResult::ArchiveFailed;
    // A file that grew to 4 GiB while it was read no longer fits the header
    // written for it.
    if (!r.zip64Sizes && (d.size >= kZip64Marker || zip.written() >= kZip64Marker)) return EntryResult::SourceFailed;
    r.crc = d.crc;
    r.size = d.size;
    r.compressedSize = zip.written();
    return zip.end(r) ? EntryResult::Written : EntryResult::ArchiveFailed;
}

// One deflate stream for the entries small enough to be deflated whole by
// the calling thread, reset between entries. zlib's state for an entry is
// about 256 KiB in four blocks: made and freed per entry, the heap commits
// and decommits them each time and the process takes a page fault for
// every page it touches again, which for a small file costs more than
// deflating it. Raw deflate, window bits -15, memory level 8, default
// strategy; the entry gets zlib's guess whether it is text (from the first
// block) as its internal attribute.
class EntryDeflater {
public:
    EntryDeflater() {
        ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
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
// the deflate stream and the time zone; and for the entries an update
// copies, the checker of their data and the buffer that holds it.
struct EntryTools {
    std::vector<char> buffer = std::vector<char>(kChunk);
    EntryDeflater deflater;
    LocalZone zone;
    EntryChecker checker;
    std::vector<uint8_t> packed;
};

// One file entry, source to archive. The source is opened and its first
// chunk read before the entry is begun, so a file that cannot be read
// (held without sharing, a locked range at its start) is left out rather
// than stored empty, its reason in error; a source that fails later
// reports SourceFailed, its entry being half written. The archive file
// itself is left out.
EntryResult writeFileEntry(ZipWriter& zip, const Planned& entry, const FileId& archive, EntryTools& tools,
                           DWORD& error) {
    const auto skipped = [&error] {
        error = GetLastError();
        return EntryResult::Skipped;
    };
    std::vector<char>& buffer = tools.buffer;
    EntryDeflater& deflater = tools.deflater;
    if (entry.name.size() > kMaxNameBytes) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return skipped();
    }
    const win32::FileHandle file = io::openForReading(entry.path);
    FILE_BASIC_INFO info;
    LARGE_INTEGER size;
    if (!file || !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &info, sizeof info) ||
        !GetFileSizeEx(file.get(), &size))
        return skipped();
    const uint64_t length = static_cast<uint64_t>(size.QuadPart);
    if (isArchive(file.get(), length, archive)) return EntryResult::TheArchive;
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), kChunk, &got, nullptr)) return skipped();
    FILETIME lastWrite;
    lastWrite.dwLowDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart);
    lastWrite.dwHighDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart >> 32);
    ZipRecord r = newRecord(entry.name, info.FileAttributes, lastWrite, tools.zone);
    bool whole = length <= kPiecewiseDeflateFrom && deflater.ready();
    uint64_t total = got;
    if (whole) {
        // Deflated whole before the entry is begun: a read that fails
        // leaves the file out without a half-written entry.
        deflater.start();
        while (true) {
            // A short read that reaches the size the file has is its end;
            // no further read is needed to find it.
            const bool last = got == 0 || (got < kChunk && total == length);
            if (!deflater.put(buffer.data(), got, last)) return EntryResult::ArchiveFailed;
            if (last) break;
            if (!ReadFile(file.get(), buffer.data(), kChunk, &got, nullptr)) return skipped();
            // A small file that grows while it is read goes in pieces.
            if ((total += got) > kPiecewiseDeflateFrom) {
                whole = false;
                break;
            }
        }
    }
    if (whole) {
        r.internalAttributes = deflater.text() ? Z_TEXT : 0;
        r.crc = deflater.crc();
        r.size = total;
        r.compressedSize = deflater.packed().size();
        return zip.add(r, deflater.packed().data(), deflater.packed().size()) ? EntryResult::Written
                                                                               : EntryResult::ArchiveFailed;
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN)) return EntryResult::SourceFailed;
    r.zip64Sizes = length >= kZip64SizesFrom;
    return writeInPieces(zip, r, file.get(), length);
}

// A folder entry: its name ending in "/", no data, the folder's time and
// attributes as the listing gave them (0x10 marks it too), which an update
// compares with the entry. A name too long for the header gives no entry;
// its files have the same fate.
bool writeFolderEntry(ZipWriter& zip, const Planned& entry, const LocalZone& zone) {
    if (entry.name.size() + 1 > kMaxNameBytes) return true;
    ZipRecord r = newRecord(entry.name + "/", entry.attributes | FILE_ATTRIBUTE_DIRECTORY, entry.lastWrite, zone);
    r.method = kMethodStored;
    return zip.add(r, nullptr, 0);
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

// The tree below a folder, listed by several threads at once: a folder is
// listed as a whole by one thread, and every subfolder it holds is taken
// by the next thread free, since under some systems listing a folder costs
// most in waiting for the file system. The lists are then walked depth
// first, each subfolder right after its own name and before the next
// entry of its folder, which is the order one thread listing them in turn
// would give. Folders are kept by index, with their place in the tree, so
// the walk keeps its own stack (a tree may be thousands of levels deep
// below the long-path limit). A folder reached through a link (junction
// or symbolic link) that leads back to one of the folders above it gets
// its entry but is not listed a second time; folder identities are read
// only then, since they cost a few milliseconds each on some systems.
class TreeListing {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr unsigned kMaxThreads = 8;

    // base is an extended path ending in "\".
    explicit TreeListing(const std::wstring& base) : threads_([this] { stop(); }) {
        folders_.push_back(std::make_unique<Folder>(Folder{base, L"", kNone, false}));
        waiting_.push_back(0);
    }

    // Lists every folder of the tree; threads join in once there is more
    // than one folder waiting.
    void run() {
        work(true);
        threads_.stopAndJoin();
    }

    // The folders (without the base itself) and the files of the tree.
    void planned(std::vector<Planned>& folders, std::vector<Planned>& files) const {
        struct Frame {
            size_t folder, next;
        };
        std::vector<Frame> stack{{0, 0}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const Folder& folder = *folders_[frame.folder];
            if (frame.next == folder.items.size()) {
                stack.pop_back();
                continue;
            }
            const Item& item = folder.items[frame.next++];
            const std::wstring path = folder.path + item.name, relative = folder.relative + item.name;
            if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                folders.push_back({path, entryName(relative), relative, item.attributes, item.lastWrite, 0});
                if (item.folder != kNone) stack.push_back({item.folder, 0});
            } else {
                files.push_back({path, entryName(relative), relative, item.attributes, item.lastWrite, item.size});
            }
        }
    }

private:
    struct Item {
        std::wstring name;
        DWORD attributes = 0;
        FILETIME lastWrite{};
        uint64_t size = 0;
        size_t folder = kNone;  // a subfolder's own listing
    };
    struct Folder {
        std::wstring path, relative;  // both end in "\" (relative is empty at the top)
        size_t parent = kNone;
        bool link = false;  // reached through a junction or symbolic link
        std::vector<Item> items;
        FileId id;  // read when a link below may lead back here; under the lock
        bool idRead = false;
    };

    void stop() {
        win32::ExclusiveLock hold(lock_);
        stopping_ = true;
        WakeAllConditionVariable(&wake_);
    }

    // Takes folders to list until none is waiting and none is being listed.
    void work(bool first) {
        AcquireSRWLockExclusive(&lock_);
        for (;;) {
            while (waiting_.empty() && listing_ > 0 && !stopping_) SleepConditionVariableSRW(&wake_, &lock_, INFINITE, 0);
            if (waiting_.empty() || stopping_) break;
            const size_t index = waiting_.back();
            waiting_.pop_back();
            Folder* folder = folders_[index].get();
            ++listing_;
            ReleaseSRWLockExclusive(&lock_);
            list(index, *folder);
            AcquireSRWLockExclusive(&lock_);
            --listing_;
            if (first && !helped_ && waiting_.size() > 1) {
                helped_ = true;
                ReleaseSRWLockExclusive(&lock_);
                SYSTEM_INFO info;
                GetSystemInfo(&info);
                const unsigned helpers = std::min<unsigned>(info.dwNumberOfProcessors, kMaxThreads) - 1;
                for (unsigned i = 0; i < helpers && threads_.start([this] { work(false); }); ++i) {
                }
                AcquireSRWLockExclusive(&lock_);
            }
        }
        WakeAllConditionVariable(&wake_);
        ReleaseSRWLockExclusive(&lock_);
    }

    FileId idOf(Folder& folder) {
        {
            win32::ExclusiveLock hold(lock_);
            if (folder.idRead) return folder.id;
        }
        const FileId id = folderId(folder.path);
        win32::ExclusiveLock hold(lock_);
        folder.id = id;
        folder.idRead = true;
        return id;
    }

    // Whether a folder reached through a link is one of the folders above it.
    bool leadsBack(Folder& folder) {
        const FileId id = idOf(folder);
        for (size_t up = folder.parent; up != kNone;) {
            Folder* above;
            {
                win32::ExclusiveLock hold(lock_);
                above = folders_[up].get();
            }
            if (idOf(*above) == id) return true;
            up = above->parent;
        }
        return false;
    }

    // Lists one folder (everything, hidden and system entries too, in the
    // order the file system gives them); each subfolder waits for a thread.
    void list(size_t index, Folder& folder) {
        if (folder.link && leadsBack(folder)) return;
        WIN32_FIND_DATAW fd;
        const win32::FindHandle find(FindFirstFileExW((folder.path + L"*").c_str(), FindExInfoBasic, &fd,
                                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (!find) return;
        do {
            Item item{fd.cFileName, fd.dwFileAttributes, fd.ftLastWriteTime,
                      uint64_t{fd.nFileSizeHigh} << 32 | fd.nFileSizeLow, kNone};
            if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (item.name == L"." || item.name == L"..") continue;
                item.size = 0;
                auto below = std::make_unique<Folder>(Folder{folder.path + item.name + L"\\",
                                                             folder.relative + item.name + L"\\", index,
                                                             (item.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
                win32::ExclusiveLock hold(lock_);
                item.folder = folders_.size();
                folders_.push_back(std::move(below));
                waiting_.push_back(item.folder);
                WakeConditionVariable(&wake_);
            }
            folder.items.push_back(std::move(item));
        } while (FindNextFileW(find.get(), &fd));
    }

    std::vector<std::unique_ptr<Folder>> folders_;  // under the lock, but each folder's items are its lister's
    std::vector<size_t> waiting_;
    size_t listing_ = 0;
    bool helped_ = false, stopping_ = false;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE wake_ = CONDITION_VARIABLE_INIT;
    io::ThreadGroup threads_;  // last: the threads end before what they use goes
};

// What /zip packs: one file, or a folder's tree (all folder entries first,
// then the files; the folder itself gets none).
// false when nothing may be written at all: the source is the archive
// itself. A source that cannot be packed otherwise notes its failure and
// still gives an empty archive.
bool planSource(const std::u16string& source, const FileId& archive, std::vector<Planned>& folders,
                std::vector<Planned>& files, Failure& failure) {
    const std::string name = win32::toAnsi(source);
    if (source.empty()) return failure.note(Outcome::Usage, "no source was given"), true;
    if (io::isDevicePath(source)) return failure.noteFile("read", name, io::kRefusedDevice), true;
    const std::wstring path = io::widePath(source);
    if (const win32::FileHandle file = io::openForReading(path)) {
        // Without the information, the file is taken as changed.
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(file.get(), &info)) {
            info = {};
        } else if (idOf(info) == archive) {
            failure.note(Outcome::Usage, inQuotes(name) + " is the archive itself; a file cannot be packed into itself");
            return false;
        }
        files.push_back({path, entryNameFromWide(text::fileNamePart(source)), std::wstring(win32::asWide(source)),
                         info.dwFileAttributes, info.ftLastWriteTime, idOf(info).size});
        return true;
    }
    const DWORD error = GetLastError();
    if (!isFolder(path)) return failure.noteFile("open", name, error), true;
    std::wstring base = io::extendedPath(path);
    if (base.empty()) return failure.noteFile("open", name, ERROR_INVALID_NAME), true;
    if (base.back() != L'\\') base += L'\\';
    TreeListing tree(base);
    tree.run();
    tree.planned(folders, files);
    return true;
}

// Copies the first size bytes of the existing archive into the new one.
bool copyStart(HANDLE from, HANDLE to, uint64_t size, std::vector<char>& buffer) {
    if (!rewind(from)) return false;
    while (size > 0) {
        DWORD got = 0, put = 0;
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(size, buffer.size()));
        if (!ReadFile(from, buffer.data(), want, &got, nullptr)) return false;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);  // the archive shrank meanwhile
            return false;
        }
        if (!WriteFile(to, buffer.data(), got, &put, nullptr) || put != got) return false;
        size -= got;
    }
    return true;
}

// The files left out of the archive: how many, the first few by the names
// the user knows them by, and the system's reason for each of those.
struct LeftOut {
    static constexpr size_t kShown = 3;
    size_t count = 0;
    std::vector<std::pair<std::wstring, DWORD>> first;
    bool oneReason = true;  // every file left out so far for the same reason

    void add(const Planned& file, DWORD error) {
        if (count++ > 0 && error != first.front().second) oneReason = false;
        if (first.size() < kShown) first.emplace_back(file.shown, error);
    }
    // "left out 2 files it could not read ("a.txt", "sub\b.txt")", to
    // which the reason line adds the system's reason: that of all of them,
    // or of the first.
    void report(Failure& failure) const {
        if (count == 0) return;
        std::string words = "left out " + std::to_string(count) + (count == 1 ? " file" : " files") +
                            " it could not read (";
        for (size_t i = 0; i < first.size(); ++i)
            words += (i == 0 ? "" : ", ") + inQuotes(win32::toAnsi(first[i].first));
        if (count > first.size()) words += " and " + std::to_string(count - first.size()) + " more";
        words += ")";
        if (!oneReason) words += ", the first";
        failure.note(Outcome::Access, std::move(words), first.front().second);
    }
};

// The bytes of the existing archive that the new one keeps, and the
// directory records of its entries, offsets counted from the start of the
// file: entries of an archive whose offsets count from its own start (one
// appended to a program by copying) get their records written anew.
struct Kept {
    uint64_t bytes = 0;
    std::vector<std::string> records;
    std::string comment;
};

bool keptOf(HANDLE old, uint64_t size, Kept& kept) {
    const ArchiveDirectory dir = readArchiveDirectory(
        size, [old](uint64_t at, uint8_t* out, size_t n) { return io::readAt(old, at, out, n); });
    if (!dir.valid) {
        kept = {size, {}};  // no zip archive: its bytes stay in front of the new one
        return true;
    }
    kept.bytes = dir.start;
    kept.records = dir.records;
    kept.comment = dir.comment;
    if (dir.leading == 0) return true;
    for (std::string& record : kept.records) {
        std::optional<ZipRecord> r = parseCentralRecord(record);
        if (!r) return false;
        r->localOffset += dir.leading;
        record = centralRecord(*r);
        // Extra fields that leave no room for the zip64 offset.
        const std::optional<ZipRecord> again = parseCentralRecord(record);
        if (!again || again->localOffset != r->localOffset) return false;
    }
    return true;
}

// Reads the old archive of an update in order through one buffer: the
// entries it copies lie mostly one behind the other, and most are small.
class OldArchiveReader {
public:
    explicit OldArchiveReader(HANDLE file) : file_(file) {}

    bool read(uint64_t at, uint8_t* out, size_t size) {
        if (have_ && at >= start_ && at - start_ <= length_ && size <= length_ - (at - start_)) {
            std::memcpy(out, buffer_.data() + (at - start_), size);
            return true;
        }
        if (size >= kBuffer) return io::readAt(file_, at, out, size);
        if (buffer_.empty()) buffer_.resize(kBuffer);
        // Up to a whole buffer from at: the reads that follow find their bytes.
        have_ = false;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        DWORD got = 0;
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) ||
            !ReadFile(file_, buffer_.data(), DWORD(kBuffer), &got, nullptr) || got < size) {
            if (GetLastError() == 0 || got < size) SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        start_ = at;
        length_ = got;
        have_ = true;
        std::memcpy(out, buffer_.data(), size);
        return true;
    }

private:
    static constexpr size_t kBuffer = 1u << 20;
    HANDLE file_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    bool have_ = false;
};

// Copies the bytes from..to of the old archive into the new one.
bool copyBytes(OldArchiveReader& in, ArchiveOut& out, uint64_t from, uint64_t to, std::vector<char>& buffer) {
    while (from < to) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, buffer.size()));
        if (!in.read(from, reinterpret_cast<uint8_t*>(buffer.data()), n) || !out.write(buffer.data(), n)) return false;
        from += n;
    }
    return true;
}

// Whether the data of an old entry checks out against its size and CRC-32,
// inflated into nothing: Good, BadData, or ReadFailed with the reason as
// the last error. Only stored and deflated entries that are not encrypted
// can be checked; any other entry counts as Good. A small entry is read
// whole and checked by one checker that serves many entries, a large one
// streams.
EntryOutcome checkEntryData(OldArchiveReader& in, const StoredEntry& e, EntryChecker& checker,
                            std::vector<uint8_t>& packed) {
    const ZipRecord& r = e.record;
    if ((r.flags & 0x0001) != 0 || (r.method != kMethodStored && r.method != kMethodDeflated))
        return EntryOutcome::Good;
    const EntryData data{r.method == kMethodDeflated, r.compressedSize, r.size, r.crc};
    if (r.size <= EntryChecker::kLargest && r.compressedSize <= EntryChecker::kLargest) {
        const size_t n = static_cast<size_t>(r.compressedSize);
        try {
            if (packed.size() < n) packed.resize(n);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return EntryOutcome::ReadFailed;
        }
        if (!in.read(e.dataStart, packed.data(), n)) return EntryOutcome::ReadFailed;
        const EntryOutcome outcome = checker.check(data, packed.data());
        if (outcome == EntryOutcome::ReadFailed) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return outcome;
    }
    uint64_t at = e.dataStart;
    return extractEntryData(
        data,
        [&](uint8_t* into, size_t n) {
            if (!in.read(at, into, n)) return false;
            at += n;
            return true;
        },
        [](const uint8_t*, size_t) { return true; }, false);
}

// The checks of the entries an update copies, on worker threads that read
// the old archive through handles of their own while the calling thread
// copies the entries and packs the new files; the new archive takes the
// old one's place only once every check has passed. Entries go to the
// workers in batches of about kBatch bytes of plain data, one large entry
// alone. Without threads or handles of their own the checks run on the
// calling thread when they are waited for.
class CopiedEntryChecks {
public:
    static constexpr uint64_t kBatch = 1u << 20;
    static constexpr unsigned kMaxThreads = 8;

    CopiedEntryChecks(HANDLE old, const std::vector<StoredEntry>& entries, const std::vector<size_t>& checked)
        : old_(old), entries_(entries), threads_([this] {
              if (!draining_) stop_ = true;
          }) {
        uint64_t plain = 0, total = 0;
        for (const size_t i : checked) {
            if (batches_.empty() || plain >= kBatch) {
                batches_.emplace_back();
                plain = 0;
            }
            batches_.back().push_back(i);
            plain += entries[i].record.size + 1;
            total += entries[i].record.size + 1;
        }
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const uint64_t wanted = std::min<uint64_t>({info.dwNumberOfProcessors, kMaxThreads, batches_.size(),
                                                    total / kBatch + 1});
        if (wanted < 2) return;
        for (uint64_t t = 0; t < wanted; ++t) {
            win32::FileHandle own(
                ReOpenFile(old, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
            if (!own) break;
            HANDLE h = own.get();
            handles_.push_back(std::move(own));
            if (!threads_.start([this, h] { work(h); })) break;
        }
    }

    // Waits for every check: the first damaged entry in directory order
    // (npos when none), or the reason a read failed.
    struct Result {
        size_t damaged = static_cast<size_t>(-1);
        DWORD readError = 0;
    };
    Result finish() {
        draining_ = !cancelled_;
        threads_.stopAndJoin();
        if (!cancelled_) {
            stop_ = false;
            work(old_);
        }
        return {damaged_, readError_};
    }
    // The checks end early: the archive will not be replaced anyway.
    void cancel() { cancelled_ = stop_ = true; }

private:
    void work(HANDLE file) {
        OldArchiveReader in(file);
        EntryChecker checker;
        std::vector<uint8_t> packed;
        for (size_t b; !stop_ && (b = next_.fetch_add(1)) < batches_.size();) {
            for (const size_t i : batches_[b]) {
                const EntryOutcome outcome = checkEntryData(in, entries_[i], checker, packed);
                if (outcome == EntryOutcome::Good) continue;
                const DWORD error = GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_READ_FAULT);
                win32::ExclusiveLock hold(lock_);
                if (outcome == EntryOutcome::BadData && i < damaged_) damaged_ = i;
                if (outcome == EntryOutcome::ReadFailed && readError_ == 0) readError_ = error;
            }
        }
    }

    HANDLE old_;
    const std::vector<StoredEntry>& entries_;
    std::vector<std::vector<size_t>> batches_;
    std::vector<win32::FileHandle> handles_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    bool cancelled_ = false;
    bool draining_ = false;  // finish() waits for the checks to end, rather than ending them
    SRWLOCK lock_ = SRWLOCK_INIT;
    size_t damaged_ = static_cast<size_t>(-1);
    DWORD readError_ = 0;
    io::ThreadGroup threads_;  // last: the threads end before what they use goes
};

// Copies an entry of the old archive as it is (local header, data and data
// descriptor) to the new archive's position, with its directory record
// pointing there. False when the old archive cannot be read, the new one
// cannot be written or the record cannot take the new offset.
bool copyEntry(OldArchiveReader& in, ArchiveOut& out, ZipWriter& zip, const StoredEntry& e, EntryTools& tools) {
    ZipRecord r = e.record;
    r.localOffset = out.position();
    if (!copyBytes(in, out, e.start, e.end, tools.buffer)) return false;
    // Extra fields that leave no room for a zip64 offset the new position needs.
    std::string record = centralRecord(r);
    const std::optional<ZipRecord> again = parseCentralRecord(record);
    if (!again || again->localOffset != r.localOffset) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    zip.keep(record);
    return true;
}

std::u16string oemToUtf16(std::string_view bytes) { return win32::asUtf16(win32::toWide(bytes, CP_OEMCP)); }

// An entry's name as its reader takes it.
std::u16string entryNameOf(const ZipRecord& r) { return entryNameToUtf16(r.name, r.flags, r.extra, oemToUtf16); }

// How a reason names an entry: "the entry "sub\a.txt"".
std::string entryShown(const ZipRecord& r) { return "the entry " + inQuotes(win32::toAnsi(entryNameOf(r))); }

// A name key with its letters in one case, as the file system compares
// names.
std::u16string foldedKey(std::u16string key) {
    if (key.empty()) return key;
    std::wstring upper(key.size(), L'\0');
    const int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const wchar_t*>(key.data()),
                               int(key.size()), upper.data(), int(upper.size()));
    if (n != int(key.size())) return key;
    return std::u16string(win32::asUtf16(upper));
}

// What an update writes: the old archive's entries, checked, and the steps
// of the new archive. Its sources are the folders, then the files.
struct UpdatePlan {
    ArchiveEntries old;
    std::vector<UpdateStep> steps;
};

// Reads the old archive and plans the update. False when it cannot be
// read or is damaged, with the failure noted.
bool planUpdateOf(HANDLE old, uint64_t size, const std::string& archiveName, const std::vector<Planned>& folders,
                  const std::vector<Planned>& files, const LocalZone& zone, UpdatePlan& plan, Failure& failure) {
    DWORD readError = 0;
    plan.old = readArchiveEntries(size, [old, &readError](uint64_t at, uint8_t* out, size_t n) {
        if (io::readAt(old, at, out, n)) return true;
        if (readError == 0) readError = GetLastError();
        return false;
    });
    if (readError != 0 && readError != ERROR_HANDLE_EOF) return failure.noteFile("read", archiveName, readError), false;
    if (!plan.old.damage.empty()) {
        std::string words = inQuotes(archiveName) + " is a damaged zip archive: ";
        if (plan.old.damagedEntry < plan.old.entries.size())
            words += entryShown(plan.old.entries[plan.old.damagedEntry].record) + " ";
        else if (plan.old.damagedEntry != UpdateStep::kNone)
            words += "entry " + std::to_string(plan.old.damagedEntry + 1) + " ";
        failure.note(Outcome::BadData, words + plan.old.damage + "; it was left as it was");
        return false;
    }
    std::vector<std::u16string> oldKeys;
    oldKeys.reserve(plan.old.entries.size());
    for (const StoredEntry& e : plan.old.entries)
        oldKeys.push_back(foldedKey(updateKey(entryNameOf(e.record))));
    std::vector<UpdateSource> sources;
    sources.reserve(folders.size() + files.size());
    for (const std::vector<Planned>* list : {&folders, &files}) {
        const bool folder = list == &folders;
        for (const Planned& p : *list) {
            const DosDateTime dos = dosTimeOf(p.lastWrite, zone);
            sources.push_back({foldedKey(updateKey(utf8ToUtf16(p.name))), folder ? p.name + "/" : p.name, p.size,
                               dos.time, dos.date, p.attributes | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0)});
        }
    }
    plan.steps = planUpdate(plan.old.entries, oldKeys, sources);
    return true;
}

enum class Build { Done, Failed, Again };

// Why files that failed in the middle of their data were left out of the
// next build (indexed like the files).
using FailedWhileRead = std::vector<std::optional<DWORD>>;

// Builds the new archive in a temporary file beside it and replaces the
// archive only when it is complete; on any failure the temporary file goes
// and the archive keeps every byte. Without an update: the bytes of the
// existing archive up to its central directory (all of them for a file
// that is no zip archive), the new entries, and a central directory of the
// old entries and the new ones. With one: the bytes in front of the old
// archive's first entry, then the entries the plan names, each copied or
// packed anew, and their central directory. old is the existing archive
// (none when there is none), archiveId its identity and size; it is closed
// before the new archive takes its place.
Build buildArchive(const std::u16string& archive, win32::FileHandle& old, const FileId& archiveId, bool update,
                   const std::vector<Planned>& folders, const std::vector<Planned>& files,
                   FailedWhileRead& failedWhileRead, EntryTools& tools, LeftOut& leftOut, Failure& failure) {
    const std::string name = win32::toAnsi(archive);
    io::ReplacementFile out(archive, true);
    auto failed = [&](const char* verb) {
        failure.noteFile(verb, name, GetLastError());
        return Build::Failed;
    };
    if (!out.ok()) return failed("write");
    Kept kept;
    UpdatePlan plan;
    bool updating = false;
    if (old) {
        if (update) {
            if (!planUpdateOf(old.get(), archiveId.size, name, folders, files, tools.zone, plan, failure))
                return Build::Failed;
            updating = plan.old.archive;
        }
        if (updating) {
            kept.bytes = plan.old.prefix;
            kept.comment = plan.old.comment;
        } else if (!keptOf(old.get(), archiveId.size, kept)) {
            failure.note(Outcome::BadData, inQuotes(name) + " is a damaged zip archive");
            return Build::Failed;
        }
        if (!copyStart(old.get(), out.handle(), kept.bytes, tools.buffer)) return failed("copy");
    }
    ArchiveOut archiveOut(out.handle(), kept.bytes);
    ZipWriter zip(archiveOut);
    for (const std::string& record : kept.records) zip.keep(record);
    zip.comment(kept.comment);
    if (!updating) {
        // Every folder, then every file, behind what the archive holds.
        plan.steps.clear();
        for (size_t s = 0; s < folders.size() + files.size(); ++s)
            plan.steps.push_back({UpdateStep::Kind::Write, UpdateStep::kNone, s});
    }
    OldArchiveReader oldIn(old.get());
    Build result = Build::Done;
    // The entries the plan copies are checked beside the copying; one that
    // is copied only because its file cannot be read now is checked here.
    std::vector<size_t> checked;
    for (const UpdateStep& step : plan.steps)
        if (step.kind == UpdateStep::Kind::Copy) checked.push_back(step.old);
    std::optional<CopiedEntryChecks> checks;
    if (!checked.empty()) checks.emplace(old.get(), plan.old.entries, checked);
    size_t damaged = UpdateStep::kNone;
    DWORD copyError = 0;  // why the old archive could not be read for a copy
    const auto copy = [&](size_t entry, bool check) {
        const StoredEntry& e = plan.old.entries[entry];
        if (check) {
            const EntryOutcome outcome = checkEntryData(oldIn, e, tools.checker, tools.packed);
            if (outcome == EntryOutcome::BadData) damaged = entry;
            if (outcome == EntryOutcome::ReadFailed) copyError = GetLastError();
            if (outcome != EntryOutcome::Good) return false;
        }
        if (copyEntry(oldIn, archiveOut, zip, e, tools)) return true;
        if (!archiveOut.failed()) copyError = GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_READ_FAULT);
        return false;
    };
    leftOut = {};
    for (const UpdateStep& step : plan.steps) {
        if (step.kind == UpdateStep::Kind::Copy) {
            if (!copy(step.old, false)) result = Build::Failed;
        } else if (step.source < folders.size()) {
            if (!writeFolderEntry(zip, folders[step.source], tools.zone)) result = Build::Failed;
        } else {
            // A file that cannot be read now keeps the entry it replaces.
            const size_t i = step.source - folders.size();
            const bool replaces = step.old != UpdateStep::kNone;
            DWORD error = 0;
            const EntryResult written =
                failedWhileRead[i] ? EntryResult::Skipped : writeFileEntry(zip, files[i], archiveId, tools, error);
            if (failedWhileRead[i]) error = *failedWhileRead[i];
            switch (written) {
                case EntryResult::Written: break;
                case EntryResult::TheArchive:
                    if (replaces && !copy(step.old, true)) result = Build::Failed;
                    break;
                case EntryResult::Skipped:
                    leftOut.add(files[i], error);
                    if (replaces && !copy(step.old, true)) result = Build::Failed;
                    break;
                case EntryResult::SourceFailed:
                    failedWhileRead[i] = GetLastError();
                    result = Build::Again;
                    break;
                case EntryResult::ArchiveFailed: result = Build::Failed; break;
            }
        }
        if (result != Build::Done) break;
    }
    if (checks) {
        if (result != Build::Done) checks->cancel();
        const CopiedEntryChecks::Result checked = checks->finish();
        if (result == Build::Done && checked.damaged != UpdateStep::kNone) damaged = checked.damaged;
        if (result == Build::Done && checked.readError != 0) {
            failure.noteFile("read", name, checked.readError);
            return Build::Failed;
        }
    }
    if (result == Build::Again) return result;
    if (damaged != UpdateStep::kNone) {
        failure.note(Outcome::BadData, inQuotes(name) + " is a damaged zip archive: " +
                                           entryShown(plan.old.entries[damaged].record) +
                                           " has data that does not check out; it was left as it was");
        return Build::Failed;
    }
    if (copyError != 0) {
        failure.noteFile("read", name, copyError);
        return Build::Failed;
    }
    if (result == Build::Failed || !zip.close()) {
        failure.noteFile("write", name,
                         archiveOut.error() != 0 ? archiveOut.error() : static_cast<DWORD>(ERROR_WRITE_FAULT));
        return Build::Failed;
    }
    // Every handle on the old archive goes before the new one takes its place.
    checks.reset();
    old.reset();
    return out.commit() ? Build::Done : failed("replace");
}

}  // namespace

void zipInto(const std::u16string& source, const std::u16string& archive, bool update, Failure& failure) {
    const std::string name = win32::toAnsi(archive);
    if (archive.empty()) return failure.note(Outcome::Usage, "no archive was given");
    if (io::isDevicePath(archive)) return failure.noteFile("write", name, io::kRefusedDevice);
    // An existing archive must be readable (it is copied into the new one,
    // and stays open until the new one takes its place); an empty file is
    // left alone.
    WIN32_FILE_ATTRIBUTE_DATA d;
    const bool existing = GetFileAttributesExW(io::widePath(archive).c_str(), GetFileExInfoStandard, &d);
    FileId archiveId;
    win32::FileHandle old;
    if (existing) {
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return failure.noteFile("write", name, io::kRefusedFolder);
        old = io::openForReading(archive);
        if (!old) return failure.noteFile("open", name, GetLastError());
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(old.get(), &info)) return failure.noteFile("read", name, GetLastError());
        archiveId = idOf(info);
        if (archiveId.size == 0) return failure.noteFile("add to", name, io::kRefusedEmpty);
    }
    // The tree is listed before the temporary file exists, so it is never
    // among the sources. A source that is missing still gives the empty
    // archive, and its failure is the first; a file packed onto itself
    // leaves it as it is. An update of an existing archive from a source
    // that cannot be read leaves the archive as it is.
    std::vector<Planned> folders, files;
    if (!planSource(source, archiveId, folders, files, failure)) return;
    if (update && existing && failure) return;
    FailedWhileRead failedWhileRead(files.size());
    EntryTools tools;
    LeftOut leftOut;
    Build built = Build::Again;
    for (int attempt = 0; attempt <= kRebuildLimit && built == Build::Again; ++attempt)
        built = buildArchive(archive, old, archiveId, update, folders, files, failedWhileRead, tools, leftOut, failure);
    if (built == Build::Again)
        return failure.note(Outcome::Access,
                            "files kept failing while they were read; " + inQuotes(name) + " was left as it was");
    if (built == Build::Done) leftOut.report(failure);
}

}  // namespace batkit::transform
