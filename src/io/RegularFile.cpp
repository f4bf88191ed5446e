#include "RegularFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "SaveLeftovers.h"

namespace {

std::string Reason(const char* what, const std::string& path, const std::string& why) {
    return std::string(what) + " '" + path + "': " + why;
}

}  // namespace

const char* NotRegularFileReason(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    return "not a regular file";
}

int OpenRegularFile(const std::string& path, std::string* error) {
    // A file this program was rewriting in place when it was stopped is put back from its
    // backup first (see SaveLeftovers.h), so a torn file is never read as it is.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        const std::string full = real;  // the folder the file really lies in
        ::free(real);
        const size_t slash = full.find_last_of('/');
        RecoverBackupsIn(slash == 0 ? "/" : full.substr(0, slash));
    }
    // O_NONBLOCK only for the open itself: a FIFO would otherwise wait here for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = Reason("Cannot open", path, std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        if (error) *error = Reason("Cannot open", path, std::strerror(err));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = Reason("Cannot open", path, NotRegularFileReason(st.st_mode));
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* bytes,
                     std::string* error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return false;
    std::vector<uint8_t> out;
    int err = 0;
    try {
        uint8_t buf[65536];
        while (out.size() < maxBytes) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            if (n == 0) break;
            const size_t take = std::min(static_cast<size_t>(n), maxBytes - out.size());
            out.insert(out.end(), buf, buf + take);
        }
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    }
    ::close(fd);
    if (err) {
        if (error) *error = Reason("Cannot read", path, std::strerror(err));
        return false;
    }
    *bytes = std::move(out);
    return true;
}
