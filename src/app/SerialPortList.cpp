/*
 * Finds the serial devices under a device directory and returns their paths in a fixed group
 * order: ttyS ports, USB adapters, ACM devices, then by-id links. The ttyS names are probed by
 * IsRealUartPort first; the others are taken by name alone. Each group is sorted by NaturalLess
 * before it is appended. A directory that cannot be opened adds nothing and raises no error.
 */
#include "SerialPortList.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// An 8250 port without hardware still has a device node and answers TIOCGSERIAL, with the
// type PORT_UNKNOWN. When the node cannot be opened (no permission), sysfs tells: such a
// phantom port hangs off the "serial8250" platform device, a real one off its bus (pnp, pci).
bool IsRealUartPort(const std::string& node, const std::string& sysEntry) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the program's controlling terminal.
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        serial_struct info{};
        const bool answered = ::ioctl(fd, TIOCGSERIAL, &info) == 0;
        ::close(fd);
        // A node that opens but does not answer the ioctl is not decided here; it falls through to
        // the sysfs check.
        if (answered) return info.type != PORT_UNKNOWN;
    }
    std::error_code ec;
    const fs::path device = fs::path(sysEntry) / "device";
    if (!fs::exists(device, ec)) return false;
    const fs::path target = fs::read_symlink(device, ec);
    if (ec) return false;
    return target.filename() != "serial8250";
}

}  // namespace

// Walks both names at once, comparing digit runs as numbers and other characters one by one. For
// ttyS2 against ttyS10 the first four characters match, then the runs have 1 and 2 digits, so
// ttyS2 is less.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Leading zeros aside, the longer run is the larger number.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            // Runs of equal length order as text just as they do by value, so no conversion is
            // needed and a long run cannot overflow.
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with less left comes first; ttyS02 and ttyS2
    // both have nothing left and count as equal.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> ListSerialPorts(const std::string& devDir, const std::string& sysTtyDir) {
    std::vector<std::string> uart, usb, acm, byId;
    std::error_code ec;
    for (fs::directory_iterator it(devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string path = it->path().string();
        if (StartsWith(name, "ttyUSB")) usb.push_back(path);
        else if (StartsWith(name, "ttyACM")) acm.push_back(path);
        else if (StartsWith(name, "ttyS") && name.size() > 4 &&
                 IsRealUartPort(path, sysTtyDir + "/" + name))
            uart.push_back(path);
    }
    const fs::path idDir = fs::path(devDir) / "serial" / "by-id";
    ec.clear();
    for (fs::directory_iterator it(idDir, ec), end; !ec && it != end; it.increment(ec))
        byId.push_back(it->path().string());

    std::vector<std::string> ports;
    for (auto* group : {&uart, &usb, &acm, &byId}) {
        std::sort(group->begin(), group->end(), NaturalLess);
        ports.insert(ports.end(), group->begin(), group->end());
    }
    return ports;
}

std::vector<std::string> ListSerialPorts() {
    return ListSerialPorts("/dev", "/sys/class/tty");
}
