// What the user is told when the stand's line cannot serve: the reason as the system gave it,
// and what to try, found by looking at the port as the user's own process sees it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "AsOrdinaryUser.h"
#include "PtyPair.h"
#include "stage/StageController.h"
#include "stage/StandAdvice.h"

namespace {

TEST(StandAdvice, SaysWhatToTryForEachKindOfFailure) {
    const std::string file = ::testing::TempDir() + "/zonalyze-not-a-port.txt";
    std::ofstream(file) << "x";
    struct SCase {
        std::string port;
        const char* advice;
    } cases[] = {
        {"", "No serial port was chosen"},
        {"/dev/zonalyze-no-such-port", "check that the controller is plugged in"},
        {file, "is no serial device"},
        {"/dev/null", "no serial line the controller can be driven on"},
    };
    for (const SCase& c : cases) {
        CStageController stage(c.port);
        EXPECT_FALSE(stage.SetRocAutomatic(true)) << c.port;
        const SStandAdvice a = AdviseOnStand("The ROC axis could not be made automatic.", c.port,
                                             stage.LineError());
        EXPECT_NE(a.strTry.find(c.advice), std::string::npos) << c.port << ": " << a.strTry;
        EXPECT_EQ(a.strWhy, stage.LineError());
        EXPECT_EQ(a.Text().rfind("The ROC axis could not be made automatic.", 0), 0u);
    }
}

// A port held by another program, and one the user may not open: the group dialout.
TEST(StandAdvice, BusyPortAndMissingPermission) {
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CStageController holder(pty.Path());
    ASSERT_TRUE(holder.SetRocAutomatic(true));
    CStageController second(pty.Path());
    EXPECT_FALSE(second.SetRocAutomatic(true));
    const SStandAdvice busy = AdviseOnStand("", pty.Path(), second.LineError());
    EXPECT_NE(busy.strTry.find("Another program holds"), std::string::npos) << busy.strTry;
    holder.SetRocAutomatic(false);

    ASSERT_EQ(::chmod(pty.Path().c_str(), 0600), 0);
    const std::string advice = RunAsOrdinaryUser([&] {
        CStageController stage(pty.Path());
        stage.SetRocAutomatic(true);
        return stage.LineError() + "\n" + AdviseOnStand("", pty.Path(), stage.LineError()).strTry;
    });
    EXPECT_NE(advice.find("Permission denied"), std::string::npos) << advice;
    EXPECT_NE(advice.find("group dialout"), std::string::npos) << advice;
    EXPECT_NE(advice.find("sudo adduser $USER dialout"), std::string::npos) << advice;
}

}  // namespace
