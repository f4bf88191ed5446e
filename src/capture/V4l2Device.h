// The narrow seam between the capture logic and a video device: the handful of calls a V4L2
// streaming capture makes, plus the millisecond clock that times the frames. The real one goes
// through libv4l2, which converts any webcam format to the 24-bit BGR the frame DIB carries; a
// test stands a scripted device in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CV4l2Device {
public:
    virtual ~CV4l2Device() = default;

    // The POSIX calls' contracts: -1 (MAP_FAILED for Mmap) with errno set on failure.
    virtual int Open(const std::string& path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Mmap(size_t length, int prot, int flags, int fd, int64_t offset) = 0;
    virtual int Munmap(void* start, size_t length) = 0;
    // Waits at most timeoutMs for fd to become readable (a filled buffer to dequeue):
    // 1 readable, 0 timed out, -1 with errno on failure.
    virtual int Select(int fd, int timeoutMs) = 0;

    // Milliseconds of a monotonic clock, wrapping at 2^32 like a 32-bit tick count.
    virtual uint32_t NowMs() = 0;
    // The video device nodes of the machine ("/dev/video0", ...), in number order.
    virtual std::vector<std::string> DevicePaths() = 0;
};

// libv4l2 on the machine's devices, the steady clock, /dev/video* listed.
class CLibV4l2Device : public CV4l2Device {
public:
    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(size_t length, int prot, int flags, int fd, int64_t offset) override;
    int Munmap(void* start, size_t length) override;
    int Select(int fd, int timeoutMs) override;
    uint32_t NowMs() override;
    std::vector<std::string> DevicePaths() override;
};

// The process's one real device seam.
CV4l2Device& DefaultV4l2Device();
