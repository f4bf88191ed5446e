#include "SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr int kStatusControl = 1000;

// The controller drains its input at 38400 baud, about 3.8 bytes a millisecond, so a full
// kernel output buffer empties within about a second. A line that still can't be handed
// over after this long will not go out: the device is stuck or gone.
constexpr int kWriteTimeoutMs = 5000;

// Raw 38400 8N1 without flow control: the stepper controller reads plain ASCII lines and
// never answers, so nothing may translate CR or LF, echo, or wait for a handshake line.
void ApplyLineSettings(termios& tio) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONLRET);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
}

// tcsetattr succeeds when any one of the changes took; read back what matters on the wire.
bool LineSettingsHeld(int fd) {
    termios now{};
    if (tcgetattr(fd, &now) != 0) return false;
    return (now.c_cflag & CSIZE) == CS8 && (now.c_cflag & (PARENB | CSTOPB | CRTSCTS)) == 0 &&
           (now.c_oflag & OPOST) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0 &&
           (now.c_iflag & (IXON | ICRNL | INLCR | IGNCR)) == 0 && cfgetospeed(&now) == B38400;
}

// Hands the whole buffer to the driver. The descriptor is non-blocking, so a full output
// buffer waits in poll with a deadline instead of hanging the program for good.
bool WriteAll(int fd, const std::string& bytes) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno != EINTR) return false;
            if (r == 0) return false;
            continue;  // writable, hung up or in error: the next write tells which
        }
        return false;  // a real error (EIO once the far end is gone), or a write of nothing
    }
    return true;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string FrameCommandLine(const std::string& command, bool checksum) {
    std::string line;
    if (checksum) {
        line = "!" + command;
        unsigned sum = 0;
        for (char c : line) sum += static_cast<unsigned char>(c);
        sum &= 0xFFu;
        line += kHexDigits[sum >> 4];
        line += kHexDigits[sum & 0x0Fu];
    } else {
        line = command;
    }
    line += "\r\n";
    return line;
}

CSerialPort::~CSerialPort() {
    // The owner closes first; this only keeps a descriptor from leaking when it did not.
    // No status text: the sink may belong to an object already gone.
    if (m_hPort >= 0) ::close(m_hPort);
}

void CSerialPort::ReportStatus(int controlId, const std::string& text, bool error) {
    (void)controlId;  // one text line only; the id names it for a status window
    if (m_pStatusWnd) m_pStatusWnd(text, error);
}

void CSerialPort::Open(const std::string& portName, StatusSink status) {
    if (m_hPort >= 0) ::close(m_hPort);  // a second Open must not leak the first line
    m_hPort = -1;
    m_pStatusWnd = std::move(status);
    m_bOpen = true;
    ReportStatus(kStatusControl, "COM-Schnittstelle öffnen ...", false);

    // O_NONBLOCK: without carrier a modem line's open would wait for DCD forever, and the
    // writes wait in poll with a deadline (see WriteAll). O_NOCTTY: the controller must never
    // become this process's controlling terminal.
    m_hPort = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_hPort < 0) {
        ReportStatus(kStatusControl, "Fehler 01 beim Öffnen von '" + portName + "'", true);
    } else {
        // Exclusive use: a second open of the device now fails with EBUSY.
        (void)::ioctl(m_hPort, TIOCEXCL);
    }

    termios tio{};
    if (m_hPort < 0 || tcgetattr(m_hPort, &tio) != 0)
        ReportStatus(kStatusControl, "Fehler 02 beim Öffnen von '" + portName + "'", true);
    ApplyLineSettings(tio);
    if (m_hPort < 0 || tcsetattr(m_hPort, TCSANOW, &tio) != 0 || !LineSettingsHeld(m_hPort)) {
        ReportStatus(kStatusControl, "Fehler 03 beim Öffnen von '" + portName + "'", true);
    } else {
        // DTR and RTS dropped: the controller takes no handshake. A pseudo-terminal has no
        // modem lines and refuses this, which costs nothing.
        int lines = TIOCM_DTR | TIOCM_RTS;
        (void)::ioctl(m_hPort, TIOCMBIC, &lines);
    }
}

void CSerialPort::Close() {
    if (!m_bOpen) return;  // nothing was opened
    ReportStatus(kStatusControl, "COM-Schnittstelle schließen ...", false);
    if (m_hPort >= 0) {
        // The exclusive flag lives with the terminal, not the descriptor: while the far end of
        // a pseudo-terminal holds it, it would refuse the next Open.
        (void)::ioctl(m_hPort, TIOCNXCL);
        ::close(m_hPort);  // Linux frees the descriptor even when close reports EINTR
    }
    // Descriptor numbers are reused at once: a stale one would write into some other file.
    m_hPort = -1;
    m_bOpen = false;
}

bool CSerialPort::Send(const std::string& command, bool checksum) {
    const std::string line = FrameCommandLine(command, checksum);
    ReportStatus(kStatusControl, "Schreiben '" + command + "'", false);
    if (m_hPort < 0 || !WriteAll(m_hPort, line)) {
        m_bLastWriteFailed = true;
        ReportStatus(kStatusControl, "Fehler beim Schreiben von '" + command + "'", true);
        return false;
    }
    m_bLastWriteFailed = false;
    ++m_nLinesSent;
    return true;
}
