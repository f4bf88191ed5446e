/*
 * Forwards the device calls to libv4l2 and adds what a capture loop needs around them: ioctls
 * repeated after a signal, a bounded wait for a frame, a millisecond clock and a listing of the
 * video nodes. The object keeps no state, so the descriptor from Open has to be passed to each
 * later call and finally to Close.
 */
#include "V4l2Device.h"

#include <libv4l2.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

int CLibV4l2Device::Open(const std::string& path, int flags) {
    return v4l2_open(path.c_str(), flags);
}

int CLibV4l2Device::Close(int fd) { return v4l2_close(fd); }

int CLibV4l2Device::Ioctl(int fd, unsigned long request, void* arg) {
    // A signal arriving mid-call is no failure of the device; V4L2 calls are safe to repeat.
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

void* CLibV4l2Device::Mmap(size_t length, int prot, int flags, int fd, int64_t offset) {
    return v4l2_mmap(nullptr, length, prot, flags, fd, offset);
}

int CLibV4l2Device::Munmap(void* start, size_t length) { return v4l2_munmap(start, length); }

int CLibV4l2Device::Select(int fd, int timeoutMs) {
    // poll in place of select: a descriptor above FD_SETSIZE would overrun an fd_set.
    pollfd p{fd, POLLIN, 0};
    // A negative timeout would make poll wait for ever, so it becomes 0, an immediate check.
    const int r = poll(&p, 1, std::max(timeoutMs, 0));
    if (r <= 0) return r;
    // A vanished device reports POLLERR/POLLHUP; the dequeue that follows names the errno.
    return 1;
}

uint32_t CLibV4l2Device::NowMs() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cast keeps the low 32 bits. Unsigned differences stay right across the wrap: 5 -
    // 4294967290 gives 11 ms.
    return static_cast<uint32_t>(ms.count());
}

std::vector<std::string> CLibV4l2Device::DevicePaths() {
    std::vector<std::pair<unsigned long, std::string>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 5 || name.compare(0, 5, "video") != 0) continue;
        const std::string digits = name.substr(5);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // The number comes first in the pair so that the sort puts video2 before video10, which
        // sorting by name would reverse.
        found.emplace_back(std::strtoul(digits.c_str(), nullptr, 10), it->path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

CV4l2Device& DefaultV4l2Device() {
    static CLibV4l2Device device;
    return device;
}
