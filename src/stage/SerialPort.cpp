#include "SerialPort.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "TerminalDevice.h"

namespace {

constexpr int kStatusControl = 1000;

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

std::string Seconds(int ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// Hands the whole buffer to the driver; returns why it could not, or nothing. The descriptor
// is non-blocking, so a full output buffer waits in poll with a deadline instead of hanging
// the program for good. The controller drains its input at 38400 baud, about 3.8 bytes a
// millisecond, so a full kernel buffer empties within about a second: a line that still
// can't be handed over after timeoutMs will not go out, the device is stuck or gone.
std::optional<std::string> WriteAll(int fd, const std::string& bytes, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string stalled = "the line stalled for " + Seconds(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return std::string("the driver took nothing");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return std::string(std::strerror(errno));  // EIO once the far end is gone
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return stalled;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR) return std::string(std::strerror(errno));
        if (r == 0) return stalled;
        // Writable, hung up or in error: the next write tells which.
    }
    return std::nullopt;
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
    // The owner closes first; this only keeps a descriptor (and its locks) from outliving the
    // object when it did not. No status text: the sink may belong to an object already gone.
    ReleaseDevice();
}

void CSerialPort::ReleaseDevice() {
    STerminalClaim claim;
    claim.fd = m_hPort;
    claim.bExclusiveSet = m_bExclusiveSet;
    claim.nCleanupSlot = m_nCleanupSlot;
    ReleaseTerminal(claim);
    // Descriptor numbers are reused at once: a stale one would write into some other file.
    m_hPort = -1;
    m_bExclusiveSet = false;
    m_nCleanupSlot = -1;
}

void CSerialPort::ReportStatus(int controlId, const std::string& text, bool error) {
    (void)controlId;  // one text line only; the id names it for a status window
    if (m_pStatusWnd) m_pStatusWnd(text, error);
}

bool CSerialPort::Open(const std::string& portName, StatusSink status) {
    ReleaseDevice();  // a second Open must not leak the first line, nor keep its locks
    m_pStatusWnd = std::move(status);
    m_strPortName = portName;
    m_bOpen = true;
    m_strLineError.clear();
    ReportStatus(kStatusControl, "COM-Schnittstelle öffnen ...", false);

    STerminalClaim claim = ClaimTerminal(portName);
    m_hPort = claim.fd;
    m_bExclusiveSet = claim.bExclusiveSet;
    m_nCleanupSlot = claim.nCleanupSlot;
    m_strTakenOver.clear();
    if (!claim.strTakenOver.empty()) {
        m_strTakenOver = "'" + portName + "': " + claim.strTakenOver;
        ReportStatus(kStatusControl,
                     "Schnittstelle '" + portName +
                         "' übernommen: ein beendetes Programm hatte sie exklusiv belegt",
                     false);
    }
    if (m_hPort < 0) {
        m_strLineError = "'" + portName + "' could not be opened: " + claim.strError;
        ReportStatus(kStatusControl, "Fehler 01 beim Öffnen von '" + portName + "'", true);
    }

    termios tio{};
    if (m_hPort < 0 || tcgetattr(m_hPort, &tio) != 0) {
        const int err = errno;
        if (m_strLineError.empty())
            m_strLineError = "the settings of '" + portName + "' could not be read: " +
                             std::strerror(err);
        ReportStatus(kStatusControl, "Fehler 02 beim Öffnen von '" + portName + "'", true);
    }
    ApplyLineSettings(tio);
    const bool bSet = m_hPort >= 0 && tcsetattr(m_hPort, TCSANOW, &tio) == 0;
    const int err = errno;
    if (!bSet || !LineSettingsHeld(m_hPort)) {
        // Lines at another speed or framing would reach the controller as garbage, which it
        // might read as some other command: such a line takes nothing.
        if (m_strLineError.empty())
            m_strLineError = "'" + portName + "' does not take the line settings 38400 8N1" +
                             (bSet ? std::string() : std::string(": ") + std::strerror(err));
        ReportStatus(kStatusControl, "Fehler 03 beim Öffnen von '" + portName + "'", true);
    } else {
        // DTR and RTS dropped: the controller takes no handshake. A pseudo-terminal has no
        // modem lines and refuses this, which costs nothing.
        int lines = TIOCM_DTR | TIOCM_RTS;
        (void)::ioctl(m_hPort, TIOCMBIC, &lines);
    }
    return m_strLineError.empty();
}

void CSerialPort::Close() {
    if (!m_bOpen) return;  // nothing was opened
    ReportStatus(kStatusControl, "COM-Schnittstelle schließen ...", false);
    ReleaseDevice();
    m_bOpen = false;
    m_strLineError.clear();
}

bool CSerialPort::Send(const std::string& command, bool checksum) {
    const std::string line = FrameCommandLine(command, checksum);
    ReportStatus(kStatusControl, "Schreiben '" + command + "'", false);
    std::optional<std::string> failure;
    if (!m_bOpen) {
        failure = "the serial line is not open";
    } else if (!m_strLineError.empty()) {
        // A line that failed once takes nothing until it is opened again: a stalled one would
        // cost the whole timeout on every later move, and behind a line cut short the next
        // one would reach the controller glued to its remains.
        failure = m_strLineError;
    } else if ((failure = WriteAll(m_hPort, line, m_nWriteTimeoutMs))) {
        // What is left of the line in the driver must not go out once the device wakes up.
        (void)tcflush(m_hPort, TCOFLUSH);
        m_strLineError = "writing '" + command + "' to '" + m_strPortName + "' failed (" +
                         *failure + "), and the line takes nothing until it is opened again";
    }
    if (failure) {
        m_bLastWriteFailed = true;
        m_strWriteError = *failure;
        ReportStatus(kStatusControl, "Fehler beim Schreiben von '" + command + "'", true);
        return false;
    }
    m_bLastWriteFailed = false;
    m_strWriteError.clear();
    ++m_nLinesSent;
    return true;
}
