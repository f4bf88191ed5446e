#include "TerminalDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kInUse = "it is in use by another program";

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
        if (err == EWOULDBLOCK) return Refused(claim, std::string(kInUse) + " (it holds the lock)");
        return Refused(claim, std::string("it cannot be locked: ") + std::strerror(err));
    }
    // Already exclusive means another program holds it: only the superuser gets this far then.
    int exclusive = 0;
    if (::ioctl(claim.fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
        return Refused(claim, std::string(kInUse) + " (it holds the device exclusively)");
    // Exclusive use: any later open of the device fails with EBUSY (except the superuser's).
    claim.bExclusiveSet = ::ioctl(claim.fd, TIOCEXCL) == 0;
    return claim;
}

void ReleaseTerminal(STerminalClaim& claim) {
    if (claim.fd >= 0) {
        // The exclusive flag lives with the terminal, not the descriptor: left set, it would
        // refuse the next open while the far end of a pseudo-terminal holds it.
        if (claim.bExclusiveSet) (void)::ioctl(claim.fd, TIOCNXCL);
        ::close(claim.fd);  // Linux frees the descriptor even when close reports EINTR
    }
    claim.fd = -1;
    claim.bExclusiveSet = false;
}
