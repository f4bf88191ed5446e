// Whole automatic tests against the model stand, with the axes on a serial line (a
// pseudo-terminal standing in for the stepper controller) and with the axes moved by hand.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "doc/CommandTable.h"
#include "test_sequence_stand.h"

namespace {


// The controller's end of the line: records every byte that arrives.
class CPtyController {
public:
    CPtyController() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) return;
        m_name = name;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~CPtyController() {
        if (m_master >= 0) ::close(m_master);
        if (m_slave >= 0) ::close(m_slave);  // held open so the line never hangs up meanwhile
    }
    CPtyController(const CPtyController&) = delete;
    CPtyController& operator=(const CPtyController&) = delete;

    const std::string& Name() const { return m_name; }
    // Everything that arrived since the last call.
    std::string Drain() {
        std::string out;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        m_received += out;
        return out;
    }
    const std::string& Received() const { return m_received; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
    std::string m_received;
};

class StagedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        host.rocAnswers.push_back(1500.0);
    }
    CInScratchDir dir;
    CScriptedHost host;
    CModelStand stand;
};

TEST_F(StagedTest, AutomaticAxesSendTheirLinesFromStartToReport) {
    CPtyController line;
    ASSERT_FALSE(line.Name().empty());
    host.port = line.Name();
    CLumetryDoc doc(host);
    CModelStand::LocateMirror(doc);
    doc.m_nRocSteps = 3;
    doc.m_nZones = 8;
    doc.AllocateZoneArrays(false);

    const CommandContext ctx{doc, false, true};
    ASSERT_TRUE(QueryCommand(kCmdRocAutomatic, ctx).enabled);
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdRocAutomatic));
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdKnifeAutomatic));
    EXPECT_TRUE(QueryCommand(kCmdRocAutomatic, ctx).checked);
    EXPECT_FALSE(QueryCommand(kCmdRocManual, ctx).checked);
    EXPECT_EQ(line.Drain(), "mf gsa 0\r\n");

    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdStartTest));
    // Lines are read as they come, tick by tick, so the pseudo-terminal's buffer never fills.
    RunTest(doc, stand, 2000, [&](int) { line.Drain(); });
    line.Drain();
    ASSERT_FALSE(doc.m_bTestRunning);

    // Two knife steps of 1/400 mm out (64 microsteps at 25600 per mm), then two ROC steps of
    // 0.05 mm away from the mirror; nothing else, and no prompt.
    EXPECT_EQ(line.Received(), "mf gsa 0\r\nmgs 64\r\nmgs 64\r\nmgw 1280\r\nmgw 1280\r\n");
    EXPECT_EQ(host.messages, (std::vector<std::string>{kCompleted}));
    EXPECT_TRUE(FileExists("zonalyze.txt"));
    EXPECT_TRUE(doc.m_bResults);
}

TEST_F(StagedTest, TooBrightImageSendsTheKnifeInwards) {
    CPtyController line;
    ASSERT_FALSE(line.Name().empty());
    host.port = line.Name();
    CLumetryDoc doc(host);
    CModelStand::LocateMirror(doc);
    doc.m_nRocSteps = 2;
    doc.AllocateZoneArrays(false);
    stand.baseBrightness = 144.0;  // 144, 134, then 124 lies in the band
    doc.m_pStage->SetKnifeAutomatic(true);
    doc.OnStartTest();
    RunTest(doc, stand, 2000, [&](int) { line.Drain(); });
    line.Drain();
    // The ROC axis stays manual: its one move is a prompt, the knife's lines go on the wire.
    EXPECT_EQ(line.Received(), "mf gsa 0\r\nmgn 64\r\nmgn 64\r\n");
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], "Move ROC by 0.0500 (away from mirror) to Position 1500.0500 !");
    EXPECT_EQ(host.messages[1], kCompleted);
}

TEST_F(StagedTest, ManualAxesPromptEveryMove) {
    CLumetryDoc doc(host);
    CModelStand::LocateMirror(doc);
    doc.m_nRocSteps = 3;
    doc.m_nZones = 8;
    doc.AllocateZoneArrays(false);
    const CommandContext ctx{doc, false, true};
    // No port: the axes can only be manual.
    EXPECT_FALSE(QueryCommand(kCmdRocAutomatic, ctx).enabled);
    EXPECT_FALSE(QueryCommand(kCmdKnifeAutomatic, ctx).enabled);

    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdStartTest));
    RunTest(doc, stand);
    ASSERT_FALSE(doc.m_bTestRunning);
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "Move KNIFE by 0.0025 (brighter) to Position 0.0025 !",
                                 "Move KNIFE by 0.0025 (brighter) to Position 0.0050 !",
                                 "Move ROC by 0.0500 (away from mirror) to Position 1500.0500 !",
                                 "Move ROC by 0.0500 (away from mirror) to Position 1500.1000 !",
                                 kCompleted,
                             }));
    EXPECT_TRUE(FileExists("zonalyze.txt"));
}

}  // namespace
