#include <windows.h>

#include <unzip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/failure.h"
#include "io/file_io_win.h"
#include "io/threads_win.h"
#include "transform/zip/entry_inflate.h"
#include "transform/zip/unzip_layout.h"
#include "transform/zip/unzip_names.h"
#include "transform/zip/zip_time_win.h"
#include "transform/zip/zip_win.h"
#include "win32/handle.h"
#include "win32/srw_lock.h"
#include "win32/wide_text.h"

namespace batkit::transform {

namespace {


std::u16string oemToUtf16(std::string_view bytes) { return win32::asUtf16(win32::toWide(bytes, CP_OEMCP)); }

// Where a handle's file really is, after every link on the way.
std::wstring finalPath(HANDLE h) {
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED);
    return n > 0 && n < buf.size() ? std::wstring(buf.data(), n) : std::wstring();
}

// True when path lies below folder (a root such as "\\?\C:\" ends with
// its separator).
bool startsWithFolder(const std::wstring& path, const std::wstring& folder) {
    const bool root = !folder.empty() && folder.back() == L'\\';
    return path.size() > folder.size() && (root || path[folder.size()] == L'\\') &&
           CompareStringOrdinal(path.data(), int(folder.size()), folder.data(), int(folder.size()), TRUE) ==
               CSTR_EQUAL;
}

struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileIdentity& o) const { return volume == o.volume && high == o.high && low == o.low; }
};

bool identityOf(HANDLE h, FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

win32::FileHandle openForQuery(const std::wstring& path) {
    return win32::FileHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The archive's handle is read by minizip on the main thread and by the
// threads that extract entries without a handle of their own: each
// positioned read (a seek and its reads) holds the lock, so no read moves
// the file pointer under another.
class ArchiveReads {
public:
    explicit ArchiveReads(HANDLE file) : file_(file) { InitializeCriticalSection(&lock_); }
    ~ArchiveReads() { DeleteCriticalSection(&lock_); }
    ArchiveReads(const ArchiveReads&) = delete;
    ArchiveReads& operator=(const ArchiveReads&) = delete;

    HANDLE file() const { return file_; }
    bool read(uint64_t offset, uint8_t* out, size_t size) {
        EnterCriticalSection(&lock_);
        const bool ok = io::readAt(file_, offset, out, size);
        LeaveCriticalSection(&lock_);
        return ok;
    }

private:
    HANDLE file_;
    CRITICAL_SECTION lock_;
};

// A handle of its own for a thread that extracts entries, opened again from
// the checked one (the same file, whatever its name now leads to), so that
// its reads go side by side with the others' and wait for no lock; empty
// when the system gives none (the thread then shares the main handle).
win32::FileHandle reopenArchive(HANDLE archive) {
    return win32::FileHandle(
        ReOpenFile(archive, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
}

// minizip reads the archive through the handle that was checked, and reads
// headers a byte at a time: small reads are served from two buffers, one
// that follows the directory records and one that follows the local
// headers, which lie far apart.
struct ArchiveStream {
    static constexpr size_t kBuffer = 32768;
    struct Slot {
        uint64_t start = 0;
        size_t length = 0;
        unsigned lastUse = 0;
        std::vector<uint8_t> bytes = std::vector<uint8_t>(kBuffer);
    };
    ArchiveReads& reads;
    uint64_t size = 0, position = 0;
    Slot slots[2];
    unsigned uses = 0;

    unsigned long read(uint8_t* out, unsigned long n) {
        if (position >= size) return 0;
        n = static_cast<unsigned long>(std::min<uint64_t>(n, size - position));
        const uint64_t start = position;
        while (n > 0) {
            Slot* hit = nullptr;
            for (Slot& s : slots)
                if (position >= s.start && position < s.start + s.length) hit = &s;
            if (hit) {
                const size_t from = size_t(position - hit->start);
                const size_t take = std::min<size_t>(n, hit->length - from);
                std::memcpy(out, hit->bytes.data() + from, take);
                out += take, n -= static_cast<unsigned long>(take), position += take;
                hit->lastUse = ++uses;
            } else if (n >= 4096) {  // minizip's data reads: no copy through a buffer
                if (!reads.read(position, out, n)) break;
                position += n, n = 0;
            } else {
                Slot& s = slots[0].lastUse <= slots[1].lastUse ? slots[0] : slots[1];
                const size_t length = size_t(std::min<uint64_t>(kBuffer, size - position));
                s.length = 0;
                if (!reads.read(position, s.bytes.data(), length)) break;
                s.start = position, s.length = length;
            }
        }
        return static_cast<unsigned long>(position - start);
    }
};

voidpf ZCALLBACK streamOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK streamRead(voidpf, voidpf stream, void* buf, uLong size) {
    return static_cast<ArchiveStream*>(stream)->read(static_cast<uint8_t*>(buf), size);
}
uLong ZCALLBACK streamWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK streamTell(voidpf, voidpf stream) { return static_cast<ArchiveStream*>(stream)->position; }
long ZCALLBACK streamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<ArchiveStream*>(stream);
    const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_END ? s->size
                          : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->position
                                                             : 0;
    s->position = base + offset;
    return 0;
}
int ZCALLBACK streamClose(voidpf, voidpf) { return 0; }
int ZCALLBACK streamError(voidpf, voidpf) { return 0; }

// The entry's DOS time, taken as local time, as the file's modification
// time, and its stored attributes, both through the open handle (creation
// and access times stay as they are). An attribute value of 0 means a
// normal file, as for SetFileAttributes.
void restoreTimeAndAttributes(HANDLE file, const tm_unz& t, uint32_t attributes, const LocalZone& zone) {
    FILE_BASIC_INFO info{};
    SYSTEMTIME local{};
    local.wYear = WORD(t.tm_year);
    local.wMonth = WORD(t.tm_mon + 1);
    local.wDay = WORD(t.tm_mday);
    local.wHour = WORD(t.tm_hour);
    local.wMinute = WORD(t.tm_min);
    local.wSecond = WORD(t.tm_sec);
    SYSTEMTIME utc;
    FILETIME ft;
    if (zone.toUtc(local, utc) && SystemTimeToFileTime(&utc, &ft)) {
        info.LastWriteTime.LowPart = ft.dwLowDateTime;
        info.LastWriteTime.HighPart = LONG(ft.dwHighDateTime);
    }
    const DWORD wanted = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    // Attribute bits the file system may refuse (archives from other
    // systems keep their own mode bits there) go in a second call, so that
    // they cannot cost the time; the usual ones go in one call.
    constexpr DWORD kPlain = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if ((wanted & ~kPlain) == 0) {
        info.FileAttributes = wanted;
        SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
        return;
    }
    SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
    FILE_BASIC_INFO attrs{};
    attrs.FileAttributes = wanted;
    SetFileInformationByHandle(file, FileBasicInfo, &attrs, sizeof attrs);
}

// Gives the open file the name path (in the same folder), replacing an
// existing file of that name only when asked to.
bool renameOpenFile(HANDLE file, const std::wstring& path, bool replace) {
    std::vector<uint8_t> buf(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = replace;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(path.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, path.data(), path.size() * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(buf.size()));
}

// Deletes the open file when its handle closes.
void discardOpenFile(HANDLE file) {
    FILE_BASIC_INFO plain{};
    plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &plain, sizeof plain);
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
}

// Frees the space an open temporary file takes, at once.
void emptyOpenFile(HANDLE file) {
    LARGE_INTEGER zero{};
    if (SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) SetEndOfFile(file);
}

// One file entry's data on its way into its temporary file.
struct EntryJob {
    HANDLE file;  // the temporary file; the finisher closes it
    uint64_t dataStart;
    EntryData data;
    enum class State { Waiting, Running, Done };
    State state = State::Waiting;  // guarded by the workers' lock
    bool good = false;
    bool noSpace = false;  // a write failed because the disk is full
    EntryOutcome outcome = EntryOutcome::Good;
    DWORD error = 0;       // the system's reason for a failed read or write
};

// The entries that were not extracted: how many, and why the first was not.
// Entries fail on the main thread and on the finishing thread.
class SkippedEntries {
public:
    void add(Outcome outcome, const std::wstring& name, const char* why, DWORD error = 0) {
        const win32::ExclusiveLock hold(lock_);
        if (count_++ == 0) first_.note(outcome, inQuotes(win32::toAnsi(name)) + " " + why, error);
    }
    // Into the run's failure, after everything else was extracted.
    void report(Failure& failure) const {
        if (count_ == 0) return;
        const std::string words = "skipped " + std::to_string(count_) + (count_ == 1 ? " entry" : " entries") +
                                  ", the first " + first_.what;
        failure.note(first_.outcome, words, first_.systemError);
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    size_t count_ = 0;
    Failure first_;
};

// Entries whose compressed data and size together are smaller go no
// worker's way.
constexpr uint64_t kWorkerFrom = 1u << 20;

// Up to kWholeBudget bytes of whole-entry buffers at once over all workers;
// an entry that would exceed it streams (1 MiB pieces in and out), so that
// the whole run stays within 256 MiB.
constexpr uint64_t kWholeBudget = 192u << 20;

// Inflates entries into their temporary files on worker threads, in the
// order they were added, while the main thread goes on with the names,
// folders and temporaries of the next ones. waitFor runs an entry on the
// caller's thread when no worker took it, so with no worker (a one-entry
// archive, one processor, no thread to be had) everything runs in turn.
class EntryWorkers {
public:
    // The threads start with the first entries handed over (each costs the
    // Wine server a few requests), up to threads.
    EntryWorkers(ArchiveReads& reads, unsigned threads)
        : reads_(reads), maxThreads_(threads), threads_([this] { close(); }) {
        InitializeCriticalSection(&lock_);
        InitializeConditionVariable(&work_);
        InitializeConditionVariable(&done_);
    }
    ~EntryWorkers() {
        threads_.stopAndJoin();
        DeleteCriticalSection(&lock_);
    }
    EntryWorkers(const EntryWorkers&) = delete;
    EntryWorkers& operator=(const EntryWorkers&) = delete;

    void add(const std::shared_ptr<EntryJob>& job) {
        if (threads_.size() < maxThreads_ && !noThread_) noThread_ = !threads_.start([this] { run(); });
        if (threads_.size() == 0) return;  // run by waitFor
        EnterCriticalSection(&lock_);
        queue_.push_back(job);
        WakeConditionVariable(&work_);
        LeaveCriticalSection(&lock_);
    }

    // The entry is done when this returns. own, when given, is the
    // caller's archive handle, opened the first time it extracts an entry.
    void waitFor(EntryJob& job, win32::FileHandle* own = nullptr) {
        EnterCriticalSection(&lock_);
        while (job.state == EntryJob::State::Running) SleepConditionVariableCS(&done_, &lock_, INFINITE);
        const bool mine = job.state == EntryJob::State::Waiting;
        if (mine) job.state = EntryJob::State::Running;
        LeaveCriticalSection(&lock_);
        if (!mine) return;
        if (own && !*own) *own = reopenArchive(reads_.file());
        extract(job, own ? own->get() : nullptr);
        EnterCriticalSection(&lock_);
        job.state = EntryJob::State::Done;
        LeaveCriticalSection(&lock_);
    }

    // From now on the workers take no entry; those they are working on are
    // finished first. Every later entry runs in waitFor, one at a time.
    void oneAtATime() {
        EnterCriticalSection(&lock_);
        oneAtATime_ = true;
        inOrder_ = true;
        while (running_ > 0) SleepConditionVariableCS(&done_, &lock_, INFINITE);
        LeaveCriticalSection(&lock_);
    }

    // Entries now run only when the finisher reaches them.
    bool inOrder() const { return inOrder_; }

    // A done entry is made to wait again, its space freed.
    void again(EntryJob& job) {
        EnterCriticalSection(&lock_);
        if (job.state == EntryJob::State::Done) {
            emptyOpenFile(job.file);
            job.state = EntryJob::State::Waiting;
            job.good = job.noSpace = false;
        }
        LeaveCriticalSection(&lock_);
    }

private:
    void run() {
        const win32::FileHandle own = reopenArchive(reads_.file());
        EnterCriticalSection(&lock_);
        for (;;) {
            while (!closing_ && (oneAtATime_ || queue_.empty())) SleepConditionVariableCS(&work_, &lock_, INFINITE);
            if (closing_) break;
            const std::shared_ptr<EntryJob> job = queue_.front();
            queue_.pop_front();
            if (job->state != EntryJob::State::Waiting) continue;
            job->state = EntryJob::State::Running;
            ++running_;
            LeaveCriticalSection(&lock_);
            extract(*job, own.get());
            EnterCriticalSection(&lock_);
            job->state = EntryJob::State::Done;
            --running_;
            WakeAllConditionVariable(&done_);
        }
        LeaveCriticalSection(&lock_);
    }

    void close() {
        EnterCriticalSection(&lock_);
        closing_ = true;
        WakeAllConditionVariable(&work_);
        LeaveCriticalSection(&lock_);
    }

    // A failed entry's data goes at once: on a disk that fills up, its
    // space is free again before the next entry is written.
    void extract(EntryJob& job, HANDLE own = nullptr) {
        const uint64_t whole = job.data.compressedSize + job.data.size;
        bool reserved = false;
        for (uint64_t left = budget_.load(); whole <= kWholeBudget && left >= whole;)
            if (budget_.compare_exchange_weak(left, left - whole)) {
                reserved = true;
                break;
            }
        uint64_t at = job.dataStart;
        const EntryReader read = [&](uint8_t* into, size_t size) {
            if (own) {
                if (!io::readAt(own, at, into, size)) return false;
                at += size;
                return true;
            }
            // In pieces, so that one large read holds up no other reader for long.
            for (size_t done = 0; done < size;) {
                const size_t n = std::min<size_t>(size - done, 4u << 20);
                if (!reads_.read(at, into + done, n)) return false;
                at += n, done += n;
            }
            return true;
        };
        DWORD writeError = ERROR_SUCCESS;
        const EntryWriter write = [&](const uint8_t* data, size_t size) {
            if (io::writeAll(job.file, data, size)) return true;
            writeError = GetLastError();
            return false;
        };
        const EntryOutcome outcome = extractEntryData(job.data, read, write, reserved);
        if (reserved) budget_ += whole;
        job.outcome = outcome;
        job.error = outcome == EntryOutcome::WriteFailed ? writeError
                    : outcome == EntryOutcome::ReadFailed ? GetLastError()
                                                          : 0;
        job.good = outcome == EntryOutcome::Good;
        job.noSpace = outcome == EntryOutcome::WriteFailed &&
                      (writeError == ERROR_DISK_FULL || writeError == ERROR_HANDLE_DISK_FULL);
        if (!job.good) emptyOpenFile(job.file);
    }

    ArchiveReads& reads_;
    const unsigned maxThreads_;
    bool noThread_ = false;  // the system gave no more
    std::atomic<uint64_t> budget_{kWholeBudget};
    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE work_;  // an entry was added, or the workers close
    CONDITION_VARIABLE done_;  // a worker finished an entry
    std::deque<std::shared_ptr<EntryJob>> queue_;
    unsigned running_ = 0;
    bool oneAtATime_ = false, closing_ = false;
    std::atomic<bool> inOrder_{false};  // read without the lock by the main thread
    io::ThreadGroup threads_;  // last: it ends before the state it uses
};

// The last steps of each extracted file (its time and attributes, the
// move of the temporary file onto its name, the close) run on a second
// thread in the order the files were handed over, while the next entries
// are inflated: under Wine each of these steps waits for the server.
// Without a second thread they run at once in the caller's.
class Finisher {
public:
    struct Job {
        std::shared_ptr<EntryJob> entry;  // its temporary file is owned from here on
        std::wstring path;
        size_t nameAt;                    // where the name below the target begins in path
        tm_unz time;
        uint32_t attributes;
    };

    Finisher(HANDLE archive, EntryWorkers& workers, SkippedEntries& skipped)
        : workers_(workers), skipped_(skipped), thread_([this] { close(); }) {
        haveArchiveId_ = identityOf(archive, archiveId_);
        InitializeCriticalSection(&lock_);
        InitializeConditionVariable(&changed_);
        thread_.start([this] { run(); });
    }
    ~Finisher() {
        thread_.stopAndJoin();
        for (Job& job : queue_) finish(job);
        DeleteCriticalSection(&lock_);
    }
    Finisher(const Finisher&) = delete;
    Finisher& operator=(const Finisher&) = delete;

    void add(Job job) {
        if (thread_.size() == 0) return finish(job);
        EnterCriticalSection(&lock_);
        while (queue_.size() >= kDepth) SleepConditionVariableCS(&changed_, &lock_, INFINITE);
        queue_.push_back(std::move(job));
        WakeAllConditionVariable(&changed_);
        LeaveCriticalSection(&lock_);
    }

    // Waits until every file handed over is finished: before a folder is
    // made, so that a file of that name handed over earlier is in place.
    void drain() {
        if (thread_.size() == 0) return;
        EnterCriticalSection(&lock_);
        while (!queue_.empty() || busy_) SleepConditionVariableCS(&changed_, &lock_, INFINITE);
        LeaveCriticalSection(&lock_);
    }

private:
    static constexpr size_t kDepth = 64;

    // The finishing thread: the jobs in order until the queue is empty and
    // closed. An entry no worker has taken yet it extracts itself, through
    // an archive handle of its own.
    void run() {
        win32::FileHandle own;
        EnterCriticalSection(&lock_);
        while (true) {
            while (queue_.empty() && !closing_) SleepConditionVariableCS(&changed_, &lock_, INFINITE);
            if (queue_.empty()) break;
            Job job = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            WakeAllConditionVariable(&changed_);
            LeaveCriticalSection(&lock_);
            finish(job, &own);
            EnterCriticalSection(&lock_);
            busy_ = false;
            WakeAllConditionVariable(&changed_);
        }
        LeaveCriticalSection(&lock_);
    }

    // No more jobs: the thread finishes those queued and returns.
    void close() {
        EnterCriticalSection(&lock_);
        closing_ = true;
        WakeAllConditionVariable(&changed_);
        LeaveCriticalSection(&lock_);
    }

    // The file may be replaced: missing, or a file that is neither
    // read-only nor the archive being read.
    bool mayReplace(const std::wstring& path) const {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return true;
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
        const win32::FileHandle h = openForQuery(path);
        FileIdentity id;
        return h && haveArchiveId_ && identityOf(h.get(), id) && !(id == archiveId_);
    }

    // An entry that found the disk full is extracted again as if every
    // entry had been extracted in turn: the workers stop, the entries after
    // it that are done give their space back and wait again, and from here
    // on each runs alone, in order.
    void settle(Job& job, win32::FileHandle* own) {
        EntryJob& entry = *job.entry;
        workers_.waitFor(entry, own);
        if (!entry.noSpace || retried_) return;
        retried_ = true;
        workers_.oneAtATime();
        EnterCriticalSection(&lock_);
        for (Job& later : queue_) workers_.again(*later.entry);
        LeaveCriticalSection(&lock_);
        workers_.again(entry);
        workers_.waitFor(entry, own);
    }

    void finish(Job& job, win32::FileHandle* own = nullptr) {
        settle(job, own);
        const HANDLE file = job.entry->file;
        bool good = job.entry->good;
        const std::wstring name = job.path.substr(job.nameAt);
        if (!good) {
            const EntryJob& e = *job.entry;
            if (e.outcome == EntryOutcome::BadData)
                skipped_.add(Outcome::BadData, name, "is damaged: its data does not inflate to its size and CRC-32");
            else if (e.outcome == EntryOutcome::ReadFailed)
                skipped_.add(Outcome::Access, name, "could not be read from the archive", e.error);
            else
                skipped_.add(Outcome::Access, name, "could not be written", e.error);
        }
        if (good) restoreTimeAndAttributes(file, job.time, job.attributes, zone_);
        // The temporary file takes the name; an existing file of that name
        // is looked at only when there is one.
        if (good && !renameOpenFile(file, job.path, false)) {
            if (!mayReplace(job.path)) {
                good = false;
                skipped_.add(Outcome::Access, name, "was left as it is: a read-only file, a folder or the archive");
            } else if (!renameOpenFile(file, job.path, true)) {
                good = false;
                skipped_.add(Outcome::Access, name, "could not take its name", GetLastError());
            }
        }
        if (!good) discardOpenFile(file);
        CloseHandle(file);
    }

    const LocalZone zone_;
    EntryWorkers& workers_;
    SkippedEntries& skipped_;
    bool retried_ = false;  // the entries now run one at a time
    FileIdentity archiveId_;
    bool haveArchiveId_ = false;
    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE changed_;
    std::deque<Job> queue_;
    bool busy_ = false, closing_ = false;
    io::ThreadGroup thread_;  // last: it ends before the state it uses
};

class Extractor {
public:
    Extractor(unzFile uf, ArchiveReads& reads, std::wstring target, const ArchiveLayout& layout,
              SkippedEntries& skipped)
        : uf_(uf),
          target_(std::move(target)),
          skipped_(skipped),
          workers_(reads, workerCount(layout.entries.size())),
          finisher_(reads.file(), workers_, skipped) {
        for (size_t i = 0; i < layout.entries.size(); ++i) spanAt_[layout.entries[i].dataStart] = i;
        spans_ = layout.entries;
        used_.assign(spans_.size(), false);
    }

    void entry(const unz_file_info64& info, std::string_view storedName, std::string_view extra) {
        const std::u16string decoded = entryNameToUtf16(storedName, uint16_t(info.flag), extra, oemToUtf16);
        const EntryTarget plan = planEntryTarget(decoded, info.uncompressed_size, uint32_t(info.external_fa));
        if (plan.kind == EntryTarget::Kind::Skip)
            return skipped_.add(Outcome::BadData, std::wstring(win32::asWide(decoded)),
                                "has a name that is not safe to extract (it leads out of the folder, names a device or is "
                                "empty)");
        // The folder that was packed itself: the target, which keeps its
        // own attributes.
        if (plan.components.empty()) {
            if (!targetReady()) noFolder(plan.components, 0);
            return;
        }
        if (plan.kind == EntryTarget::Kind::Folder) {
            // A folder's time cannot be set through a file handle; only its
            // attributes are restored.
            if (folderReady(plan.components, plan.components.size()))
                SetFileAttributesW(pathOf(plan.components, plan.components.size()).c_str(), DWORD(info.external_fa));
            else
                noFolder(plan.components, plan.components.size());
            return;
        }
        extractFile(info, plan.components);
    }

private:
    // The name below the target of the first count parts.
    std::wstring nameOf(const std::vector<std::u16string>& parts, size_t count) const {
        std::wstring name;
        for (size_t i = 0; i < count; ++i) name.append(i ? L"\\" : L"").append(win32::asWide(parts[i]));
        return name;
    }

    void noFolder(const std::vector<std::u16string>& parts, size_t count) {
        const DWORD error = GetLastError();
        if (!targetIsFolder_)
            skipped_.add(Outcome::Access, target_.substr(target_.rfind(L'\\') + 1),
                         "(the target) could not be made a folder", error);
        else
            skipped_.add(Outcome::Access, nameOf(parts, count), "could not be made a folder below the target", error);
    }

    std::wstring pathOf(const std::vector<std::u16string>& parts, size_t count) const {
        std::wstring p = target_;
        for (size_t i = 0; i < count; ++i) {
            if (p.back() != L'\\') p += L'\\';
            p += win32::asWide(parts[i]);
        }
        return p;
    }

    // The target folder itself: created when missing, then located after
    // any links, for the links below it to be checked against.
    bool targetReady() {
        if (targetChecked_) return targetIsFolder_;
        targetChecked_ = true;
        if (GetFileAttributesW(target_.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // Every missing folder down to the target, top down.
            std::vector<std::wstring> missing;
            for (std::wstring p = target_; GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES;) {
                missing.push_back(p);
                const size_t cut = p.find_last_of(L'\\');
                if (cut == std::wstring::npos || cut < 7) break;
                p.resize(cut);
            }
            for (auto it = missing.rbegin(); it != missing.rend(); ++it) CreateDirectoryW(it->c_str(), nullptr);
        }
        const win32::FileHandle h = openForQuery(target_);
        BY_HANDLE_FILE_INFORMATION info;
        targetIsFolder_ = h && GetFileInformationByHandle(h.get(), &info) &&
                          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (targetIsFolder_) targetFinal_ = finalPath(h.get());
        return targetIsFolder_;
    }

    // Creates the first count components below the target as folders, one
    // at a time, and makes sure that each one is a folder that really lies
    // below the target: a plain folder inside a checked one does; a link
    // (junction or symbolic link) already there must lead below the target
    // itself, and is not followed when where it leads cannot be told.
    bool folderReady(const std::vector<std::u16string>& parts, size_t count) {
        if (!targetReady()) return false;
        for (size_t depth = 1; depth <= count; ++depth) {
            const std::wstring path = pathOf(parts, depth);
            if (checkedFolders_.count(path)) continue;
            finisher_.drain();
            CreateDirectoryW(path.c_str(), nullptr);
            // The attributes of the name itself, not of where a link leads.
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                const win32::FileHandle h = openForQuery(path);
                if (!h || targetFinal_.empty() || !startsWithFolder(finalPath(h.get()), targetFinal_)) return false;
            }
            checkedFolders_.insert(path);
        }
        return true;
    }

    // A new file beside the target name, which takes the target's place
    // only once the entry's data came out whole and correct.
    win32::FileHandle createTemporary(const std::wstring& folder, std::wstring& name) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = folder + L"\\.batkit-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(++temporaries_) + L".tmp";
            win32::FileHandle h(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (h || GetLastError() != ERROR_FILE_EXISTS) return h;
        }
        return win32::FileHandle();
    }

    // One worker per processor, at most eight and at most one per entry;
    // none for a single entry, which runs on the main thread.
    static unsigned workerCount(size_t entries) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t n = std::min<size_t>({info.dwNumberOfProcessors, 8, entries});
        return n >= 2 ? unsigned(n) : 0;
    }

    // The data minizip is about to read must be one of the entries whose
    // bytes were found apart from all others, and each only once.
    // dataStart is where that data begins.
    bool dataIsChecked(const unz_file_info64& info, uint64_t& dataStart) {
        dataStart = unzGetCurrentFileZStreamPos64(uf_);
        const auto it = spanAt_.find(dataStart);
        if (it == spanAt_.end() || used_[it->second] || spans_[it->second].dataSize != info.compressed_size)
            return false;
        used_[it->second] = true;
        return true;
    }

    void extractFile(const unz_file_info64& info, const std::vector<std::u16string>& parts) {
        // Encrypted entries and methods other than stored and deflate
        // cannot be read without a password or a decoder: skipped.
        const std::wstring name = nameOf(parts, parts.size());
        if ((info.flag & 1) != 0) return skipped_.add(Outcome::BadData, name, "is encrypted");
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            return skipped_.add(Outcome::BadData, name, "uses a compression method other than stored and deflate");
        if (!folderReady(parts, parts.size() - 1)) return noFolder(parts, parts.size() - 1);
        const std::wstring folder = pathOf(parts, parts.size() - 1), path = pathOf(parts, parts.size());
        // Opening the entry reads and checks its local header; its data is
        // read here, not through minizip.
        if (unzOpenCurrentFile(uf_) != UNZ_OK) return skipped_.add(Outcome::BadData, name, "has a damaged header");
        uint64_t dataStart = 0;
        bool good = dataIsChecked(info, dataStart);
        good = unzCloseCurrentFile(uf_) == UNZ_OK && good;
        if (!good) return skipped_.add(Outcome::BadData, name, "has a damaged header");
        std::wstring temporary;
        win32::FileHandle out = createTemporary(folder, temporary);
        if (!out) return skipped_.add(Outcome::Access, name, "could not be written", GetLastError());
        auto entry = std::make_shared<EntryJob>();
        entry->file = out.release();
        entry->dataStart = dataStart;
        entry->data.deflated = info.compression_method == Z_DEFLATED;
        entry->data.compressedSize = info.compressed_size;
        entry->data.size = info.uncompressed_size;
        entry->data.crc = uint32_t(info.crc);
        // A small entry is extracted here at once: handing it over would
        // cost more than it takes (under Wine every file step waits for the
        // one server anyway).
        const bool small = entry->data.compressedSize + entry->data.size < kWorkerFrom;
        if (small && !workers_.inOrder()) workers_.waitFor(*entry);
        // The finisher has it first: should the disk fill up, it frees the
        // space of every entry it holds that is done but not in place.
        finisher_.add({entry, path, path.size() - name.size(), info.tmu_date, uint32_t(info.external_fa)});
        if (!small) workers_.add(entry);
    }

    unzFile uf_;
    std::wstring target_;
    std::wstring targetFinal_;  // empty when it cannot be told
    bool targetChecked_ = false, targetIsFolder_ = false;
    SkippedEntries& skipped_;
    EntryWorkers workers_;
    Finisher finisher_;  // after the workers: it ends first, waiting for every entry
    std::map<uint64_t, size_t> spanAt_;
    std::vector<EntrySpan> spans_;
    std::vector<bool> used_;
    std::set<std::wstring> checkedFolders_;
    unsigned temporaries_ = 0;
};

}  // namespace

void unzipInto(const std::u16string& archive, const std::u16string& folder, Failure& failure) {
    const std::string plain = win32::toAnsi(archive), name = inQuotes(plain);
    // An empty target (an unset variable in a script) names no folder.
    const std::u16string trimmed = trimTargetFolder(folder);
    if (archive.empty()) return failure.note(Outcome::Usage, "no archive was given");
    if (trimmed.empty()) return failure.note(Outcome::Usage, "no target folder was given");
    // The full path with the "\\?\" prefix, so that paths past MAX_PATH
    // work and no further name rules apply to the components added below it.
    const std::wstring target = io::extendedPath(win32::asWide(trimmed));
    if (target.empty())
        return failure.noteSystem("cannot use " + inQuotes(win32::toAnsi(folder)) + " as the target", ERROR_INVALID_NAME);

    // Opened like every input: only a file on a disk (a device, a pipe or a
    // console would block the first read or never end).
    const win32::FileHandle file = io::openForReading(archive);
    if (!file) return failure.noteFile("open", plain, GetLastError());
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return failure.noteFile("read", plain, GetLastError());

    // Entries that share bytes (many directory records on one piece of
    // data, or data running into the directory) refuse the whole archive
    // before anything is written.
    ArchiveReads reads(file.get());
    const ArchiveLayout layout = readArchiveLayout(
        uint64_t(size.QuadPart), [&reads](uint64_t at, uint8_t* out, size_t n) { return reads.read(at, out, n); });
    if (!layout.found) return failure.note(Outcome::BadData, name + " is no zip archive (no directory was found)");
    if (layout.overlapping)
        return failure.note(Outcome::BadData, name + " has entries that share bytes; nothing was extracted");

    zlib_filefunc64_def io{};
    io.zopen64_file = streamOpen;
    io.zread_file = streamRead;
    io.zwrite_file = streamWrite;
    io.ztell64_file = streamTell;
    io.zseek64_file = streamSeek;
    io.zclose_file = streamClose;
    io.zerror_file = streamError;
    ArchiveStream stream{reads, uint64_t(size.QuadPart), 0, {}, 0};
    io.opaque = &stream;
    // The name only reaches the stream functions below, which use the open handle.
    unzFile uf = unzOpen2_64("archive", &io);
    if (!uf) return failure.note(Outcome::BadData, name + " is no zip archive minizip can read");
    SkippedEntries skipped;
    int r = UNZ_OK;
    {
        Extractor extractor(uf, reads, target, layout, skipped);
        // Names and extra fields whole: each has a 16-bit length.
        std::vector<char> storedName(0x10000), extra(0x10000);
        for (r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(uf, &info, storedName.data(), uLong(storedName.size()), extra.data(),
                                        uLong(extra.size()), nullptr, 0) != UNZ_OK) {
                failure.note(Outcome::BadData, name + " has a damaged directory record");
                continue;
            }
            extractor.entry(info, std::string_view(storedName.data(), info.size_filename),
                            std::string_view(extra.data(), info.size_file_extra));
        }
    }  // every entry is in place or skipped
    unzClose(uf);
    if (r != UNZ_END_OF_LIST_OF_FILE)
        failure.note(Outcome::BadData, name + " has a damaged directory; the entries before the damage were extracted");
    skipped.report(failure);
}

}  // namespace batkit::transform
