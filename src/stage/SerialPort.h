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

    // Opens a terminal device for this program alone and sets 38400 8N1 raw, no flow control.
    // Always runs all its steps and reports failures as status texts; true when the line is
    // ready for commands, false with LineError() saying why not. Anything that is no terminal
    // (a file, a FIFO, /dev/null) and a terminal another program holds are refused before a
    // byte or a setting reaches them; an exclusive mode a killed program left is taken over by
    // the superuser and explained to others (see TerminalDevice.h).
    bool Open(const std::string& portName, StatusSink status);
    void Close();
    // Writes command + CR LF (or "!" command checksum CR LF); false when the write failed,
    // with LastWriteError() saying why.
    bool Send(const std::string& command, bool checksum);

    bool IsOpen() const { return m_hPort >= 0; }
    // Lines the driver took since construction, and whether the last Send failed.
    int64_t LinesSent() const { return m_nLinesSent; }
    bool LastWriteFailed() const { return m_bLastWriteFailed; }
    // Why the last Send failed ("Input/output error", "the line stalled for 5 s"); empty after
    // a Send that went out.
    const std::string& LastWriteError() const { return m_strWriteError; }
    // Why the line takes no commands now, naming the port: it did not open, or a write failed
    // since it was opened. Empty while the line is usable. Cleared only by Close and a good
    // Open: a line that failed once, stalled or cut off, stays failed until it is reopened.
    const std::string& LineError() const { return m_strLineError; }

    // Set by an Open that took the port over from a program that was killed while it held it
    // (its exclusive mode left behind, its lock gone): what was found, naming the port.
    const std::string& TakenOver() const { return m_strTakenOver; }

    // How long one line may wait for room in the driver before the line counts as stalled.
    int m_nWriteTimeoutMs = 5000;

protected:
    void ReportStatus(int controlId, const std::string& text, bool error);

    StatusSink m_pStatusWnd;
    int m_hPort = -1;
    // Between Open and Close, also when the device failed to open (m_hPort is then -1).
    bool m_bOpen = false;
    int64_t m_nLinesSent = 0;
    bool m_bLastWriteFailed = false;

private:
    void ReleaseDevice();

    // This line set the terminal's exclusive flag, so only this line may clear it again.
    bool m_bExclusiveSet = false;
    int m_nCleanupSlot = -1;  // the descriptor's entry for the signal handler
    std::string m_strTakenOver;
    std::string m_strPortName;
    std::string m_strWriteError;
    std::string m_strLineError;
};

// The bytes of one line on the wire, framing and line end included.
std::string FrameCommandLine(const std::string& command, bool checksum);
