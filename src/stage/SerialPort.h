// The test stand's serial line: write-only command lines to the stepper controller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Receives the line's status texts (German, as the controller firmware's documentation
// names the steps) with an error flag. The desktop program attaches none.
using StatusSink = std::function<void(const std::string& text, bool error)>;

class CSerialPort {
public:
    CSerialPort() = default;
    virtual ~CSerialPort();  // does not close; the owner closes first
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the device exclusively and sets 38400 8N1 raw, no flow control. Always runs all
    // its steps; failures are reported as status texts only.
    void Open(const std::string& portName, StatusSink status);
    void Close();
    // Writes command + CR LF (or "!" command checksum CR LF); false when the write failed.
    bool Send(const std::string& command, bool checksum);

    bool IsOpen() const { return m_hPort >= 0; }
    // Lines the driver took since construction, and whether the last Send failed.
    int64_t LinesSent() const { return m_nLinesSent; }
    bool LastWriteFailed() const { return m_bLastWriteFailed; }

protected:
    void ReportStatus(int controlId, const std::string& text, bool error);

    StatusSink m_pStatusWnd;
    int m_hPort = -1;
    // Between Open and Close, also when the device failed to open (m_hPort is then -1).
    bool m_bOpen = false;
    int64_t m_nLinesSent = 0;
    bool m_bLastWriteFailed = false;
};

// The bytes of one line on the wire, framing and line end included.
std::string FrameCommandLine(const std::string& command, bool checksum);
