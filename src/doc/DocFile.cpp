// Saving and loading the .lum test data file; its layout is in DocSerialize.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "LumetryDoc.h"
#include "io/RegularFile.h"

namespace {

std::string Reason(const std::string& path, int err) {
    return "'" + path + "': " + std::strerror(err);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool CLumetryDoc::SaveFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    try {
        bytes = SerializeToBytes();
    } catch (const std::bad_alloc&) {
        if (error) *error = "Not enough memory to save the test data.";
        return false;
    }

    // Written beside the target and renamed over it, so a failed save leaves the old file
    // whole and no partial file behind.
    static std::atomic<unsigned> s_nCounter{0};
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(s_nCounter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error) *error = "Cannot create " + Reason(path, errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (error) *error = "Cannot write " + Reason(path, err);
        return false;
    }
    m_strPathName = path;
    m_bResultsUnsaved = false;
    return true;
}

bool CLumetryDoc::LoadFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, kMaxLumFileSize, &bytes, error)) return false;
    if (!SerializeFromBytes(bytes, error)) return false;
    m_strPathName = path;
    m_bResultsUnsaved = false;
    return true;
}

std::string CLumetryDoc::GetTitle() const {
    if (m_strPathName.empty()) return "Zonalyze";
    const size_t slash = m_strPathName.find_last_of('/');
    return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}
