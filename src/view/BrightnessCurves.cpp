/*
 * Plots each zone's brightness difference against ROC and keeps the plot in step with a document
 * it reads but does not own, so the document must outlive the widget. Refresh compares a snapshot
 * of the document's tables, counts and running flag with the one last drawn and returns early if
 * they match. Otherwise it appends the new rows or refills the curves, rebuilds the null markers
 * and title, and refits the axes. Series are rebuilt only when the zone count changes.
 */
#include "view/BrightnessCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include "doc/DocProgress.h"
#include "doc/LumetryDoc.h"

namespace {

// Inner zones blue, outer ones red, the hues between in order.
QColor ZoneColour(int zone, int zones) {
    // Hue runs from 240 at zone 0 down to 0 at the last zone: of 5 zones, zone 2 has t = 0.5 and
    // hue 120. A single zone takes 240, which avoids dividing by zero.
    const double t = zones > 1 ? static_cast<double>(zone) / (zones - 1) : 0.0;
    return QColor::fromHsv(static_cast<int>(240 * (1.0 - t)), 220, 210);
}

// The table holds one row of zone values per step, so with 10 zones, zone 3 at step 2 is entry 23.
// Nothing is bounds-checked: callers must stay within the recorded rows and pass the zone count
// the table is laid out with.
int32_t Diff(const CLumetryDoc& doc, int zones, int zone, int step) {
    return doc.m_pRawData[static_cast<size_t>(zone) +
                          static_cast<size_t>(step) * static_cast<size_t>(zones)];
}

}  // namespace

CBrightnessCurves::CBrightnessCurves(const CLumetryDoc& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc) {
    m_pChart = new QChart;
    m_pChart->setAnimationOptions(QChart::NoAnimation);
    m_pChart->legend()->hide();
    m_pChart->setMargins(QMargins(4, 4, 4, 4));
    setToolTip("Every zone's brightness difference, the right half of its circle minus the left "
               "half, in grey levels (0 to 255 a pixel), against the ROC position in mm: inner "
               "zones blue, outer ones red. Where a curve crosses the dashed zero line the knife "
               "stood at that zone's null; a black dot marks it.");

    m_pAxisRoc = new QValueAxis(m_pChart);
    m_pAxisRoc->setTitleText("ROC (mm)");
    m_pAxisRoc->setLabelFormat("%.1f");
    m_pAxisRoc->setTickCount(5);
    m_pAxisDiff = new QValueAxis(m_pChart);
    m_pAxisDiff->setTitleText("right - left brightness (grey levels)");
    m_pAxisDiff->setLabelFormat("%d");
    m_pChart->addAxis(m_pAxisRoc, Qt::AlignBottom);
    m_pChart->addAxis(m_pAxisDiff, Qt::AlignLeft);

    // The zero line: where a zone's curve crosses it, the knife stands at that zone's null.
    m_pZero = new QLineSeries(m_pChart);
    m_pZero->setName("zero");
    QPen zeroPen(Qt::black);
    zeroPen.setWidthF(1.0);
    zeroPen.setStyle(Qt::DashLine);
    m_pZero->setPen(zeroPen);
    m_pChart->addSeries(m_pZero);
    m_pZero->attachAxis(m_pAxisRoc);
    m_pZero->attachAxis(m_pAxisDiff);

    m_pNulls = new QScatterSeries(m_pChart);
    m_pNulls->setName("nulls");
    m_pNulls->setMarkerSize(7.0);
    m_pNulls->setColor(Qt::black);
    m_pNulls->setBorderColor(Qt::white);
    m_pChart->addSeries(m_pNulls);
    m_pNulls->attachAxis(m_pAxisRoc);
    m_pNulls->attachAxis(m_pAxisDiff);
    connect(m_pNulls, &QScatterSeries::hovered, this, [this](const QPointF& p, bool on) {
        if (!on) return;
        const auto points = m_pNulls->points();
        for (int i = 0; i < points.size() && i < static_cast<int>(m_nullZones.size()); ++i) {
            // Points carry no zone, so the hovered one is found by position and its index looked
            // up in m_nullZones. When two zones share a null position, the inner one is named.
            if (points[i] != p) continue;
            QToolTip::showText(QCursor::pos(), QString::asprintf("Zone %d: null at ROC %.3f mm",
                                                                 m_nullZones[i], p.x()));
            return;
        }
    });

    m_pView = new QChartView(m_pChart, this);
    m_pView->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pView);
    setMinimumSize(320, 240);
    // Must come last, as it fills the series and axes created above; the initial snapshot's counts
    // of -1 match no document, so this call draws.
    Refresh();
}

QLineSeries* CBrightnessCurves::ZoneSeries(int zone) const {
    if (zone < 0 || zone >= static_cast<int>(m_zones.size())) return nullptr;
    return m_zones[static_cast<size_t>(zone)];
}

void CBrightnessCurves::MakeZoneSeries(int zones) {
    for (QLineSeries* s : m_zones) {
        // removeSeries hands ownership back to the caller, hence the delete that follows.
        m_pChart->removeSeries(s);
        delete s;
    }
    m_zones.clear();
    for (int z = 0; z < zones; ++z) {
        auto* s = new QLineSeries(m_pChart);
        s->setName(QString("zone %1").arg(z));
        QPen pen(ZoneColour(z, zones));
        pen.setWidthF(1.5);
        s->setPen(pen);
        m_pChart->addSeries(s);
        s->attachAxis(m_pAxisRoc);
        s->attachAxis(m_pAxisDiff);
        connect(s, &QLineSeries::hovered, this, [this, z](const QPointF& p, bool on) {
            if (!on) return;
            // Looked up at hover time, because the document's zone count or radii may have changed
            // since this series was made.
            const double r = m_doc.m_pZoneRadius && z < std::clamp(m_doc.m_nZones, 0, kMaxZones)
                                 ? m_doc.m_pZoneRadius[z]
                                 : 0.0;
            QToolTip::showText(QCursor::pos(),
                               QString::asprintf("Zone %d (r = %.1f mm) near ROC %.3f mm", z, r, p.x()));
        });
        m_zones.push_back(s);
    }
    // The nulls lie over the curves.
    m_pChart->removeSeries(m_pNulls);
    // Series draw in the order they were added, so adding the markers again puts them on top.
    // Removal also detached their axes, which is why both are attached again.
    m_pChart->addSeries(m_pNulls);
    m_pNulls->attachAxis(m_pAxisRoc);
    m_pNulls->attachAxis(m_pAxisDiff);
}

void CBrightnessCurves::Refresh() {
    const CLumetryDoc& doc = m_doc;
    const int zones = std::clamp(doc.m_nZones, 0, kMaxZones);
    const SDrawn now{doc.m_pRawData.get(), doc.m_pRocAtStep.get(), zones, RecordedRows(doc),
                     doc.m_nRocSteps, doc.m_bTestRunning};
    if (now == m_drawn) return;
    // Rows added to the same table go on the ends of the curves; anything else is drawn afresh.
    const bool grown = m_drawn.nRows >= 0 && now.pRaw == m_drawn.pRaw && now.pRoc == m_drawn.pRoc &&
                       now.nZones == m_drawn.nZones && now.nSteps == m_drawn.nSteps &&
                       now.nRows > m_drawn.nRows;
    if (static_cast<int>(m_zones.size()) != zones) MakeZoneSeries(zones);
    // With 12 rows drawn and 15 recorded, only steps 12 to 14 are appended. A changed zone count
    // rules out growth, so newly made, empty series are filled from step 0.
    const int from = grown ? m_drawn.nRows : 0;
    for (int z = 0; z < zones; ++z) {
        QList<QPointF> points;
        points.reserve(now.nRows - from);
        for (int s = from; s < now.nRows; ++s)
            points.append(QPointF(doc.m_pRocAtStep[s], Diff(doc, zones, z, s)));
        if (grown) m_zones[static_cast<size_t>(z)]->append(points);
        else m_zones[static_cast<size_t>(z)]->replace(points);
    }

    QList<QPointF> nulls;
    // Filled in the same pass as the points, so that entry i names the zone of point i; zones
    // without a null are skipped in both.
    m_nullZones.clear();
    for (int z = 0; z < zones; ++z) {
        if (const auto roc = RecordedNull(doc, z)) {
            nulls.append(QPointF(*roc, 0.0));
            m_nullZones.push_back(z);
        }
    }
    m_pNulls->replace(nulls);
    m_nCrossed = static_cast<int>(nulls.size());
    m_pChart->setTitle(now.nRows == 0 ? QString("No rows recorded yet")
                                      : QString("%1 of %2 zones crossed, %3 of %4 steps")
                                            .arg(m_nCrossed)
                                            .arg(zones)
                                            .arg(now.nRows)
                                            .arg(std::max(doc.m_nRocSteps, 0)));
    FitAxes(now.nRows, zones);
    m_drawn = now;
}

void CBrightnessCurves::FitAxes(int rows, int zones) {
    const CLumetryDoc& doc = m_doc;
    double lo = 0.0, hi = 1.0;
    int64_t most = 0;
    if (rows > 0) {
        // Starting from the first row rather than 0 keeps the range tight around the data.
        lo = hi = doc.m_pRocAtStep[0];
        for (int s = 0; s < rows; ++s) {
            lo = std::min(lo, doc.m_pRocAtStep[s]);
            hi = std::max(hi, doc.m_pRocAtStep[s]);
            for (int z = 0; z < zones; ++z)
                most = std::max<int64_t>(most, std::llabs(static_cast<int64_t>(Diff(doc, zones, z, s))));
        }
        // While the test runs the axis spans all its steps, so the curves grow across it. With
        // a fixed source the recorded ROC moves half as far as the stage.
        if (doc.m_bTestRunning && doc.m_nRocSteps > 1 && std::isfinite(doc.m_dRocIncrement)) {
            // From 100 mm, 21 steps of 0.5 mm end at 110 with a moving source and at 105 with a
            // fixed one. The increment may be negative, so the end can extend either side of the
            // range.
            const double end = doc.m_pRocAtStep[0] + (doc.m_nRocSteps - 1) * doc.m_dRocIncrement *
                                                         (doc.m_bMovingSource ? 1.0 : 0.5);
            lo = std::min(lo, end);
            hi = std::max(hi, end);
        }
        // A single row, or rows all at one position, would leave the axis without width.
        if (!(hi > lo)) {
            lo -= 0.05;
            hi += 0.05;
        }
    }
    // Round figures at the ticks; the axes may reach a little beyond the data for them.
    m_pAxisRoc->setRange(lo, hi);
    m_pAxisRoc->applyNiceNumbers();
    // A largest difference of 40 gives ±44, and small ones at least ±5; the symmetric range keeps
    // zero in the middle.
    const double span = std::max(5.0, 1.1 * static_cast<double>(most));
    m_pAxisDiff->setRange(-span, span);
    m_pAxisDiff->applyNiceNumbers();
    // Read back from the axis after rounding, so the line spans the widened range.
    m_pZero->replace(QList<QPointF>{QPointF(m_pAxisRoc->min(), 0.0), QPointF(m_pAxisRoc->max(), 0.0)});
}
