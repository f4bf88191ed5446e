// The INDI focuser as an axis of the stand, against a real indiserver running the focuser
// simulator: alone, and as the ROC axis of a whole automatic test seen by the virtual camera
// (the knife on the virtual stepper controller).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "IndiServer.h"
#include "VirtualTestRun.h"
#include "doc/DocProgress.h"
#include "focuser/IndiFocuser.h"
#include "sim/VirtualStage.h"

namespace {

constexpr double kStepsPerMm = 2000.0;

EAxisMotion WaitForMove(CStageAxisDriver& axis, std::string* error) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    EAxisMotion m = EAxisMotion::Moving;
    while ((m = axis.PollMotion(error)) == EAxisMotion::Moving &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m;
}

struct FocuserTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.Ok()) << server.Error(); }
    SIndiFocuserSettings Settings() const {
        SIndiFocuserSettings s;
        s.strHost = "127.0.0.1";
        s.nPort = server.Port();
        s.dStepsPerMm = kStepsPerMm;
        s.nMoveTimeoutMs = 10000;
        return s;
    }
    CIndiServer server{{"indi_simulator_focus"}};
    std::string error;
};

// The virtual camera's stand: ROC from the focuser's reported position, the knife from the
// virtual stepper controller.
class CFocuserStand : public CVirtualStand {
public:
    CFocuserStand(CVirtualStage& knife, const CIndiFocuserAxis& focuser)
        : m_knife(knife), m_focuser(focuser) {}
    // The ROC where the focuser stands when it is first seen.
    void SetStart(double roc) { m_dRoc = roc; }
    int Poll() override { return m_knife.Poll(); }
    double RocPosition() const override {
        const auto p = m_focuser.Position();
        if (!p) return m_dRoc;
        if (!m_origin) m_origin = *p;
        return m_dRoc + (*p - *m_origin) / kStepsPerMm;
    }
    double KnifePosition() const override { return m_knife.KnifePosition(); }

private:
    CVirtualStage& m_knife;
    const CIndiFocuserAxis& m_focuser;
    double m_dRoc = 0.0;
    mutable std::optional<double> m_origin;
};

// A whole test: the focuser is the ROC axis, the knife on the virtual stepper controller.
struct SFocuserRun {
    explicit SFocuserRun(const SIndiFocuserSettings& settings)
        : focuser(std::make_shared<CIndiFocuserAxis>(settings)), stand(knife, *focuser) {
        dStart = PrepareVirtualTest(doc, run, &nulls);
        stand.SetStart(dStart);
        run.setUpAxes = [this](CLumetryDoc& d) { d.m_pStage->SetRocDriver(focuser); };
    }
    SVirtualRunResult Run() {
        CSimCamera camera(stand, SmallCamera(run.nWidth, run.nHeight));
        return RunVirtualTest(doc, camera, run);
    }
    CVirtualStage knife;
    std::shared_ptr<CIndiFocuserAxis> focuser;
    CFocuserStand stand;
    CVirtualRunHost host{knife.SlavePath(), stand};
    CLumetryDoc doc{host};
    SVirtualRun run;
    std::vector<double> nulls;
    double dStart = 0;
};

}  // namespace

TEST_F(FocuserTest, MovesAreWholeStepsAndDoneWhenTheDriverSettles) {
    CIndiFocuserAxis axis(Settings());
    ASSERT_TRUE(axis.Engage(&error)) << error;
    const int64_t start = axis.Target();
    EXPECT_EQ(*axis.Position(), static_cast<double>(start));

    // 0.05 mm is 100 steps; 0.00026 mm rounds to one step.
    auto moved = axis.StartMove(0.05, &error);
    ASSERT_TRUE(moved) << error;
    EXPECT_DOUBLE_EQ(*moved, 0.05);
    EXPECT_EQ(WaitForMove(axis, &error), EAxisMotion::Idle) << error;
    EXPECT_EQ(*axis.Position(), static_cast<double>(start + 100));
    moved = axis.StartMove(-0.00026, &error);
    ASSERT_TRUE(moved) << error;
    EXPECT_DOUBLE_EQ(*moved, -0.0005);
    EXPECT_EQ(WaitForMove(axis, &error), EAxisMotion::Idle) << error;
    EXPECT_EQ(*axis.Position(), static_cast<double>(start + 99));

    // Beyond the focuser's range (0..100000 steps on the simulator): refused, nothing moves.
    EXPECT_FALSE(axis.StartMove(1000.0, &error));
    EXPECT_NE(error.find("would leave the focuser's range 0..100000"), std::string::npos) << error;
    EXPECT_EQ(axis.Target(), start + 99);
}

TEST_F(FocuserTest, WhatIsNoFocuserIsAClearError) {
    SIndiFocuserSettings s = Settings();
    s.strDevice = "Nothing Here";
    s.nConnectTimeoutMs = 1500;
    CIndiFocuserAxis none(s);
    EXPECT_FALSE(none.Engage(&error));
    EXPECT_NE(error.find("has no device 'Nothing Here'"), std::string::npos) << error;
    s.dStepsPerMm = 0;
    CIndiFocuserAxis badScale(s);
    EXPECT_FALSE(badScale.Engage(&error));
    EXPECT_NE(error.find("steps per mm"), std::string::npos) << error;
}

TEST_F(FocuserTest, AWholeTestRunsWithTheFocuserAsTheRocAxis) {
    SFocuserRun f(Settings());
    ASSERT_TRUE(f.knife.IsOpen()) << f.knife.Error();
    const SVirtualRunResult r = f.Run();
    ASSERT_TRUE(r.bAxesReady) << r.strAxesError;
    ASSERT_FALSE(f.host.stopped) << *f.host.stopped;
    ASSERT_TRUE(f.host.completed) << "ticks " << r.nTicks;
    // The focuser travelled the sweep in whole steps and stands where the document says.
    EXPECT_NEAR(f.doc.m_pStage->m_dRocPos, f.stand.RocPosition(), 1e-9);
    EXPECT_NEAR(f.stand.RocPosition() - f.dStart, (f.run.nSteps - 1) * f.doc.m_dRocIncrement,
                1e-9);
    EXPECT_GT(f.knife.KnifeMoves(), 0);  // the knife on the serial line regulated the brightness
    for (int z = 0; z < f.run.nZones; ++z) {
        const auto null = RecordedNull(f.doc, z);
        ASSERT_TRUE(null) << "zone " << z;
        EXPECT_NEAR(*null, f.nulls[static_cast<size_t>(z)], 0.1) << "zone " << z;
    }
}

TEST_F(FocuserTest, AServerKilledMidTestStopsItWithItsRowsKept) {
    SFocuserRun f(Settings());
    f.run.afterTick = [&](int) {
        if (f.doc.m_test.nRecordedSteps == 4 && server.Ok()) server.Stop(SIGKILL);
    };
    const SVirtualRunResult r = f.Run();
    ASSERT_TRUE(r.bAxesReady) << r.strAxesError;
    ASSERT_TRUE(f.host.stopped);
    EXPECT_NE(f.host.stopped->find("closed the connection"), std::string::npos) << *f.host.stopped;
    EXPECT_NE(f.host.stopped->find("4 of 14 rows were recorded; they are kept"), std::string::npos)
        << *f.host.stopped;
    EXPECT_EQ(RecordedRows(f.doc), 4);
}
