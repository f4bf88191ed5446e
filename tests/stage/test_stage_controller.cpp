// The two-axis controller: the lines on the wire and when they go, the manual prompts, the
// refused moves.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "PtyPair.h"
#include "doc/DocTestSupport.h"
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
        // The bookkeeping keeps the whole microsteps sent, which is what the stand moves.
        const double sent = std::trunc(c.d / kStep) * kStep;
        if (c.bRoc) {
            stage.MoveRoc(c.d);
            roc += sent;
        } else {
            stage.MoveKnife(c.d);
            knife += sent;
        }
        EXPECT_EQ(pty.Take(), c.line) << (c.bRoc ? "ROC " : "knife ") << c.d;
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

TEST(StageController, MissingPortReportsErrorsToTheCallerAndBooksNothing) {
    std::vector<std::string> errorTexts;
    CStageController stage("/dev/zonalyze-no-such-port");
    stage.m_status = [&errorTexts](const std::string& t, bool error) {
        if (error) errorTexts.push_back(t);
    };
    EXPECT_FALSE(stage.SetRocAutomatic(true));
    EXPECT_TRUE(stage.m_bRocAuto);  // switched all the same, as the menu shows it
    EXPECT_EQ(stage.LastError(),
              "The X axis cannot be driven: '/dev/zonalyze-no-such-port' could not be opened: "
              "No such file or directory.");
    // The knife joins a line that is already open, and failed.
    EXPECT_FALSE(stage.SetKnifeAutomatic(true));
    EXPECT_EQ(stage.LastError().rfind("The Y axis cannot be driven: '/dev/zonalyze", 0), 0u);
    EXPECT_FALSE(stage.MoveRoc(0.05));
    EXPECT_EQ(stage.LastError(),
              "The X axis did not move: 'mgw 1280 \n' could not be written to "
              "'/dev/zonalyze-no-such-port': '/dev/zonalyze-no-such-port' could not be opened: "
              "No such file or directory.");
    EXPECT_EQ(stage.m_dRocPos, 0.0);  // the stand did not move
    const std::vector<std::string> expected = {
        "Fehler 01 beim Öffnen von '/dev/zonalyze-no-such-port'",
        "Fehler 02 beim Öffnen von '/dev/zonalyze-no-such-port'",
        "Fehler 03 beim Öffnen von '/dev/zonalyze-no-such-port'",
        "Fehler beim Schreiben von 'mf gsa 0'",
        "Fehler beim Schreiben von 'mgw 1280 \n'",  // the constructor's format
    };
    EXPECT_EQ(errorTexts, expected);
    EXPECT_TRUE(stage.SetRocAutomatic(false));  // manual axes always move, by hand
    EXPECT_TRUE(stage.SetKnifeAutomatic(false));
    EXPECT_FALSE(stage.SetKnifeAutomatic(true)) << "reopened, and failed again";

    CStageController noPort("");
    EXPECT_FALSE(noPort.SetRocAutomatic(true));
    EXPECT_EQ(noPort.LastError(), "The X axis cannot be driven: no serial port is chosen.");
    EXPECT_FALSE(noPort.MoveRoc(1.0));
    EXPECT_EQ(noPort.LastError(),
              "The X axis did not move: 'mgw 25600 \n' could not be written to '': the serial "
              "line is not open.");
}

TEST(StageController, PortThatIsARegularFileIsRefusedAndLeftWhole) {
    CScratchDir dir;
    const std::string file = dir.File("mirror-200.lum");
    const std::vector<uint8_t> bytes = {'L', 'U', 'M', 0, 1, 2, 3, 0xFF, '\r', '\n'};
    ASSERT_TRUE(WriteBytes(file, bytes));
    {
        CStageController stage(file);
        EXPECT_FALSE(stage.SetKnifeAutomatic(true));
        EXPECT_EQ(stage.LastError(), "The Y axis cannot be driven: '" + file +
                                         "' could not be opened: it is a regular file, not a "
                                         "serial device.");
        EXPECT_FALSE(stage.MoveKnife(0.0025));
        EXPECT_FALSE(stage.MoveKnife(-0.0025));
    }
    EXPECT_EQ(ReadBytes(file), bytes);
}

// The controller's end of the line goes away in the middle of a test: the move says what
// failed, the position stays with the stand, and the line takes nothing more.
TEST_F(StageTest, FarEndGoneFailsTheMoveWithTheSystemsReason) {
    ASSERT_TRUE(stage.SetRocAutomatic(true));
    ASSERT_TRUE(stage.SetKnifeAutomatic(true));
    ASSERT_TRUE(stage.MoveRoc(0.05));
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\nmgw 1280\r\n");
    const double roc = stage.m_dRocPos;
    pty.CloseMaster();
    EXPECT_FALSE(stage.MoveRoc(0.05));
    EXPECT_EQ(stage.LastError(), "The ROC axis did not move: 'mgw 1280' could not be written to '" +
                                     pty.Path() + "': Input/output error.");
    EXPECT_EQ(stage.m_dRocPos, roc);
    EXPECT_TRUE(stage.LastWriteFailed());
    EXPECT_FALSE(stage.MoveKnife(-0.0025));
    EXPECT_EQ(stage.LastError(), "The KNIFE axis did not move: 'mgn 64' could not be written to '" +
                                     pty.Path() + "': writing 'mgw 1280' to '" + pty.Path() +
                                     "' failed (Input/output error), and the line takes nothing "
                                     "until it is opened again.");
    EXPECT_EQ(stage.m_dKnifePos, 0.0);
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(prompts.empty());  // the caller tells the user, not the controller
}

// A controller that stops reading: the first move waits out the timeout and fails, naming
// the stall; every later one fails at once until the line is opened again.
TEST_F(StageTest, StalledLineCostsTheTimeoutOnceThenFailsAtOnce) {
    EXPECT_EQ(stage.m_nWriteTimeoutMs, 5000);
    stage.m_nWriteTimeoutMs = 1000;
    ASSERT_TRUE(stage.SetKnifeAutomatic(true));
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\n");
    pty.Fill();
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    EXPECT_FALSE(stage.MoveKnife(0.0025));
    // The deadline is counted in whole milliseconds of poll: allow for its rounding.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(900));
    EXPECT_EQ(stage.LastError(), "The KNIFE axis did not move: 'mgs 64' could not be written to '" +
                                     pty.Path() + "': the line stalled for 1 s.");

    pty.Drain();  // the controller reads again, but the line has failed
    t0 = Clock::now();
    EXPECT_FALSE(stage.MoveKnife(0.0025));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_NE(stage.LastError().find("writing 'mgs 64' to '" + pty.Path() +
                                     "' failed (the line stalled for 1 s)"),
              std::string::npos)
        << stage.LastError();
    EXPECT_FALSE(stage.SetRocAutomatic(true));  // joins the failed line: told so
    EXPECT_EQ(pty.Take(), "");
    EXPECT_EQ(stage.m_dKnifePos, 0.0);

    // Both axes manual closes the line; automatic again opens it afresh.
    stage.SetRocAutomatic(false);
    stage.SetKnifeAutomatic(false);
    EXPECT_TRUE(stage.SetKnifeAutomatic(true)) << stage.LastError();
    EXPECT_TRUE(stage.MoveKnife(0.0025));
    EXPECT_EQ(pty.Take(), "mf gsa 0\r\nmgs 64\r\n");
}

// An automatic axis books the whole microsteps the stand moves, a manual one what the user is
// asked to move: a sweep of 0.0421 mm steps would drift 0.0011 mm over 100 steps otherwise.
TEST_F(StageTest, PositionBooksWhatTheStandMoves) {
    stage.m_dKnifeMmPerStep = 1.0 / 400;
    stage.SetRocAutomatic(true);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(stage.MoveRoc(0.0421));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(stage.MoveKnife(-0.0421));  // manual
    EXPECT_NEAR(stage.m_dRocPos, 100 * 1077 * kStep, 1e-12);  // 1077.76 microsteps each
    EXPECT_NEAR(stage.m_dKnifePos, -4.21, 1e-12);
    stage.SetKnifeAutomatic(true);
    stage.m_dKnifePos = 0.0;
    ASSERT_TRUE(stage.MoveKnife(-0.0421));  // 16.84 microsteps of 1/400 mm
    EXPECT_DOUBLE_EQ(stage.m_dKnifePos, -16.0 / 400);
}

// The desktop program takes the user's locale; the prompts keep the decimal point all the same.
TEST_F(StageTest, ManualPromptsKeepTheDecimalPointUnderADecimalCommaLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: scripts/install-deps.sh generates it";
    char check[16];
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5");  // the locale really writes a decimal comma
    stage.MoveRoc(1.0);
    stage.MoveKnife(-0.0025);
    stage.m_dRocMmPerStep = 1.0;
    stage.SetRocAutomatic(true);
    stage.MoveRoc(3.0e9);  // refused, with the distance in the text
    std::setlocale(LC_ALL, before.c_str());
    const std::vector<std::string> expected = {
        "Move ROC by 1.0000 (away from mirror) to Position 1.0000 !",
        "Move KNIFE by -0.0025 (darker) to Position -0.0025 !",
        "Cannot move ROC by 3000000000.0000 mm: that is more than 2147483647 microsteps, more "
        "than one command can carry.",
    };
    EXPECT_EQ(prompts, expected);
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
