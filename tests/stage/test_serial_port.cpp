// The serial line on a pseudo-terminal: bytes on the wire, line settings, status texts.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "AsOrdinaryUser.h"
#include "PtyPair.h"
#include "doc/DocTestSupport.h"
#include "stage/SerialPort.h"

namespace {

using Status = std::pair<std::string, bool>;

struct CStatusLog {
    std::vector<Status> texts;
    StatusSink Sink() {
        return [this](const std::string& text, bool error) { texts.emplace_back(text, error); };
    }
};

TEST(FrameCommandLine, PlainAndChecksumForms) {
    struct Case {
        std::string command;
        bool checksum;
        std::string wire;
    };
    const Case cases[] = {
        {"mgw 1280", false, "mgw 1280\r\n"},
        {"", false, "\r\n"},
        {"abc", true, "!abc47\r\n"},        // 0x21 + 0x61 + 0x62 + 0x63 = 0x147
        {"", true, "!21\r\n"},              // the "!" alone
        {"zzz", true, "!zzz8F\r\n"},        // 0x21 + 3 * 0x7A = 0x18F: modulo 256
        {"\xff", true, "!\xff" "20\r\n"},   // bytes count unsigned: 0x21 + 0xFF = 0x120
        {"mgw 5 \n", false, "mgw 5 \n\r\n"},  // a line feed in the command stays, CR LF follows
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameCommandLine(c.command, c.checksum), c.wire) << c.command;
}

TEST(SerialPort, SendsWholeLinesRawOnTheWire) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CStatusLog log;
    CSerialPort port;
    port.Open(pty.Path(), log.Sink());
    ASSERT_TRUE(port.IsOpen());
    // A line feed inside a command would come out as CR LF if the line were left cooked.
    EXPECT_TRUE(port.Send("mgw 5 \n", false));
    EXPECT_TRUE(port.Send("abc", true));
    EXPECT_TRUE(port.Send("", false));
    EXPECT_EQ(pty.Take(), "mgw 5 \n\r\n!abc47\r\n\r\n");
    port.Close();
    EXPECT_FALSE(port.IsOpen());

    const std::vector<Status> expected = {
        {"COM-Schnittstelle öffnen ...", false},
        {"Schreiben 'mgw 5 \n'", false},
        {"Schreiben 'abc'", false},
        {"Schreiben ''", false},
        {"COM-Schnittstelle schließen ...", false},
    };
    EXPECT_EQ(log.texts, expected);
}

TEST(SerialPort, SetsRaw38400EightNoneOneWithoutFlowControl) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CSerialPort port;
    port.Open(pty.Path(), nullptr);
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B38400);
    EXPECT_EQ(cfgetispeed(&tio), B38400);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), 0u);
    port.Close();
}

TEST(SerialPort, MissingPortReportsAllThreeOpenErrorsThenFailsToWrite) {
    CStatusLog log;
    CSerialPort port;
    port.Open("/dev/zonalyze-no-such-port", log.Sink());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Send("mgw 1", false));
    port.Close();
    const std::vector<Status> expected = {
        {"COM-Schnittstelle öffnen ...", false},
        {"Fehler 01 beim Öffnen von '/dev/zonalyze-no-such-port'", true},
        {"Fehler 02 beim Öffnen von '/dev/zonalyze-no-such-port'", true},
        {"Fehler 03 beim Öffnen von '/dev/zonalyze-no-such-port'", true},
        {"Schreiben 'mgw 1'", false},
        {"Fehler beim Schreiben von 'mgw 1'", true},
        {"COM-Schnittstelle schließen ...", false},
    };
    EXPECT_EQ(log.texts, expected);
}

// Anything that is no terminal is refused before a byte reaches it, however it is named.
TEST(SerialPort, OnlyATerminalIsOpened) {
    CScratchDir dir;
    const std::string file = dir.File("zonalyze.lum");
    const std::string precious = "LUM\x01 a test that must survive a wrong port name";
    ASSERT_TRUE(WriteBytes(file, std::vector<uint8_t>(precious.begin(), precious.end())));
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader at the FIFO's other end would see whatever the line wrote.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string link = dir.File("link-to-file");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {file, "it is a regular file, not a serial device"},
        {link, "it is a regular file, not a serial device"},
        {fifo, "it is a FIFO, not a serial device"},
        {dir.Path(), "it is a folder, not a serial device"},
        {"/dev/null", "it is a device but not a terminal, so no serial line"},
        {"/dev/zonalyze-no-such-port", "No such file or directory"},
    };
    for (const Case& c : cases) {
        CStatusLog log;
        CSerialPort port;
        EXPECT_FALSE(port.Open(c.path, log.Sink())) << c.path;
        EXPECT_FALSE(port.IsOpen()) << c.path;
        EXPECT_EQ(port.LineError(), "'" + c.path + "' could not be opened: " + c.reason);
        EXPECT_FALSE(port.Send("mf gsa 0", false)) << c.path;
        EXPECT_EQ(port.LastWriteError(), port.LineError());
        port.Close();
        const std::vector<Status> expected = {
            {"COM-Schnittstelle öffnen ...", false},
            {"Fehler 01 beim Öffnen von '" + c.path + "'", true},
            {"Fehler 02 beim Öffnen von '" + c.path + "'", true},
            {"Fehler 03 beim Öffnen von '" + c.path + "'", true},
            {"Schreiben 'mf gsa 0'", false},
            {"Fehler beim Schreiben von 'mf gsa 0'", true},
            {"COM-Schnittstelle schließen ...", false},
        };
        EXPECT_EQ(log.texts, expected) << c.path;
    }
    EXPECT_EQ(ReadText(file), precious);
    char c;
    EXPECT_EQ(::read(reader, &c, 1), 0);  // no writer ever came: nothing, not even an open
    ::close(reader);
}

TEST(SerialPort, LinkToATerminalWorks) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CScratchDir dir;
    const std::string link = dir.File("usb-stepper-if00");  // as in /dev/serial/by-id
    ASSERT_EQ(::symlink(pty.Path().c_str(), link.c_str()), 0);
    CSerialPort port;
    ASSERT_TRUE(port.Open(link, nullptr)) << port.LineError();
    EXPECT_TRUE(port.Send("mf gsa 0", false));
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    port.Close();
}

TEST(SerialPort, WriteFailsOnceTheFarEndHasClosedAndTheLineStaysFailed) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CStatusLog log;
    CSerialPort port;
    ASSERT_TRUE(port.Open(pty.Path(), log.Sink()));
    EXPECT_TRUE(port.Send("mgs 64", false));
    EXPECT_EQ(port.LinesSent(), 1);
    pty.CloseMaster();
    EXPECT_FALSE(port.Send("mgs 64", true));
    EXPECT_TRUE(port.LastWriteFailed());
    EXPECT_EQ(port.LastWriteError(), "Input/output error");
    EXPECT_EQ(port.LineError(), "writing 'mgs 64' to '" + pty.Path() +
                                    "' failed (Input/output error), and the line takes nothing "
                                    "until it is opened again");
    ASSERT_FALSE(log.texts.empty());
    // The text quotes the command as given, without framing or checksum.
    EXPECT_EQ(log.texts.back(), Status("Fehler beim Schreiben von 'mgs 64'", true));
    EXPECT_FALSE(port.Send("mgn 1", false));
    EXPECT_EQ(port.LastWriteError(), port.LineError());
    EXPECT_EQ(port.LinesSent(), 1);
    port.Close();
    EXPECT_EQ(port.LineError(), "");
}

TEST(SerialPort, ClosedPortNeverWritesIntoAReusedDescriptor) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CSerialPort port;
    port.Open(pty.Path(), nullptr);
    ASSERT_TRUE(port.IsOpen());
    port.Close();
    port.Close();  // a second close must not close someone else's descriptor
    // The lowest free descriptors go to the pipe, the port's old number among them.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    EXPECT_FALSE(port.Send("mgw 1", false));
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), -1);  // nothing arrived
    EXPECT_NE(::fcntl(fds[1], F_GETFD), -1);  // and the pipe is still there
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(pty.Take(), "");
}

// Two programs writing to one controller would interleave their lines. A second opener is
// refused by the exclusive flag (an ordinary user) or by the lock (the superuser, whom the flag
// does not stop), and its refusal leaves the holder's protection in place.
TEST(SerialPort, OneProgramAtATimeAndNoLockIsClearedByAnother) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(::chmod(pty.Path().c_str(), 0666), 0);  // nobody could not open it at all
    auto exclusive = [&pty] {
        int flag = -1;
        return ::ioctl(pty.Slave(), TIOCGEXCL, &flag) == 0 ? flag : -1;
    };
    const std::string inUse = "'" + pty.Path() + "' could not be opened: it is in use by another program";
    // This process is the other program each time: its own lock, or its own descriptor.
    const std::string me = std::to_string(::getpid());

    CSerialPort first;
    ASSERT_TRUE(first.Open(pty.Path(), nullptr));
    EXPECT_EQ(exclusive(), 1);

    const std::string path = pty.Path();
    EXPECT_EQ(RunAsOrdinaryUser([&path] {
                  CSerialPort other;
                  other.Open(path, nullptr);
                  std::string why = other.LineError();
                  other.Close();
                  return why;
              }),
              inUse + " (process " + me + " holds its lock)");

    CStatusLog log;
    CSerialPort second;  // this process runs as root: only the lock stops it
    EXPECT_FALSE(second.Open(pty.Path(), log.Sink()));
    EXPECT_EQ(second.LineError(), inUse + " (process " + me + " holds its lock)");
    EXPECT_EQ(log.texts[1], Status("Fehler 01 beim Öffnen von '" + pty.Path() + "'", true));
    EXPECT_FALSE(second.Send("mgw 1", false));
    second.Close();
    EXPECT_EQ(exclusive(), 1);  // still the first one's
    EXPECT_TRUE(first.Send("mf gsa 0", false));
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    first.Close();
    EXPECT_EQ(exclusive(), 0);  // the terminal outlives the close and must not stay locked

    // Another program's exclusive flag, while it has the terminal open, or its lock, refuses
    // even the superuser, and is left as it was.
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCEXCL), 0);
    EXPECT_FALSE(first.Open(pty.Path(), nullptr));
    EXPECT_EQ(first.LineError(), inUse + " (process " + me + " has it open in exclusive mode)");
    first.Close();
    EXPECT_EQ(exclusive(), 1);
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCNXCL), 0);
    const int locker = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(locker, 0);
    ASSERT_EQ(::flock(locker, LOCK_EX), 0);
    EXPECT_FALSE(first.Open(pty.Path(), nullptr));
    EXPECT_EQ(first.LineError(), inUse + " (process " + me + " holds its lock)");
    first.Close();
    EXPECT_EQ(exclusive(), 0);
    ::close(locker);

    // Free again: opens, writes, and the next program finds it free after the close.
    EXPECT_TRUE(first.Open(pty.Path(), nullptr));
    EXPECT_TRUE(first.Send("mgw 1", false));
    EXPECT_EQ(pty.Take(), "mgw 1\r\n");
    first.Close();
    EXPECT_EQ(RunAsOrdinaryUser([&path] {
                  CSerialPort other;
                  const bool ok = other.Open(path, nullptr) && other.Send("mgw 2", false);
                  other.Close();
                  return ok ? std::string("ok") : other.LineError();
              }),
              "ok");
    EXPECT_EQ(pty.Take(), "mgw 2\r\n");
}

TEST(SerialPort, PortTheUserMayNotOpenSaysSo) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ASSERT_EQ(::chmod(pty.Path().c_str(), 0600), 0);  // root's alone, as a tty of group dialout
    const std::string path = pty.Path();
    EXPECT_EQ(RunAsOrdinaryUser([&path] {
                  CSerialPort port;
                  port.Open(path, nullptr);
                  return port.LineError();
              }),
              "'" + path + "' could not be opened: Permission denied (on Debian, serial devices "
                           "belong to the group dialout)");
}

}  // namespace
