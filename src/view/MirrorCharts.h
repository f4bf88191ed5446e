// The mirror window's plots: the tests' surfaces laid over each other (coloured by date), the
// difference between two tests, the trend of RMS, Strehl and conic over the tests, the two
// halves of one test beside its mean, and the surface along any diameter of the 2-D map.
//
// Made without an owner, as the results' charts: the chart views own them.
#pragma once

#include <vector>

#include "mirror/MirrorAnalysis.h"
#include "mirror/MirrorNotebook.h"

class QChart;
class QLineSeries;
class QValueAxis;

class CMirrorCharts {
public:
    CMirrorCharts();

    QChart* Overlay() const { return m_pOverlay; }
    QChart* Difference() const { return m_pDifference; }
    QChart* Trend() const { return m_pTrend; }
    QChart* Halves() const { return m_pHalves; }
    QChart* Profile() const { return m_pProfile; }

    // `from`, `to`: the tests whose difference is drawn; `halvesOf` the test whose halves are;
    // 0 for none.
    void Update(const SMirrorNotebook& notebook, const SMirrorAnalysis& analysis, int from, int to, int halvesOf);
    void UpdateProfile(const SMirrorAnalysis& analysis, double angleDeg);

    // For the tests: the series drawn.
    int OverlayCurves() const;
    int TrendPoints() const;
    int HalvesCurves() const;

private:
    QChart* m_pOverlay = nullptr;
    QChart* m_pDifference = nullptr;
    QChart* m_pTrend = nullptr;
    QChart* m_pHalves = nullptr;
    QChart* m_pProfile = nullptr;
};
