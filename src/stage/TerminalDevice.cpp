#include "TerminalDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/SignalCleanup.h"

namespace {

constexpr const char* kInUse = "it is in use by another program";

// The process that holds an flock on the device node, from /proc/locks, whose lines read
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:3 0 EOF" (a waiter's with "->" after the number), the
// node given as major:minor (hex) of its file system and its inode. 0 when none does.
long FlockHolder(const struct stat& node) {
    FILE* f = std::fopen("/proc/locks", "re");
    if (!f) return 0;
    char line[256];
    long holder = 0;
    while (holder == 0 && std::fgets(line, sizeof line, f)) {
        char type[16] = {}, mode[16] = {}, rw[16] = {};
        long pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", type, mode, rw, &pid, &maj, &min, &ino) != 7)
            continue;  // a waiter's line, or one of another form
        if (std::strcmp(type, "FLOCK") == 0 && maj == major(node.st_dev) && min == minor(node.st_dev) &&
            ino == node.st_ino)
            holder = pid;
    }
    std::fclose(f);
    return holder;
}

// A process that has the device open through a descriptor other than `mine`, among those this
// user may look at (all of them for the superuser). 0 when none is seen.
long DeviceOpener(dev_t rdev, int mine) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    const long self = ::getpid();
    long found = 0;
    while (found == 0) {
        const dirent* p = ::readdir(proc);
        if (!p) break;
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DIR* d = ::opendir(fds.c_str());
        if (!d) continue;  // another user's, or gone meanwhile
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (pid == self && std::atoi(e->d_name) == mine) continue;
            struct stat st {};
            if (::stat((fds + "/" + e->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
                found = pid;
                break;
            }
        }
        ::closedir(d);
    }
    ::closedir(proc);
    return found;
}

// Why a terminal in exclusive mode is refused: a live holder by its process, else what a stale
// mode means for this user. mine: this claim's descriptor, which holds the lock already, or -1.
std::string ExclusiveHolder(const struct stat& node, int mine, bool mayTakeOver) {
    if (const long pid = mine < 0 ? FlockHolder(node) : 0)
        return std::string(kInUse) + " (process " + std::to_string(pid) + " holds its lock)";
    if (const long pid = DeviceOpener(node.st_rdev, mine))
        return std::string(kInUse) + " (process " + std::to_string(pid) + " has it open in exclusive mode)";
    if (mayTakeOver) return {};
    return "it was left in exclusive mode by a program that ended without releasing it (no program "
           "holds its lock, and none that this user can see has it open); only the superuser can "
           "take it over, or restart the program at its far end, or reconnect the adapter";
}

// What a path that is no terminal is, in the user's words; nothing for a character device,
// which only its descriptor can tell apart.
const char* NotATerminal(mode_t mode) {
    if (S_ISREG(mode)) return "it is a regular file, not a serial device";
    if (S_ISDIR(mode)) return "it is a folder, not a serial device";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a serial device";
    if (S_ISSOCK(mode)) return "it is a socket, not a serial device";
    if (S_ISBLK(mode)) return "it is a block device (a disk), not a serial device";
    if (!S_ISCHR(mode)) return "it is not a serial device";
    return nullptr;
}

std::string OpenFailure(int err) {
    std::string text = std::strerror(err);
    if (err == EBUSY) return std::string(kInUse) + " (" + text + ")";
    if (err == EACCES || err == EPERM)
        return text + " (on Debian, serial devices belong to the group dialout)";
    return text;
}

STerminalClaim Refused(STerminalClaim& claim, std::string why) {
    ReleaseTerminal(claim);
    claim.strError = std::move(why);
    return claim;
}

}  // namespace

STerminalClaim ClaimTerminal(const std::string& path) {
    STerminalClaim claim;
    // Looked at before it is opened: opening a file is harmless, but opening a FIFO wakes the
    // program waiting at its other end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Refused(claim, std::strerror(errno));
    if (const char* what = NotATerminal(st.st_mode)) return Refused(claim, what);

    // O_NONBLOCK: without carrier a modem line's open would wait for DCD forever, and the
    // writes wait in poll with a deadline. O_NOCTTY: the controller must never become this
    // process's controlling terminal.
    claim.fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // EBUSY: the terminal is in exclusive mode, which only the superuser passes.
    if (claim.fd < 0 && errno == EBUSY) return Refused(claim, ExclusiveHolder(st, -1, false));
    if (claim.fd < 0) return Refused(claim, OpenFailure(errno));

    // The descriptor decides: the path may have been replaced since it was looked at, and a
    // character device need not be a terminal (/dev/null takes every write and drops it).
    termios tio{};
    if (::fstat(claim.fd, &st) != 0) return Refused(claim, std::strerror(errno));
    if (const char* what = NotATerminal(st.st_mode)) return Refused(claim, what);
    if (::tcgetattr(claim.fd, &tio) != 0)
        return Refused(claim, "it is a device but not a terminal, so no serial line");

    // The advisory lock that terminal programs take as well. It holds against the superuser,
    // who may open a terminal in exclusive mode all the same.
    if (::flock(claim.fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            const long pid = FlockHolder(st);
            return Refused(claim, std::string(kInUse) +
                                      (pid ? " (process " + std::to_string(pid) + " holds its lock)"
                                           : std::string(" (it holds the lock)")));
        }
        return Refused(claim, std::string("it cannot be locked: ") + std::strerror(err));
    }
    // Already exclusive with the lock free (only the superuser gets this far then): a program
    // that still has it open holds it, else the mode is what a killed program left.
    int exclusive = 0;
    if (::ioctl(claim.fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        std::string holder = ExclusiveHolder(st, claim.fd, true);
        if (!holder.empty()) return Refused(claim, std::move(holder));
        claim.bExclusiveSet = true;  // this program's now, and cleared by it
        claim.strTakenOver =
            "it was left in exclusive mode by a program that ended without releasing it; this "
            "program took it over";
    } else {
        // Exclusive use: any later open of the device fails with EBUSY (except the superuser's).
        claim.bExclusiveSet = ::ioctl(claim.fd, TIOCEXCL) == 0;
    }
    claim.nCleanupSlot = RegisterTerminalForCleanup(claim.fd, claim.bExclusiveSet);
    return claim;
}

void ReleaseTerminal(STerminalClaim& claim) {
    if (claim.fd >= 0) {
        // The exclusive flag lives with the terminal, not the descriptor: left set, it would
        // refuse the next open while the far end of a pseudo-terminal holds it. Cleared before
        // the signal handler lets go of the descriptor, so a signal in between changes nothing.
        if (claim.bExclusiveSet) (void)::ioctl(claim.fd, TIOCNXCL);
        ReleaseTerminalCleanup(claim.nCleanupSlot);
        ::close(claim.fd);  // Linux frees the descriptor even when close reports EINTR
    }
    claim.fd = -1;
    claim.bExclusiveSet = false;
    claim.nCleanupSlot = -1;
}
