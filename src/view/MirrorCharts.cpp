/*
 * Draws a mirror's reduced tests into five long-lived charts and redraws them from an analysis the
 * caller hands in. Update clears four of them and puts in fresh series and axes; UpdateProfile
 * does the same for the cut through the 2-D surface, so turning the angle needs no full redraw. A
 * radial profile is mirrored to fill the diameter, as two series under one legend entry, which the
 * counting methods have to allow for. Axes are fitted after the series are in, because the
 * vertical range is read back from their points.
 */
#include "view/MirrorCharts.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include "view/ChartAxes.h"

namespace {

QChart* MakeChart(const QString& title) {
    auto* c = new QChart;
    c->setTitle(title);
    c->legend()->setAlignment(Qt::AlignBottom);
    c->setMargins(QMargins(4, 4, 4, 4));
    return c;
}

// Axes fitted to what the chart shows, from −H to H across the mirror.
void FitAxes(QChart* chart, const QString& x, const QString& y, double xLo, double xHi, double floorSpan) {
    // axes() returns a list by value, so axes can be taken off inside the loop. removeAxis hands
    // the axis back to the caller, hence the delete; without this step every update would stack
    // another pair of axes on the chart.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    double lo = INFINITY, hi = -INFINITY;
    for (QAbstractSeries* s : chart->series())
        if (auto* line = qobject_cast<QXYSeries*>(s))
            for (const QPointF& p : line->points()) {
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
            }
    // With no points both ends are still infinite; 0 takes their place, and a floorSpan of 20 then
    // asks for -11 to 11.
    if (!std::isfinite(lo)) lo = hi = 0;
    // floorSpan keeps a nearly flat curve from being blown up to the full height. Values from 0 to
    // 4 with a floor of 20 give mid 2 and span 20, so -9 to 13; values from 10 to 50 give 8 to 52,
    // a margin of 5 % at each end.
    const double mid = (lo + hi) / 2, span = std::max(hi - lo, floorSpan);
    auto* ax = new QValueAxis;
    ax->setTitleText(x);
    FitRoundAxis(ax, xLo, xHi, 4);
    auto* ay = new QValueAxis;
    ay->setTitleText(y);
    FitRoundAxis(ay, mid - 0.55 * span, mid + 0.55 * span, 4);
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    // A series can only be attached to an axis its chart already holds, so this follows addAxis.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(ax);
        s->attachAxis(ay);
    }
}

// A profile across the whole diameter: out to H and mirrored to −H, two lines that leave the
// obstruction out, one name in the legend.
void AddAcross(QChart* chart, const std::vector<std::pair<double, double>>& right, const QString& name,
               const QColor& colour) {
    auto* r = new QLineSeries;
    auto* l = new QLineSeries;
    r->setName(name);
    for (QLineSeries* s : {r, l}) s->setPen(QPen(colour, 1.8));
    for (const auto& [h, nm] : right) {
        r->append(h, nm);
        l->append(-h, nm);
    }
    // Both series go in even when the profile is empty, because OverlayCurves counts in pairs.
    chart->addSeries(r);
    chart->addSeries(l);
    // The legend has a marker for a series only once the chart holds it, so the mirrored side's
    // unnamed entry is hidden last.
    for (QLegendMarker* m : chart->legend()->markers(l)) m->setVisible(false);
}

std::vector<std::pair<double, double>> Points(const std::vector<SProfileSample>& profile) {
    std::vector<std::pair<double, double>> out;
    for (const SProfileSample& p : profile) out.emplace_back(p.dRadius, p.dSurfaceNm);
    return out;
}

// Colours by date: the earliest test blue, the latest red.
QColor DateColour(size_t i, size_t n) {
    // The colour follows the place in the list, not the time between tests: three tests get t of
    // 0, 0.5 and 1, so hues 0.66 (blue), 0.33 (green) and 0 (red). A single test is drawn red,
    // which also avoids a division by zero.
    const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 1.0;
    return QColor::fromHsvF(0.66 * (1 - t), 0.85, 0.85);
}

}  // namespace

CMirrorCharts::CMirrorCharts()
    : m_pOverlay(MakeChart("Tests laid over each other (blue earliest, red latest)")),
      m_pDifference(MakeChart("Difference of two tests")),
      m_pTrend(MakeChart("Trend over the tests")),
      m_pHalves(MakeChart("Both halves")),
      m_pProfile(MakeChart("Profile of the 2-D surface")) {}

// Every id in a.used must have a reduction, since the loops use the lookup without a null test.
// The ids from, to and halvesOf may name no test; their chart then stays empty under a title that
// says so.
void CMirrorCharts::Update(const SMirrorNotebook& nb, const SMirrorAnalysis& a, int from, int to, int halvesOf) {
    // The mirror's own half diameter sets the horizontal range, not the reach of the profiles, so
    // overlay, difference and halves can be compared side by side.
    const double H = nb.mirror.dDiameter / 2;
    // removeAllSeries also deletes the series, so no pointer to one may be kept from one update to
    // the next.
    m_pOverlay->removeAllSeries();
    const size_t used = a.used.size();
    for (size_t k = 0; k < used; ++k) {
        const STestReduction* t = FindReduction(a, a.used[k]);
        AddAcross(m_pOverlay, Points(t->result.profile),
                  QString("test %1, %2\u00b0").arg(t->nId).arg(t->dOrientationDeg, 0, 'f', 0),
                  DateColour(k, used));
    }
    FitAxes(m_pOverlay, "radius (mm)", "surface (nm)", -H, H, 20);

    m_pDifference->removeAllSeries();
    const STestReduction* a1 = FindReduction(a, from);
    const STestReduction* a2 = FindReduction(a, to);
    if (a1 && a2 && a1->bOk && a2->bOk) {
        const SProfileDifference d = DifferenceOfTests(a1->result, a2->result);
        std::vector<std::pair<double, double>> p;
        for (size_t i = 0; i < d.radius.size(); ++i) p.emplace_back(d.radius[i], d.nm[i]);
        AddAcross(m_pDifference, p, QString("test %1 minus test %2").arg(to).arg(from), QColor(120, 40, 160));
        m_pDifference->setTitle(QString("What changed from test %1 to test %2").arg(from).arg(to));
    } else {
        m_pDifference->setTitle("Difference of two tests (choose two reduced tests)");
    }
    FitAxes(m_pDifference, "radius (mm)", "change (nm)", -H, H, 20);

    // RMS (waves) and Strehl share 0..1; the conic its own scale.
    m_pTrend->removeAllSeries();
    // The trend has a second vertical scale, so it clears and builds its axes here and not through
    // FitAxes.
    for (QAbstractAxis* ax : m_pTrend->axes()) {
        m_pTrend->removeAxis(ax);
        delete ax;
    }
    auto* rms = new QLineSeries;
    rms->setName("RMS (waves)");
    auto* strehl = new QLineSeries;
    strehl->setName("Strehl");
    auto* conic = new QLineSeries;
    conic->setName("conic");
    double kLo = INFINITY, kHi = -INFINITY;
    for (size_t k = 0; k < used; ++k) {
        const SReductionSummary& s = FindReduction(a, a.used[k])->result.summary;
        // The horizontal place is the position in the used list, not the test's number: used tests
        // 3, 5 and 8 stand at 1, 2 and 3.
        rms->append(static_cast<double>(k + 1), s.dRmsWaves);
        strehl->append(static_cast<double>(k + 1), s.dStrehl);
        conic->append(static_cast<double>(k + 1), s.dConic);
        kLo = std::min(kLo, s.dConic);
        kHi = std::max(kHi, s.dConic);
    }
    // RMS goes in first because TrendPoints counts the front series. Visible points let a single
    // test show, where a line alone would draw nothing.
    for (QLineSeries* s : {rms, strehl, conic}) {
        s->setPointsVisible(true);
        m_pTrend->addSeries(s);
    }
    auto* ax = new QValueAxis;
    ax->setTitleText("test, in order");
    // A tick under every test (every few, for many), each labelled with its place.
    FitRoundAxis(ax, 0.5, std::max<double>(1.5, static_cast<double>(used) + 0.5),
                 static_cast<int>(std::min<size_t>(std::max<size_t>(used, 1), 8)), 1.0);
    // A step below 1 would put ticks between tests, and the whole-number labels would repeat. An
    // interval of 0.5 becomes 1, and one of 1.2 becomes 2.
    ax->setTickInterval(std::max(1.0, std::ceil(ax->tickInterval())));
    ax->setLabelFormat("%.0f");
    auto* left = new QValueAxis;
    left->setTitleText("RMS, Strehl");
    FitRoundAxis(left, 0, 1.05, 4);
    auto* right = new QValueAxis;
    right->setTitleText("conic");
    if (!std::isfinite(kLo)) kLo = kHi = -1;
    // Conics of -1.02 and -0.98 lie 0.04 apart, so the floor of 0.1 applies and the axis is asked
    // for -1.06 to -0.94.
    const double kMid = (kLo + kHi) / 2, kSpan = std::max(kHi - kLo, 0.1);
    FitRoundAxis(right, kMid - 0.6 * kSpan, kMid + 0.6 * kSpan, 4, -1.0);
    m_pTrend->addAxis(ax, Qt::AlignBottom);
    m_pTrend->addAxis(left, Qt::AlignLeft);
    m_pTrend->addAxis(right, Qt::AlignRight);
    for (QLineSeries* s : {rms, strehl, conic}) s->attachAxis(ax);
    rms->attachAxis(left);
    strehl->attachAxis(left);
    conic->attachAxis(right);

    m_pHalves->removeAllSeries();
    const STestReduction* h = FindReduction(a, halvesOf);
    if (h && h->bOk && h->halves.bOk) {
        // Each half drawn on its own side of the diameter, the mean across both.
        auto* right = new QLineSeries;
        right->setName("right half");
        right->setPen(QPen(QColor(200, 60, 40), 2));
        for (const SProfileSample& p : h->halves.right.profile) right->append(p.dRadius, p.dSurfaceNm);
        auto* left = new QLineSeries;
        left->setName("left half");
        left->setPen(QPen(QColor(40, 90, 200), 2));
        for (const SProfileSample& p : h->halves.left.profile) left->append(-p.dRadius, p.dSurfaceNm);
        AddAcross(m_pHalves, Points(h->result.profile), "mean (the usual reading)", QColor(90, 90, 90));
        m_pHalves->addSeries(right);
        m_pHalves->addSeries(left);
        m_pHalves->setTitle(QString("Both halves of test %1: they differ by up to %2 nm at %3 mm")
                                .arg(h->nId)
                                .arg(std::abs(h->halves.dLargestNm), 0, 'f', 0)
                                .arg(h->halves.dLargestAt, 0, 'f', 0));
    } else {
        m_pHalves->setTitle("Both halves (the chosen test holds no halves)");
    }
    FitAxes(m_pHalves, "radius (mm)", "surface (nm)", -H, H, 20);
}

void CMirrorCharts::UpdateProfile(const SMirrorAnalysis& a, double angleDeg) {
    m_pProfile->removeAllSeries();
    const double H = a.surface.Radius();
    if (!a.surface.IsEmpty()) {
        const auto p = a.surface.ProfileAtAngle(angleDeg, 241);
        // Two lines, either side of the obstruction.
        QLineSeries* side[2] = {new QLineSeries, new QLineSeries};
        side[0]->setName(QString("along %1\u00b0 from the mark").arg(angleDeg, 0, 'f', 0));
        for (QLineSeries* s : side) s->setPen(QPen(QColor(20, 120, 60), 1.8));
        // Samples without a finite height are dropped, and the sign of the radius picks the line;
        // a radius of exactly 0 goes to the first one.
        for (size_t i = 0; i < p.radius.size(); ++i)
            if (std::isfinite(p.nm[i])) side[p.radius[i] > 0 ? 1 : 0]->append(p.radius[i], p.nm[i]);
        for (QLineSeries* s : side) m_pProfile->addSeries(s);
        for (QLegendMarker* m : m_pProfile->legend()->markers(side[1])) m->setVisible(false);
    }
    m_pProfile->setTitle(QString("The 2-D surface along %1\u00b0").arg(angleDeg, 0, 'f', 0));
    FitAxes(m_pProfile, "across the diameter (mm)", "surface (nm)", -H, H, 20);
}

int CMirrorCharts::OverlayCurves() const { return static_cast<int>(m_pOverlay->series().size()) / 2; }
int CMirrorCharts::TrendPoints() const {
    const auto s = m_pTrend->series();
    return s.isEmpty() ? 0 : static_cast<int>(qobject_cast<QLineSeries*>(s.front())->count());
}
// The mean comes as two series and each half as one, so four series count as three curves.
int CMirrorCharts::HalvesCurves() const { return static_cast<int>(m_pHalves->series().size()) - 1; }
