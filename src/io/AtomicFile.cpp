#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "RegularFile.h"
#include "SaveLeftovers.h"
#include "SignalCleanup.h"

namespace {

// Writes go to the disk in pieces of this size, each after the test hook, if one is set.
constexpr size_t kWriteChunk = 64 * 1024;
std::atomic<void (*)()> s_pWriteHook{nullptr};

void BeforeChunk() {
    if (auto hook = s_pWriteHook.load()) hook();
}

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

std::string Failure(const std::string& path, const std::string& why) {
    return "Failed to write '" + path + "': " + why;
}

std::string DirName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file path names once the links in its last component are followed: the folders on the
// way may be links too, but the temporary file is made in whatever folder the name ends in, so
// only the last component matters. *exists is false when that file does not exist yet (a new
// file, or a link that names a file still to be made). Returns 0 or an errno value.
int ResolveTarget(const std::string& path, std::string* target, struct stat* st, bool* exists) {
    std::string cur = path;
    for (int hops = 0;; ++hops) {
        if (::lstat(cur.c_str(), st) != 0) {
            if (errno != ENOENT) return errno;
            *exists = false;
            *target = cur;
            return 0;
        }
        if (!S_ISLNK(st->st_mode)) {
            *exists = true;
            *target = cur;
            return 0;
        }
        if (hops >= kMaxLinkHops) return ELOOP;
        std::vector<char> buf(static_cast<size_t>(st->st_size > 0 ? st->st_size : 255) + 2);
        const ssize_t n = ::readlink(cur.c_str(), buf.data(), buf.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= buf.size()) return ENAMETOOLONG;  // changed under us
        const std::string link(buf.data(), static_cast<size_t>(n));
        cur = !link.empty() && link[0] == '/' ? link : DirName(cur) + "/" + link;
    }
}

bool WriteAll(int fd, const char* data, size_t size, int* err) {
    while (size > 0) {
        BeforeChunk();
        const ssize_t n = ::write(fd, data, std::min(size, kWriteChunk));
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PWriteAll(int fd, const char* data, size_t size, int* err) {
    off_t at = 0;
    while (size > 0) {
        BeforeChunk();
        const ssize_t n = ::pwrite(fd, data, std::min(size, kWriteChunk), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        data += n;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string* out, int* err) {
    out->clear();
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        if (n == 0) return true;
        out->append(buf, static_cast<size_t>(n));
        at += n;
    }
}

// Writes data over the start of fd and cuts the file to its length, then syncs it.
bool Overwrite(int fd, const std::string& data, int* err) {
    if (!PWriteAll(fd, data.data(), data.size(), err)) return false;
    if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0 || ::fsync(fd) != 0) {
        *err = errno;
        return false;
    }
    return true;
}

// The rename reaches the disk only with its folder. A folder that cannot be opened for reading
// (write and search permission only) or a file system that cannot sync folders gets no sync.
int SyncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    ::close(fd);
    return err;
}

}  // namespace

void SetAtomicFileWriteHookForTests(void (*hook)()) { s_pWriteHook.store(hook); }

CAtomicFile::~CAtomicFile() { Discard(); }

void CAtomicFile::Discard() {
    if (m_nFd >= 0) ::close(m_nFd);
    m_nFd = -1;
    if (!m_strTemp.empty()) ::unlink(m_strTemp.c_str());
    ReleaseTempFileCleanup(m_nCleanupSlot);
    m_nCleanupSlot = -1;
    m_strTemp.clear();
    m_strPending.clear();
    m_strPending.shrink_to_fit();
    m_bInPlace = false;
}

bool CAtomicFile::Refuse(int err, std::string* error) {
    Discard();
    m_nError = err;
    if (error) *error = Failure(m_strPath, std::strerror(err));
    return false;
}

bool CAtomicFile::Open(const std::string& path, std::string* error) {
    Discard();
    m_strPath = path;
    m_strTarget.clear();
    m_nError = 0;
    if (path.empty()) return Refuse(ENOENT, error);

    struct stat st {};
    bool exists = false;
    if (const int err = ResolveTarget(path, &m_strTarget, &st, &exists)) return Refuse(err, error);

    // What a save stopped by a kill or a crash left here goes first: its temporary file, or
    // the backup of a file it was rewriting in place, which is put back.
    ClearSaveLeftovers(DirName(m_strTarget));

    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            if (error) *error = Failure(path, NotRegularFileReason(st.st_mode));
            return false;
        }
        // A file nobody may write is read-only for root as well, who would otherwise pass the
        // access check; the rename would replace it all the same, so this is asked first.
        if ((st.st_mode & 0222) == 0 ||
            ::faccessat(AT_FDCWD, m_strTarget.c_str(), W_OK, AT_EACCESS) != 0) {
            const int err = (st.st_mode & 0222) == 0 ? EACCES : errno;
            if (err == EACCES || err == EPERM) {
                if (error) *error = "Access to '" + path + "' was denied: the file is read-only.";
                return false;
            }
            return Refuse(err, error);
        }
        if (st.st_nlink > 1) return OpenInPlace(error);
    }

    // The temporary file's name is hidden and unique to this process; its folder is the
    // target's, so the rename never crosses file systems.
    static std::atomic<unsigned> s_nCounter{0};
    const std::string dir = DirName(m_strTarget);
    int fd = -1;
    int err = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_strTemp = dir + "/" + SaveLeftoverName(BaseName(m_strTarget), ::getpid(), s_nCounter++, "tmp");
        // Known to the signal handler before it exists: a signal right after the file is made
        // still removes it. The name is this process's own, so nothing else is ever removed.
        ReleaseTempFileCleanup(m_nCleanupSlot);
        m_nCleanupSlot = RegisterTempFileForCleanup(m_strTemp.c_str());
        // An existing file's secrets stay unreadable until the temporary file has its mode; a
        // new file takes the mode the user's umask and the folder give it.
        fd = ::open(m_strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    exists ? 0600 : 0666);
        err = errno;
        if (fd < 0 && err != EEXIST) break;
    }
    if (fd < 0) {
        m_strTemp.clear();
        ReleaseTempFileCleanup(m_nCleanupSlot);
        m_nCleanupSlot = -1;
        if (err == EACCES || err == EPERM || err == EROFS) {
            if (error) *error = Failure(path, "cannot create a file in '" + dir + "': " + std::strerror(err));
            return false;
        }
        return Refuse(err, error);
    }
    m_nFd = fd;
    // Held until the file is renamed or removed: a later save into this folder, by any process,
    // sees that it belongs to a save still running. A signal removes it.
    (void)::flock(fd, LOCK_EX | LOCK_NB);

    if (exists) {
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) return Refuse(errno, error);
        if (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // A file of someone else's stays theirs: it is written in place.
                if (errno != EPERM) return Refuse(errno, error);
                Discard();
                return OpenInPlace(error);
            }
        }
        // After the owner: changing the owner clears the set-id bits.
        if (::fchmod(fd, st.st_mode & 07777) != 0) return Refuse(errno, error);
    }
    return true;
}

bool CAtomicFile::OpenInPlace(std::string* error) {
    const int fd = ::open(m_strTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return Refuse(errno, error);
    m_nFd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Refuse(errno, error);
    if (!S_ISREG(st.st_mode)) {
        Discard();
        if (error) *error = Failure(m_strPath, NotRegularFileReason(st.st_mode));
        return false;
    }
    m_bInPlace = true;
    return true;
}

bool CAtomicFile::Write(const void* data, size_t size) {
    if (m_nFd < 0 || m_nError) return false;
    const char* bytes = static_cast<const char*>(data);
    if (m_bInPlace) {
        try {
            m_strPending.append(bytes, size);
        } catch (const std::bad_alloc&) {
            m_nError = ENOMEM;
            return false;
        }
        return true;
    }
    return WriteAll(m_nFd, bytes, size, &m_nError);
}

bool CAtomicFile::Commit(std::string* error) {
    if (m_nFd < 0) {
        if (error) *error = Failure(m_strPath, std::strerror(m_nError ? m_nError : EBADF));
        return false;
    }
    if (m_nError) return Refuse(m_nError, error);
    return m_bInPlace ? CommitInPlace(error) : CommitReplacement(error);
}

bool CAtomicFile::CommitReplacement(std::string* error) {
    // A full disk may show only when the data is flushed to it.
    if (::fsync(m_nFd) != 0) return Refuse(errno, error);
    const int fd = m_nFd;
    m_nFd = -1;
    if (::close(fd) != 0) return Refuse(errno, error);
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) return Refuse(errno, error);
    m_strTemp.clear();
    ReleaseTempFileCleanup(m_nCleanupSlot);
    m_nCleanupSlot = -1;
    // The new content is in place; a folder that did not reach the disk is still reported, so
    // the user saves again rather than trusts it.
    if (const int err = SyncFolder(DirName(m_strTarget))) return Refuse(err, error);
    return true;
}

bool CAtomicFile::CommitInPlace(std::string* error) {
    // One rewrite at a time, also by another instance of the program, and none while a stale
    // backup of the file is put back.
    while (::flock(m_nFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string old;
    int err = 0;
    try {
        if (!ReadAll(m_nFd, &old, &err)) return Refuse(err, error);
    } catch (const std::bad_alloc&) {
        return Refuse(ENOMEM, error);
    }
    // Blocks for the growth are taken before any byte changes, so a full disk stops the save
    // while the old content is whole. File systems without reservation go on without it.
    if (m_strPending.size() > old.size()) {
        const off_t at = static_cast<off_t>(old.size());
        const off_t grow = static_cast<off_t>(m_strPending.size() - old.size());
        if (::fallocate(m_nFd, FALLOC_FL_KEEP_SIZE, at, grow) != 0 && errno != EOPNOTSUPP &&
            errno != ENOSYS && errno != EINVAL)
            return Refuse(errno, error);
    }
    // The old content goes to a backup beside the file, on disk before the first byte of the
    // file changes: should the program be killed or the machine stop mid-write, the next start,
    // save into this folder or load of the file puts it back. A folder the user may not write
    // takes no backup; then only a crash during the write can tear the file.
    CSaveBackup backup;
    struct stat st {};
    int backupErr = 0;
    if (::fstat(m_nFd, &st) == 0)
        (void)backup.Create(DirName(m_strTarget), BaseName(m_strTarget), st.st_ino, old, m_strPending,
                            &backupErr);
    if (Overwrite(m_nFd, m_strPending, &err)) {
        backup.Remove();
        Discard();
        return true;
    }
    // The old blocks are still the file's, so writing the old content back needs no new space.
    int restoreErr = 0;
    const bool restored = Overwrite(m_nFd, old, &restoreErr);
    if (restored) backup.Remove();
    Discard();
    if (error) {
        *error = Failure(m_strPath, std::strerror(err));
        if (!restored)
            *error += "; its old content could not be put back either (" +
                      std::string(std::strerror(restoreErr)) + ")";
    }
    return false;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
    CAtomicFile file;
    if (!file.Open(path, error)) return false;
    file.Write(data, size);
    return file.Commit(error);
}
