// The serial line on a pseudo-terminal: bytes on the wire, line settings, status texts.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "PtyPair.h"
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

TEST(SerialPort, DeviceThatIsNoTerminalFailsReadingAndWritingSettings) {
    CStatusLog log;
    CSerialPort port;
    port.Open("/dev/null", log.Sink());
    const std::vector<Status> expected = {
        {"COM-Schnittstelle öffnen ...", false},
        {"Fehler 02 beim Öffnen von '/dev/null'", true},
        {"Fehler 03 beim Öffnen von '/dev/null'", true},
    };
    EXPECT_EQ(log.texts, expected);
    EXPECT_TRUE(port.Send("x", false));  // it stays open with what it has
    port.Close();
}

TEST(SerialPort, WriteFailsOnceTheFarEndHasClosed) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CStatusLog log;
    CSerialPort port;
    port.Open(pty.Path(), log.Sink());
    ASSERT_TRUE(port.IsOpen());
    pty.CloseMaster();
    EXPECT_FALSE(port.Send("mgs 64", true));
    ASSERT_FALSE(log.texts.empty());
    // The text quotes the command as given, without framing or checksum.
    EXPECT_EQ(log.texts.back(), Status("Fehler beim Schreiben von 'mgs 64'", true));
    port.Close();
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

TEST(SerialPort, OpenIsExclusiveAndReopensAfterClose) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CSerialPort first;
    first.Open(pty.Path(), nullptr);
    ASSERT_TRUE(first.IsOpen());
    if (::geteuid() != 0) {  // the superuser may open an exclusive terminal all the same
        CStatusLog log;
        CSerialPort second;
        second.Open(pty.Path(), log.Sink());
        EXPECT_FALSE(second.IsOpen());
        ASSERT_GE(log.texts.size(), 2u);
        EXPECT_EQ(log.texts[1], Status("Fehler 01 beim Öffnen von '" + pty.Path() + "'", true));
        second.Close();
    }
    first.Close();
    // The terminal outlives the close (its far end holds it), and must not stay locked.
    CStatusLog log;
    first.Open(pty.Path(), log.Sink());
    EXPECT_TRUE(first.Send("mf gsa 0", false));
    EXPECT_EQ(log.texts.size(), 2u);  // opening and writing, no error
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    first.Close();
}

}  // namespace
