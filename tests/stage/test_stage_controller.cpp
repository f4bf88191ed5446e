// The two-axis controller: the lines on the wire and when they go, the manual prompts, the
// refused moves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PtyPair.h"
#include "stage/StageController.h"

namespace {

constexpr double kStep = 1.0 / 25600;  // mm per microstep at the default scale

// The controller as the document sets it up, on a pseudo-terminal, recording what the user
// and the status sink would see.
class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        stage.m_strRocName = "ROC";
        stage.m_strRocPlusText = "away from mirror";
        stage.m_strRocMinusText = "nearer to mirror";
        stage.m_strKnifeName = "KNIFE";
        stage.m_strKnifePlusText = "brighter";
        stage.m_strKnifeMinusText = "darker";
        stage.m_strRocPlusCmd = "mgw %d";
        stage.m_strRocMinusCmd = "mge %d";
        stage.m_strKnifePlusCmd = "mgs %d";
        stage.m_strKnifeMinusCmd = "mgn %d";
        stage.m_prompt = [this](const std::string& t) { prompts.push_back(t); };
        stage.m_status = [this](const std::string& t, bool error) {
            statuses.push_back(t);
            if (error) ++errors;
        };
    }

    // The logs come first: the controller's destructor still reports closing the port.
    std::vector<std::string> prompts;
    std::vector<std::string> statuses;
    int errors = 0;
    CPtyPair pty;
    CStageController stage{pty.Path()};
};

TEST_F(StageTest, MovesPutTheCommandLinesOnTheWire) {
    struct Case {
        bool bRoc;
        double d;
        const char* line;
    };
    const Case cases[] = {
        {true, 0.05, "mgw 1280\r\n"},
        {true, -1.0, "mge 25600\r\n"},
        {true, 0.1, "mgw 2560\r\n"},
        {false, 0.0025, "mgs 64\r\n"},
        {false, -0.01, "mgn 256\r\n"},
        {true, 0.0, "mge 0\r\n"},       // not greater than 0: the minus command, count 0
        {false, 0.0, "mgn 0\r\n"},
        {true, 2.9 * kStep, "mgw 2\r\n"},   // truncated toward zero
        {false, -2.9 * kStep, "mgn 2\r\n"},
        {false, 0.5 * kStep, "mgs 0\r\n"},  // less than one microstep
    };
    stage.SetRocAutomatic(true);
    stage.SetKnifeAutomatic(true);
    ASSERT_EQ(pty.Take(), "mf gsa 0\r\n");
    double roc = 0.0, knife = 0.0;
    for (const Case& c : cases) {
        if (c.bRoc) {
            stage.MoveRoc(c.d);
            roc += c.d;
        } else {
            stage.MoveKnife(c.d);
            knife += c.d;
        }
        EXPECT_EQ(pty.Take(), c.line) << (c.bRoc ? "ROC " : "knife ") << c.d;
        // The bookkeeping keeps the full distance, not the whole microsteps sent.
        EXPECT_DOUBLE_EQ(stage.m_dRocPos, roc);
        EXPECT_DOUBLE_EQ(stage.m_dKnifePos, knife);
    }
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(errors, 0);
}

TEST_F(StageTest, PortIsOpenExactlyWhileOneAxisIsAutomatic) {
    EXPECT_FALSE(stage.IsOpen());
    stage.SetKnifeAutomatic(false);  // manual to manual: nothing
    EXPECT_TRUE(statuses.empty());

    stage.SetRocAutomatic(true);
    stage.SetRocAutomatic(true);    // already automatic: no second open, no second init
    stage.SetKnifeAutomatic(true);  // the port is open already
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    EXPECT_TRUE(stage.m_bRocAuto && stage.m_bKnifeAuto);

    stage.SetRocAutomatic(false);  // the knife still needs the line
    EXPECT_TRUE(stage.IsOpen());
    stage.MoveKnife(-0.01);
    EXPECT_EQ(pty.Take(), "mgn 256\r\n");

    stage.SetKnifeAutomatic(false);
    EXPECT_FALSE(stage.IsOpen());
    const std::vector<std::string> expected = {
        "COM-Schnittstelle öffnen ...", "Schreiben 'mf gsa 0'", "Schreiben 'mgn 256'",
        "COM-Schnittstelle schließen ...",
    };
    EXPECT_EQ(statuses, expected);

    // Opened again for the next first automatic axis, with the init command again.
    stage.SetKnifeAutomatic(true);
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    EXPECT_EQ(errors, 0);
}

TEST_F(StageTest, ManualPromptsShowDistanceDirectionAndNewPosition) {
    stage.MoveRoc(1.0);
    stage.MoveRoc(1.0);
    stage.MoveKnife(-0.0025);
    stage.MoveRoc(-0.5);
    stage.MoveRoc(0.0);    // nothing to move: nothing shown
    stage.MoveKnife(0.0);
    const std::vector<std::string> expected = {
        "Move ROC by 1.0000 (away from mirror) to Position 1.0000 !",
        "Move ROC by 1.0000 (away from mirror) to Position 2.0000 !",
        "Move KNIFE by -0.0025 (darker) to Position -0.0025 !",
        "Move ROC by -0.5000 (nearer to mirror) to Position 1.5000 !",
    };
    EXPECT_EQ(prompts, expected);
    EXPECT_DOUBLE_EQ(stage.m_dRocPos, 1.5);
    EXPECT_DOUBLE_EQ(stage.m_dKnifePos, -0.0025);
    EXPECT_EQ(pty.Take(), "");
    EXPECT_TRUE(statuses.empty());
}

TEST(StageController, ConstructorDefaultsNameAxesXYWithoutDirectionTexts) {
    CStageController stage("");
    EXPECT_EQ(stage.m_strInitCmd, "mf gsa 0");
    EXPECT_EQ(stage.m_strRocPlusCmd, "mgw %d \n");
    EXPECT_EQ(stage.m_strKnifeMinusCmd, "mgn %d \n");
    EXPECT_DOUBLE_EQ(stage.m_dRocMmPerStep, kStep);
    EXPECT_DOUBLE_EQ(stage.m_dKnifeMmPerStep, kStep);
    std::vector<std::string> prompts;
    stage.m_prompt = [&prompts](const std::string& t) { prompts.push_back(t); };
    stage.MoveRoc(1.0);
    stage.MoveKnife(0.25);
    const std::vector<std::string> expected = {
        "Move X by 1.0000 to Position 1.0000 !",  // no bracket without a direction text
        "Move Y by 0.2500 to Position 0.2500 !",
    };
    EXPECT_EQ(prompts, expected);
    stage.m_prompt = nullptr;  // unset: the prompt is dropped, the position kept all the same
    stage.MoveRoc(1.0);
    EXPECT_DOUBLE_EQ(stage.m_dRocPos, 2.0);
}

TEST(StageController, ConstructorFormatsSendTheirLineFeedTwice) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CStageController stage(pty.Path());
    stage.SetRocAutomatic(true);
    stage.MoveRoc(-1.0);
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\nmge 25600 \n\r\n");
}

TEST(StageController, DestructorReturnsBothAxesToManual) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    std::vector<std::string> statuses;
    {
        CStageController stage(pty.Path());
        stage.m_status = [&statuses](const std::string& t, bool) { statuses.push_back(t); };
        stage.SetRocAutomatic(true);
        stage.SetKnifeAutomatic(true);
    }
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "COM-Schnittstelle schließen ...");
}

TEST(StageController, EmptyPortOpensNothingButTheFlagIsSet) {
    std::vector<std::string> statuses;
    CStageController stage("");
    stage.m_status = [&statuses](const std::string& t, bool) { statuses.push_back(t); };
    stage.SetRocAutomatic(true);
    EXPECT_TRUE(stage.m_bRocAuto);
    EXPECT_FALSE(stage.IsOpen());
    stage.SetRocAutomatic(false);
    EXPECT_FALSE(stage.m_bRocAuto);
    EXPECT_TRUE(statuses.empty());  // nothing was opened, so nothing is closed
}

TEST(StageController, MissingPortReportsErrorsAndKeepsTheBookkeeping) {
    std::vector<std::string> errorTexts;
    CStageController stage("/dev/zonalyze-no-such-port");
    stage.m_status = [&errorTexts](const std::string& t, bool error) {
        if (error) errorTexts.push_back(t);
    };
    stage.SetRocAutomatic(true);
    stage.MoveRoc(0.05);
    EXPECT_TRUE(stage.m_bRocAuto);
    EXPECT_DOUBLE_EQ(stage.m_dRocPos, 0.05);
    const std::vector<std::string> expected = {
        "Fehler 01 beim Öffnen von '/dev/zonalyze-no-such-port'",
        "Fehler 02 beim Öffnen von '/dev/zonalyze-no-such-port'",
        "Fehler 03 beim Öffnen von '/dev/zonalyze-no-such-port'",
        "Fehler beim Schreiben von 'mf gsa 0'",
        "Fehler beim Schreiben von 'mgw 1280 \n'",  // the constructor's format
    };
    EXPECT_EQ(errorTexts, expected);
}

// A refused move tells the user why, sends nothing and leaves the position where it was.
TEST_F(StageTest, RefusedMovesSendNothingAndKeepThePosition) {
    struct Case {
        const char* what;
        std::string rocPlus, rocMinus;
        double mmPerStep;
        double d;
        const char* promptPart;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"foreign conversion", "mgw %s", "mge %d", kStep, 0.05, "'mgw %s'"},
        {"no count", "mgw", "mge %d", kStep, 0.05, "exactly one %d"},
        {"two counts", "mgw %d %d", "mge %d", kStep, 0.05, "exactly one %d"},
        {"minus format for a zero move", "mgw %d", "mge %x", kStep, 0.0, "'mge %x'"},
        {"count beyond 32 bits", "mgw %d", "mge %d", kStep, 1.0e6, "2147483647"},
        {"one past the largest count", "mgw %d", "mge %d", 1.0, 2147483648.0, "2147483647"},
        {"negative count beyond 32 bits", "mgw %d", "mge %d", 1.0, -2147483648.0, "2147483647"},
        {"zero step length", "mgw %d", "mge %d", 0.0, 0.05, "travel per microstep"},
        {"negative step length", "mgw %d", "mge %d", -kStep, 0.05, "travel per microstep"},
        {"step length not a number", "mgw %d", "mge %d", nan, 0.05, "travel per microstep"},
        {"infinite step length", "mgw %d", "mge %d", inf, 0.05, "travel per microstep"},
        {"distance not a number", "mgw %d", "mge %d", kStep, nan, "not a number"},
        {"infinite distance", "mgw %d", "mge %d", kStep, -inf, "not a number"},
    };
    stage.SetRocAutomatic(true);
    ASSERT_EQ(pty.Take(), "mf gsa 0\r\n");
    int refused = 0;
    for (const Case& c : cases) {
        stage.m_strRocPlusCmd = c.rocPlus;
        stage.m_strRocMinusCmd = c.rocMinus;
        stage.m_dRocMmPerStep = c.mmPerStep;
        stage.m_dRocPos = 7.0;
        prompts.clear();
        stage.MoveRoc(c.d);
        EXPECT_EQ(pty.Take(), "") << c.what;
        EXPECT_EQ(stage.m_dRocPos, 7.0) << c.what;
        EXPECT_EQ(stage.m_nRefusedMoves, ++refused) << c.what;
        ASSERT_EQ(prompts.size(), 1u) << c.what;
        EXPECT_EQ(prompts[0].rfind("Cannot move ROC", 0), 0u) << prompts[0];
        EXPECT_NE(prompts[0].find(c.promptPart), std::string::npos) << prompts[0];
    }
    // The largest count that fits still goes out.
    stage.m_strRocPlusCmd = "mgw %d";
    stage.m_dRocMmPerStep = 1.0;
    stage.MoveRoc(2147483647.0);
    EXPECT_EQ(pty.Take(), "mgw 2147483647\r\n");

    // A manual axis refuses a distance that is no number too: the position would stay NaN.
    stage.m_dKnifePos = 1.0;
    prompts.clear();
    stage.MoveKnife(nan);
    EXPECT_EQ(stage.m_dKnifePos, 1.0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].rfind("Cannot move KNIFE", 0), 0u) << prompts[0];
    EXPECT_EQ(errors, 0);
}

}  // namespace
