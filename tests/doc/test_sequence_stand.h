// A small virtual stand for the sequence tests: a disc whose mean brightness follows the
// knife and whose right-minus-left shading of each ring changes sign where the ROC reaches
// that ring's null, and a loop that runs timer ticks against it.
#pragma once

#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "DocTestSupport.h"
#include "ScriptedHost.h"

// What the document tells the user when an automatic test has run to its end.
inline constexpr const char* kCompleted = "Automatic Test completed, see file 'zonalyze.txt' !";

struct CModelStand {
    static constexpr int kSize = 64;
    static constexpr int kCenter = 32;
    static constexpr int kRadius = 24;
    double baseBrightness = 110.0;  // mean brightness with the knife at 0
    double levelsPerMm = 4000.0;    // 0.0025 mm of knife: 10 levels
    double centreNull = 1500.05;    // ROC where the centre of the disc nulls
    double edgeShift = 0.10;        // the rim nulls this much further out (parabola-like)
    double shadePerMm = 250.0;      // levels across the radius per mm away from the null

    // The null of the ring at rho pixels.
    double NullAt(double rho) const {
        const double u = rho / kRadius;
        return centreNull + edgeShift * u * u;
    }

    CTestFrame Frame(double roc, double knife) const {
        const int base = static_cast<int>(std::lround(baseBrightness + levelsPerMm * knife));
        return CTestFrame(kSize, kSize, 24, [=, this](int x, int y) {
            const int dx = x - kCenter, dy = y - kCenter;
            if (dx * dx + dy * dy > kRadius * kRadius) return Grey(0);
            const double rho = std::hypot(dx, dy);
            // Past the null the right half darkens and the left half brightens; lround keeps
            // the shading antisymmetric, so the disc's mean stays the knife's brightness.
            const double shade = shadePerMm * (static_cast<double>(dx) / kRadius) * (NullAt(rho) - roc);
            return Grey(base + static_cast<int>(std::lround(shade)));
        });
    }

    // Puts the document where Find Mirror would: the disc of this stand located.
    static void LocateMirror(CLumetryDoc& doc) {
        doc.m_nCenterX = kCenter;
        doc.m_nCenterY = kCenter;
        doc.m_nRadiusPx = kRadius;
        doc.m_bMirrorFound = true;
    }
};

// What one tick did to the stand and the test.
struct TickEvents {
    bool knifeMoved = false;
    double knifeMove = 0.0;
    bool rocMoved = false;
    bool recorded = false;  // a row was recorded (a move became pending, or the test finished)
};

// Runs one tick with the frame the stand shows now.
inline TickEvents RunTick(CLumetryDoc& doc, const CModelStand& stand) {
    const double knife = doc.m_pStage->m_dKnifePos;
    const double roc = doc.m_pStage->m_dRocPos;
    const bool pending = doc.m_bRocMovePending;
    const bool running = doc.m_bTestRunning;
    const CTestFrame frame = stand.Frame(roc, knife);
    doc.OnNewFrame(frame.Header());
    TickEvents e;
    e.knifeMove = doc.m_pStage->m_dKnifePos - knife;
    e.knifeMoved = e.knifeMove != 0.0;
    e.rocMoved = doc.m_pStage->m_dRocPos != roc;
    e.recorded = (!pending && doc.m_bRocMovePending) || (running && !doc.m_bTestRunning && doc.m_bResults);
    return e;
}

// Ticks until the test ends (or a limit that no test here reaches); the tick numbers, counted
// from 1, at which each kind of event happened.
struct TestRun {
    std::vector<int> knifeTicks;
    std::vector<double> knifeMoves;
    std::vector<int> rocTicks;
    std::vector<int> recordTicks;
    int ticks = 0;
};

inline TestRun RunTest(CLumetryDoc& doc, const CModelStand& stand, int limit = 2000,
                       const std::function<void(int)>& afterTick = {}) {
    TestRun run;
    while (doc.m_bTestRunning && run.ticks < limit) {
        const TickEvents e = RunTick(doc, stand);
        ++run.ticks;
        if (e.knifeMoved) {
            run.knifeTicks.push_back(run.ticks);
            run.knifeMoves.push_back(e.knifeMove);
        }
        if (e.rocMoved) run.rocTicks.push_back(run.ticks);
        if (e.recorded) run.recordTicks.push_back(run.ticks);
        if (afterTick) afterTick(run.ticks);
    }
    return run;
}

// Runs a test's files in a scratch directory: the report goes to the current directory.
class CInScratchDir {
public:
    CInScratchDir() {
        char buf[4096];
        if (::getcwd(buf, sizeof buf)) m_old = buf;
        m_ok = !m_dir.Path().empty() && ::chdir(m_dir.Path().c_str()) == 0;
    }
    ~CInScratchDir() {
        if (!m_old.empty()) (void)::chdir(m_old.c_str());
    }
    CInScratchDir(const CInScratchDir&) = delete;
    CInScratchDir& operator=(const CInScratchDir&) = delete;
    bool Ok() const { return m_ok; }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    CScratchDir m_dir;
    std::string m_old;
    bool m_ok = false;
};
