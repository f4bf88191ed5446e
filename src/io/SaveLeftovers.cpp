#include "SaveLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "Crc32.h"

namespace {

constexpr const char* kMarker = ".zonalyze-";
// "ZLMBAK1\n", then the inode, the sizes and CRC-32s of the old and the new content, the file's
// name, the old content, and the CRC-32 of everything before it: a backup cut short by a crash
// fails that check, and the file it was for was never touched.
constexpr char kMagic[8] = {'Z', 'L', 'M', 'B', 'A', 'K', '1', '\n'};
constexpr size_t kFixedHeader = 8 + 8 + 8 + 8 + 4 + 4 + 4;

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint64_t Get(const std::string& in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
    return v;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, std::string* out) {
    out->clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buf, static_cast<size_t>(n));
    }
}

void SyncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

bool ProcessAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// The process id in a leftover's name, and its kind; -1 when the name is no leftover of ours.
long ParseLeftover(const std::string& name, std::string* kind) {
    if (name.size() < 2 || name[0] != '.') return -1;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return -1;
    *kind = name.substr(dot + 1);
    if (*kind != "tmp" && *kind != "bak") return -1;
    const size_t marker = name.rfind(kMarker, dot);
    if (marker == std::string::npos || marker == 0) return -1;
    const std::string ids = name.substr(marker + std::strlen(kMarker), dot - marker - std::strlen(kMarker));
    const size_t dash = ids.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == ids.size()) return -1;
    if (ids.find_first_not_of("0123456789-") != std::string::npos || ids.find('-', dash + 1) != std::string::npos)
        return -1;
    if (dash > 9) return -1;
    return std::strtol(ids.substr(0, dash).c_str(), nullptr, 10);
}

// "PID-N" of a leftover's name: the name of a backup's record too.
std::string LeftoverIds(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t marker = name.rfind(kMarker, dot);
    if (dot == std::string::npos || marker == std::string::npos) return {};
    const size_t from = marker + std::strlen(kMarker);
    return name.substr(from, dot - from);
}

// Opens the leftover at path and takes its lock when it is stale: the user's own regular file
// whose process is gone and whose lock no one holds. -1 otherwise.
int OpenStale(const std::string& path, long pid) {
    if (ProcessAlive(pid)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string RecordFolder(bool make);

struct SBackup {
    uint64_t ino = 0, oldSize = 0, newSize = 0;
    uint32_t oldCrc = 0, newCrc = 0;
    std::string name, old;
};

// The backup's fields, when it is whole.
bool ParseBackup(const std::string& bytes, SBackup* b) {
    if (bytes.size() < kFixedHeader + 4 || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;
    const size_t body = bytes.size() - 4;
    if (Get(bytes, body, 4) != Crc32(bytes.data(), body)) return false;
    b->ino = Get(bytes, 8, 8);
    b->oldSize = Get(bytes, 16, 8);
    b->newSize = Get(bytes, 24, 8);
    b->oldCrc = static_cast<uint32_t>(Get(bytes, 32, 4));
    b->newCrc = static_cast<uint32_t>(Get(bytes, 36, 4));
    const uint64_t nameLen = Get(bytes, 40, 4);
    if (nameLen == 0 || nameLen > body - kFixedHeader || b->oldSize != body - kFixedHeader - nameLen)
        return false;
    b->name = bytes.substr(kFixedHeader, nameLen);
    if (b->name.find('/') != std::string::npos) return false;
    b->old = bytes.substr(kFixedHeader + nameLen, b->oldSize);
    return true;
}

// Puts the file back from the stale backup at path in folder dir (see the header), then removes
// the backup. A backup whose file was since removed, replaced by another file, or already holds
// the old or the new content whole, only goes.
void RecoverBackup(const std::string& dir, const std::string& path, long pid) {
    const int fd = OpenStale(path, pid);
    if (fd < 0) return;
    std::string bytes;
    SBackup b;
    bool drop = true;  // the backup has nothing left to give
    try {
        if (ReadAll(fd, &bytes) && ParseBackup(bytes, &b)) {
            bytes.clear();
            bytes.shrink_to_fit();
            const std::string target = dir + "/" + b.name;
            const int tfd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            // Removed since, or a link in its place: nothing to put back. Not writable now: a
            // later try.
            if (tfd < 0) drop = errno == ENOENT || errno == ELOOP;
            struct stat st {};
            if (tfd >= 0 && ::fstat(tfd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == b.ino) {
                std::string now;
                if (::flock(tfd, LOCK_EX | LOCK_NB) != 0 || !ReadAll(tfd, &now)) {
                    drop = false;  // someone is writing it now: a later try
                } else {
                    const bool whole = (now.size() == b.newSize && Crc32(now.data(), now.size()) == b.newCrc) ||
                                       (now.size() == b.oldSize && Crc32(now.data(), now.size()) == b.oldCrc);
                    if (!whole) {
                        off_t at = 0;
                        bool ok = true;
                        for (size_t done = 0; ok && done < b.old.size();) {
                            const ssize_t n = ::pwrite(tfd, b.old.data() + done, b.old.size() - done, at);
                            if (n < 0 && errno == EINTR) continue;
                            ok = n > 0;
                            if (ok) {
                                done += static_cast<size_t>(n);
                                at += n;
                            }
                        }
                        ok = ok && ::ftruncate(tfd, static_cast<off_t>(b.old.size())) == 0 && ::fsync(tfd) == 0;
                        drop = ok;
                    }
                }
            }
            if (tfd >= 0) ::close(tfd);
        }
    } catch (const std::bad_alloc&) {
        drop = false;
    }
    if (drop) {
        ::unlink(path.c_str());
        SyncFolder(dir);
        // Its record for the next start has done its work too.
        const std::string records = RecordFolder(false);
        const std::string ids = LeftoverIds(path.substr(path.find_last_of('/') + 1));
        if (!records.empty() && !ids.empty()) ::unlink((records + "/" + ids).c_str());
    }
    ::close(fd);
}

// The leftovers of one kind in folder dir, with their process ids.
std::vector<std::pair<std::string, long>> Leftovers(const std::string& dir, const char* kind) {
    std::vector<std::pair<std::string, long>> found;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        std::string k;
        const long pid = ParseLeftover(e->d_name, &k);
        if (pid >= 0 && k == kind) found.emplace_back(e->d_name, pid);
    }
    ::closedir(d);
    return found;
}

std::string DirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The user's folder of backup records, made when asked for; empty when there is none.
std::string RecordFolder(bool make) {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/state";
    } else {
        return {};
    }
    const std::string dir = base + "/zonalyze/saves";
    if (make) {
        // Each level in turn; the ones that exist already are fine.
        for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
            const std::string part = at == std::string::npos ? dir : dir.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {};
            if (at == std::string::npos) break;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return dir;
}

std::atomic<unsigned> s_nBackups{0};

}  // namespace

std::string SaveLeftoverName(const std::string& base, long pid, unsigned serial, const char* kind) {
    // A name has at most 255 bytes: the file's own name is cut to leave room for the rest.
    // (Appended piece by piece: GCC 12 warns falsely about "literal" + std::string.)
    std::string name = ".";
    name.append(base, 0, 200);
    name += kMarker;
    name += std::to_string(pid);
    name += '-';
    name += std::to_string(serial);
    name += '.';
    name += kind;
    return name;
}

void ClearSaveLeftovers(const std::string& dir) {
    bool removed = false;
    for (const auto& [name, pid] : Leftovers(dir, "tmp")) {
        const std::string path = dir + "/" + name;
        const int fd = OpenStale(path, pid);
        if (fd < 0) continue;
        removed = ::unlink(path.c_str()) == 0 || removed;
        ::close(fd);
    }
    if (removed) SyncFolder(dir);
    RecoverBackupsIn(dir);
}

void RecoverBackupsIn(const std::string& dir) {
    for (const auto& [name, pid] : Leftovers(dir, "bak")) RecoverBackup(dir, dir + "/" + name, pid);
}

void RecoverInterruptedSaves() {
    const std::string records = RecordFolder(false);
    if (records.empty()) return;
    DIR* d = ::opendir(records.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) {
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        if (pid <= 0 || ProcessAlive(pid)) continue;
        const std::string record = records + "/" + name;
        const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        std::string backup;
        const bool read = ReadAll(fd, &backup);
        ::close(fd);
        if (!read) continue;
        struct stat st {};
        if (!backup.empty() && backup[0] == '/' && ::lstat(backup.c_str(), &st) == 0) {
            const size_t slash = backup.find_last_of('/');
            std::string kind;
            RecoverBackup(DirOf(backup), backup, ParseLeftover(backup.substr(slash + 1), &kind));
        }
        // Gone with its backup, or pointing nowhere: the record has done its work.
        if (backup.empty() || ::lstat(backup.c_str(), &st) != 0) ::unlink(record.c_str());
    }
}

bool CSaveBackup::Create(const std::string& dir, const std::string& base, uint64_t ino,
                         const std::string& old, const std::string& replacement, int* err) {
    Remove();
    const unsigned serial = s_nBackups++;
    const std::string path = dir + "/" + SaveLeftoverName(base, ::getpid(), serial, "bak");
    std::string head(kMagic, 8);
    Put64(head, ino);
    Put64(head, old.size());
    Put64(head, replacement.size());
    Put32(head, Crc32(old.data(), old.size()));
    Put32(head, Crc32(replacement.data(), replacement.size()));
    Put32(head, static_cast<uint32_t>(base.size()));
    head += base;
    uint32_t crc = Crc32(head.data(), head.size());
    crc = Crc32(old.data(), old.size(), crc);
    std::string tail;
    Put32(tail, crc);

    // The record for the next start comes first: a stop at any later point leaves a record that
    // finds the backup (or none, and then the file was never touched). A user without a state
    // folder still has the other ways.
    const std::string records = RecordFolder(true);
    char* absolute = ::realpath(dir.c_str(), nullptr);
    if (!records.empty() && absolute) {
        const std::string record = records + "/" + std::to_string(::getpid()) + "-" + std::to_string(serial);
        const std::string target = std::string(absolute) + "/" + SaveLeftoverName(base, ::getpid(), serial, "bak");
        const int rfd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (rfd >= 0) {
            if (WriteAll(rfd, target.data(), target.size()) && ::fsync(rfd) == 0) m_strRecord = record;
            ::close(rfd);
            if (m_strRecord.empty()) ::unlink(record.c_str());
            else SyncFolder(records);
        }
    }
    ::free(absolute);

    // Private: the old content may be someone's secret.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *err = errno;
        DropRecord();
        return false;
    }
    (void)::flock(fd, LOCK_EX | LOCK_NB);  // new, so no one else can hold it
    if (!WriteAll(fd, head.data(), head.size()) || !WriteAll(fd, old.data(), old.size()) ||
        !WriteAll(fd, tail.data(), tail.size()) || ::fsync(fd) != 0) {
        *err = errno ? errno : EIO;
        ::close(fd);
        ::unlink(path.c_str());
        DropRecord();
        return false;
    }
    m_nFd = fd;
    m_strPath = path;
    m_strDir = dir;
    // Its name must be on disk before the file changes, or a crash could lose both.
    SyncFolder(dir);
    return true;
}

void CSaveBackup::DropRecord() {
    if (!m_strRecord.empty()) ::unlink(m_strRecord.c_str());
    m_strRecord.clear();
}

void CSaveBackup::Remove() {
    if (m_nFd < 0) return;
    ::unlink(m_strPath.c_str());
    SyncFolder(m_strDir);
    DropRecord();
    ::close(m_nFd);
    m_nFd = -1;
    m_strPath.clear();
}
