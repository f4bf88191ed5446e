// Whole automatic tests with a virtual GRBL board as the stand: X moves the tester, Y the
// knife, the virtual camera sees where the board's axes stand.
#include <gtest/gtest.h>

#include "VirtualTestRun.h"
#include "doc/DocProgress.h"
#include "sim/VirtualGrbl.h"
#include "stage/GrblStand.h"

namespace {

// Members are built in this order and destroyed in reverse, so the board outlives the host that
// refers to it, and the host outlives the document.
struct GrblRun {
    CVirtualGrbl board;
    std::shared_ptr<CGrblStand> stand;
    CVirtualRunHost host{"", board};
    CLumetryDoc doc{host};
    SVirtualRun run;
    std::vector<double> nulls;

    GrblRun() {
        // In GRBL, $120 and $121 are the X and Y accelerations in mm/s².
        board.SetSetting(120, 50);
        board.SetSetting(121, 50);
        stand = std::make_shared<CGrblStand>(board.SlavePath());
        // The case of the silent board has to wait this timeout out before the test can stop.
        stand->m_nReplyTimeoutMs = 500;
        board.SetRocPosition(PrepareVirtualTest(doc, run, &nulls));
        board.SetKnifePosition(0.0);
        // The lambda keeps a pointer to this object, so a GrblRun must not be copied or moved once
        // built.
        run.setUpAxes = [this](CLumetryDoc& d) {
            d.m_pStage->SetRocDriver(stand->Axis('X', +1, 600));
            d.m_pStage->SetKnifeDriver(stand->Axis('Y', +1, 600));
        };
    }
};

}  // namespace

TEST(GrblTestRun, AWholeTestRunsOnTheBoardAndFindsTheNulls) {
    GrblRun g;
    ASSERT_TRUE(g.board.IsOpen()) << g.board.Error();
    CSimCamera camera(g.board, SmallCamera(g.run.nWidth, g.run.nHeight));
    const SVirtualRunResult r = RunVirtualTest(g.doc, camera, g.run);
    ASSERT_TRUE(r.bAxesReady) << r.strAxesError;
    // The message is evaluated only on failure, when stopped holds a reason to dereference.
    ASSERT_FALSE(g.host.stopped) << *g.host.stopped;
    ASSERT_TRUE(g.host.completed) << "ticks " << r.nTicks;
    EXPECT_TRUE(g.doc.m_bResults);
    // The stand's bookkeeping is where the board really stands.
    EXPECT_NEAR(g.doc.m_pStage->m_dRocPos, g.board.RocPosition(), 1e-6);
    EXPECT_NEAR(g.doc.m_pStage->m_dKnifePos, g.board.KnifePosition(), 1e-6);
    // The first row is taken before any step, so a run of 5 steps travels 4 increments.
    EXPECT_NEAR(g.board.RocPosition() - g.doc.m_pRocAtStep[0],
                (g.run.nSteps - 1) * g.doc.m_dRocIncrement, 1e-6);
    for (int z = 0; z < g.run.nZones; ++z) {
        const auto null = RecordedNull(g.doc, z);
        ASSERT_TRUE(null) << "zone " << z;
        EXPECT_NEAR(*null, g.nulls[static_cast<size_t>(z)], 0.1) << "zone " << z;
    }
}

TEST(GrblTestRun, ABoardThatFailsMidTestStopsTheTestAndKeepsItsRows) {
    struct Case {
        const char* name;
        std::function<void(CVirtualGrbl&)> fault;
        const char* reason;
    } cases[] = {
        {"alarm", [](CVirtualGrbl& b) { b.RaiseAlarmDuringMove(12, 1); },
         "ALARM:1 (hard limit triggered"},
        {"silence", [](CVirtualGrbl& b) { b.GoSilentAfterMoves(12); }, "did not answer"},
    };
    // Each case gets a fresh board and document, since a fault would carry over into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrblRun g;
        c.fault(g.board);
        CSimCamera camera(g.board, SmallCamera(g.run.nWidth, g.run.nHeight));
        const SVirtualRunResult r = RunVirtualTest(g.doc, camera, g.run);
        ASSERT_TRUE(r.bAxesReady) << r.strAxesError;
        // This must be an ASSERT, because the checks below dereference stopped.
        ASSERT_TRUE(g.host.stopped);
        EXPECT_FALSE(g.host.completed);
        EXPECT_FALSE(g.doc.m_bTestRunning);
        EXPECT_NE(g.host.stopped->find(c.reason), std::string::npos) << *g.host.stopped;
        EXPECT_NE(g.host.stopped->find("rows were recorded; they are kept"), std::string::npos)
            << *g.host.stopped;
        // Together these bounds pin the fault to mid-test: the count of 12 must let at least one
        // row be recorded but not the last. If the run's steps or moves change, the count may need
        // to change too.
        EXPECT_GT(g.doc.m_test.nRecordedSteps, 0);
        EXPECT_LT(g.doc.m_test.nRecordedSteps, g.run.nSteps);
    }
}
