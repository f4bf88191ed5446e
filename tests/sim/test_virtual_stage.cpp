// The virtual stepper controller behind its pseudo-terminal, fed as the program feeds it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/VirtualStage.h"
#include "stage/StageController.h"

namespace {

// The program's end of the line: the slave device, opened as a serial port is.
class CProgramSide {
public:
    explicit CProgramSide(const std::string& path) {
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    }
    ~CProgramSide() { Close(); }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const std::string& bytes) {
        return write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    int m_fd = -1;
};

}  // namespace

TEST(VirtualStage, CarriesOutTheControllerLines) {
    CVirtualStage stage;
    ASSERT_TRUE(stage.IsOpen()) << stage.Error();
    ASSERT_FALSE(stage.SlavePath().empty());
    stage.SetRocPosition(2399.5);
    stage.SetKnifePosition(0.01);
    CProgramSide port(stage.SlavePath());
    ASSERT_TRUE(port.IsOpen());

    struct Case {
        const char* line;
        double roc, knife;  // change in mm
    } cases[] = {
        {"mf gsa 0\r\n", 0, 0},       {"mgw 1280\r\n", 0.05, 0},   {"mge 25600\r\n", -1, 0},
        {"mgs 64\r\n", 0, 0.0025},    {"mgn 256\r\n", 0, -0.01},   {"mgw 0\r\n", 0, 0},
        // The stage controller's class-default formats end in " \n" before the CR LF.
        {"mgw 2560 \n\r\n", 0.1, 0},
    };
    double roc = stage.RocPosition(), knife = stage.KnifePosition();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(port.Write(c.line));
        EXPECT_EQ(stage.Poll(), 1);
        roc += c.roc;
        knife += c.knife;
        EXPECT_NEAR(stage.RocPosition(), roc, 1e-12);
        EXPECT_NEAR(stage.KnifePosition(), knife, 1e-12);
    }
    EXPECT_EQ(stage.InitCommands(), 1);
    EXPECT_EQ(stage.RocMoves(), 4);
    EXPECT_EQ(stage.KnifeMoves(), 2);
    EXPECT_EQ(stage.IgnoredLines(), 0);
    EXPECT_EQ(stage.LastLine(), "mgw 2560");
}

TEST(VirtualStage, IgnoresAndCountsOtherLines) {
    CVirtualStage stage;
    ASSERT_TRUE(stage.IsOpen()) << stage.Error();
    CProgramSide port(stage.SlavePath());
    const std::string junk[] = {"mgw", "mgw -5", "mgw 12a", "mgx 5", "MGW 5", "mf gsa 1",
                                "!mgw 1280A3", "mgw 99999999999999", "hello"};
    for (const std::string& line : junk) ASSERT_TRUE(port.Write(line + "\r\n"));
    // An overlong line without an end is dropped as one line, the next one still counts.
    ASSERT_TRUE(port.Write(std::string(300, 'x') + "\r\nmgs 64\r\n"));
    EXPECT_EQ(stage.Poll(), 1);
    EXPECT_EQ(stage.IgnoredLines(), static_cast<int>(std::size(junk)) + 1);
    EXPECT_EQ(stage.RocPosition(), 0.0);
    EXPECT_NEAR(stage.KnifePosition(), 0.0025, 1e-12);
}

TEST(VirtualStage, AssemblesLinesAcrossPollsAndSurvivesTheProgramReopeningThePort) {
    CVirtualStage stage;
    ASSERT_TRUE(stage.IsOpen()) << stage.Error();
    stage.SetRocStepsPerMm(400);  // a coarser lead screw
    EXPECT_EQ(stage.Poll(), 0);   // nothing pending: returns at once
    {
        CProgramSide port(stage.SlavePath());
        ASSERT_TRUE(port.Write("mgw 2"));
        EXPECT_EQ(stage.Poll(), 0);
        ASSERT_TRUE(port.Write("00\r"));
        EXPECT_EQ(stage.Poll(), 1);
        EXPECT_NEAR(stage.RocPosition(), 0.5, 1e-12);
        ASSERT_TRUE(port.Write("\n"));
    }
    // The program closed its port (both axes manual) and opens it again.
    EXPECT_EQ(stage.Poll(), 0);
    CProgramSide again(stage.SlavePath());
    ASSERT_TRUE(again.IsOpen());
    ASSERT_TRUE(again.Write("mf gsa 0\r\nmge 100\r\n"));
    EXPECT_EQ(stage.Poll(), 2);
    EXPECT_NEAR(stage.RocPosition(), 0.25, 1e-12);
    EXPECT_EQ(stage.IgnoredLines(), 0);
    EXPECT_EQ(stage.BytesRead(), 9 + 19);
}

// The program's own stage controller on the real serial line: moves arrive with the program's
// sign conventions, and switching the axes to manual and back reopens the line.
TEST(VirtualStage, FollowsTheProgramsStageController) {
    CVirtualStage stage;
    ASSERT_TRUE(stage.IsOpen()) << stage.Error();
    stage.SetRocPosition(2399.5);
    CStageController controller(stage.SlavePath());
    std::vector<std::string> errors;
    controller.m_status = [&](const std::string& text, bool error) {
        if (error) errors.push_back(text);
    };
    controller.SetRocAutomatic(true);
    controller.SetKnifeAutomatic(true);
    controller.MoveRoc(0.05);      // away from the mirror
    controller.MoveKnife(0.0025);  // brighter: the edge withdraws
    EXPECT_EQ(stage.Poll(), 3);
    EXPECT_EQ(stage.InitCommands(), 1);
    EXPECT_NEAR(stage.RocPosition(), 2399.55, 1e-9);
    EXPECT_NEAR(stage.KnifePosition(), 0.0025, 1e-12);

    controller.SetRocAutomatic(false);
    controller.SetKnifeAutomatic(false);  // the line closes
    controller.m_strRocMinusCmd = "mge %d";  // the document's formats, without " \n"
    controller.SetRocAutomatic(true);     // and opens again
    controller.MoveRoc(-1.0);             // nearer to the mirror
    controller.MoveKnife(-0.01);          // manual now: a prompt, nothing on the line
    EXPECT_EQ(stage.Poll(), 2);
    EXPECT_EQ(stage.InitCommands(), 2);
    EXPECT_NEAR(stage.RocPosition(), 2398.55, 1e-9);
    EXPECT_NEAR(stage.KnifePosition(), 0.0025, 1e-12);
    EXPECT_EQ(stage.IgnoredLines(), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A dead stand: the controller's end of the line goes away after a given number of polls,
// with the line it had not read yet, and from then on the program's moves fail.
TEST(VirtualStage, HangsUpAfterTheGivenNumberOfPolls) {
    CVirtualStage stage;
    ASSERT_TRUE(stage.IsOpen()) << stage.Error();
    stage.SetHangUpAfterPolls(2);
    CStageController controller(stage.SlavePath());
    controller.m_strRocPlusCmd = "mgw %d";
    controller.SetRocAutomatic(true);
    EXPECT_TRUE(controller.MoveRoc(0.05));
    EXPECT_EQ(stage.Poll(), 2);  // poll 1: the init line and the move
    EXPECT_EQ(stage.Poll(), 0);  // poll 2: nothing came
    EXPECT_TRUE(controller.MoveRoc(0.05));  // the driver takes it...
    EXPECT_EQ(stage.Poll(), 0);  // ...but the controller is gone before reading it
    EXPECT_TRUE(stage.HungUp());
    EXPECT_FALSE(stage.IsOpen());
    EXPECT_EQ(stage.Polls(), 2);
    EXPECT_FALSE(controller.MoveRoc(0.05));
    EXPECT_NE(controller.LastError().find("could not be written"), std::string::npos)
        << controller.LastError();
    EXPECT_EQ(stage.RocMoves(), 1);
    EXPECT_EQ(controller.LinesSent(), 3);  // the init line and two moves, one of them lost
}
