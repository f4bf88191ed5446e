#include "view/ResultsCharts.h"

#include <algorithm>
#include <cmath>

#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include "formats/WavefrontMap.h"
#include "reduce/PolishAdvice.h"
#include "view/ChartAxes.h"
#include "view/ResultsModel.h"
#include "view/ResultsText.h"

namespace {

const QColor kReadingColour(31, 95, 191);
const QColor kTargetColour(20, 120, 50);
const QColor kBadColour(200, 0, 0);

QChart* MakeChart(const QString& title) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(title);
    QFont font = chart->titleFont();
    font.setBold(true);
    chart->setTitleFont(font);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    return chart;
}

QValueAxis* MakeAxis(QChart* chart, const QString& title, Qt::Alignment where) {
    auto* axis = new QValueAxis(chart);
    axis->setTitleText(title);
    // The plots are small: their axis titles a little smaller than the charts' default.
    QFont font = axis->titleFont();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    axis->setTitleFont(font);
    chart->addAxis(axis, where);
    return axis;
}

template <class TSeries>
TSeries* AddSeries(QChart* chart, TSeries* series, QValueAxis* x, QValueAxis* y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

QLineSeries* Line(QChart* chart, const QString& name, const QPen& pen, QValueAxis* x, QValueAxis* y) {
    auto* s = new QLineSeries(chart);
    s->setName(name);
    s->setPen(pen);
    return AddSeries(chart, s, x, y);
}

QScatterSeries* Points(QChart* chart, const QString& name, const QColor& colour, double size,
                       QValueAxis* x, QValueAxis* y) {
    auto* s = new QScatterSeries(chart);
    s->setName(name);
    s->setColor(colour);
    s->setBorderColor(Qt::white);
    s->setMarkerSize(size);
    return AddSeries(chart, s, x, y);
}

QPen Pen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour);
    pen.setWidthF(width);
    pen.setStyle(style);
    return pen;
}

// The fewest decimals that show the ticks of the axis apart.
int TickDecimals(const QValueAxis* axis) {
    const double step = (axis->max() - axis->min()) / std::max(axis->tickCount() - 1, 1);
    for (int d = 0; d < 4; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 4;
}

// The axis over lo .. hi with round figures at its ticks (it may reach a little beyond).
void FitAxis(QValueAxis* axis, double lo, double hi, int ticks = 5) {
    if (!(std::isfinite(lo) && std::isfinite(hi))) lo = 0, hi = 1;
    if (!(hi > lo)) {
        const double pad = std::max(std::abs(lo) * 0.01, 1e-3);
        lo -= pad;
        hi += pad;
    }
    axis->setTickCount(ticks);
    axis->setRange(lo, hi);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QString("%.%1f").arg(TickDecimals(axis)));
}

// The axis over exactly lo .. hi (the mirror's edge ends it), ticks at round multiples of about
// half the larger end.
void FitEdgeAxis(QValueAxis* axis, double lo, double hi) {
    const double reach = std::max(std::abs(lo), std::abs(hi));
    FitRoundAxis(axis, lo, hi, static_cast<int>(std::lround((hi - lo) / std::max(reach, 1e-9) * 2)));
}

}  // namespace

CResultsCharts::CResultsCharts() {
    MakeReadings();
    MakeSurface();
    MakeCouder();
}

void CResultsCharts::MakeReadings() {
    QChart* c = m_pReadings = MakeChart("Readings against the target");
    m_pReadingsRadius = MakeAxis(c, "zone radius (mm)", Qt::AlignBottom);
    m_pReadingsMm = MakeAxis(c, "reading (mm)", Qt::AlignLeft);
    // The band lies under everything else.
    m_pBandUpper = new QLineSeries(c);
    m_pBandLower = new QLineSeries(c);
    m_pBand = new QAreaSeries(m_pBandUpper, m_pBandLower);
    // The area shows it is a band; the name alone keeps the legend whole in a narrow chart.
    m_pBand->setName("Millies-Lacroix");
    m_pBand->setColor(QColor(120, 200, 120, 90));
    m_pBand->setBorderColor(QColor(90, 170, 90));
    AddSeries(c, m_pBand, m_pReadingsRadius, m_pReadingsMm);
    m_pTarget = Line(c, "target", Pen(kTargetColour, 1.5), m_pReadingsRadius, m_pReadingsMm);
    m_pReadingPoints = Points(c, "readings", kReadingColour, 8.0, m_pReadingsRadius, m_pReadingsMm);
    m_pNoNull = Points(c, "no null", kBadColour, 10.0, m_pReadingsRadius, m_pReadingsMm);
    m_pNoNull->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    c->legend()->setAlignment(Qt::AlignBottom);
    QFont font = c->legend()->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    c->legend()->setFont(font);
    c->legend()->show();
}

void CResultsCharts::MakeSurface() {
    QChart* c = m_pSurface = MakeChart("Surface error across the diameter");
    m_pSurfaceX = MakeAxis(c, "across the mirror (mm)", Qt::AlignBottom);
    m_pSurfaceNm = MakeAxis(c, "surface (nm)", Qt::AlignLeft);
    m_pSurfaceWaves = MakeAxis(c, QStringLiteral("wavefront (\u03bb)"), Qt::AlignRight);
    m_pSurfaceWaves->setGridLineVisible(false);
    m_pSurfaceZero = Line(c, "zero", Pen(Qt::black, 1.0, Qt::DashLine), m_pSurfaceX, m_pSurfaceNm);
    const QPen surface = Pen(kReadingColour, 2.0);
    m_pSurfaceLeft = Line(c, "surface", surface, m_pSurfaceX, m_pSurfaceNm);
    m_pSurfaceRight = Line(c, "surface", surface, m_pSurfaceX, m_pSurfaceNm);
    m_pSurfaceZones = Points(c, "zones", kReadingColour, 6.0, m_pSurfaceX, m_pSurfaceNm);
    const QPen interferometer = Pen(QColor(214, 120, 0), 2.0, Qt::DashLine);
    m_pWavefrontLeft = Line(c, "interferometer", interferometer, m_pSurfaceX, m_pSurfaceNm);
    m_pWavefrontRight = Line(c, "interferometer", interferometer, m_pSurfaceX, m_pSurfaceNm);
    // Where to polish: the glass to take off to reach the target with the least removal.
    const QPen remove = Pen(kBadColour, 1.5, Qt::DashLine);
    m_pRemoveLeft = Line(c, "glass to remove", remove, m_pSurfaceX, m_pSurfaceNm);
    m_pRemoveRight = Line(c, "glass to remove", remove, m_pSurfaceX, m_pSurfaceNm);
    // The legend names each kind of curve once: the left halves, the zone marks and the zero
    // line need no entry of their own.
    c->legend()->setAlignment(Qt::AlignBottom);
    QFont font = c->legend()->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    c->legend()->setFont(font);
    c->legend()->show();
    for (QAbstractSeries* unnamed : std::initializer_list<QAbstractSeries*>{
             m_pSurfaceZero, m_pSurfaceLeft, m_pSurfaceZones, m_pWavefrontLeft, m_pRemoveLeft})
        for (QLegendMarker* m : c->legend()->markers(unnamed)) m->setVisible(false);
}

void CResultsCharts::MakeCouder() {
    QChart* c = m_pCouder = MakeChart("Couder ratios");
    m_pCouderRadius = MakeAxis(c, "zone radius (mm)", Qt::AlignBottom);
    m_pCouderRatio = MakeAxis(c, "lateral / Airy radius", Qt::AlignLeft);
    const QPen limit = Pen(kBadColour, 1.0, Qt::DashLine);
    m_pCouderUpper = Line(c, "+1", limit, m_pCouderRadius, m_pCouderRatio);
    m_pCouderLower = Line(c, "-1", limit, m_pCouderRadius, m_pCouderRatio);
    m_pCouderLine = Line(c, "ratios", Pen(QColor(140, 140, 140), 1.0), m_pCouderRadius, m_pCouderRatio);
    m_pCouderPoints = Points(c, "within", kReadingColour, 8.0, m_pCouderRadius, m_pCouderRatio);
    m_pCouderOutside = Points(c, "outside", kBadColour, 9.0, m_pCouderRadius, m_pCouderRatio);
}

void CResultsCharts::Update(const CResultsModel& model) {
    UpdateReadings(model);
    UpdateSurface(model);
    UpdateCouder(model);
}

void CResultsCharts::UpdateReadings(const CResultsModel& model) {
    const bool ok = model.Reduced();
    const SReductionResult& r = model.Result();
    // Lengths in the unit shown: k of it to the mm.
    const double k = ToUnit(1.0, model.Unit());
    const QString u = UnitSymbol(model.Unit());
    const double H = model.Input().dDiameter / 2 * k;
    // Readings are some 2400 mm; they are drawn from the target's null at the centre.
    m_dOffset = ok ? r.summary.dCouderReference : 0.0;
    QList<QPointF> target, upper, lower, points, noNull;
    double lo = INFINITY, hi = -INFINITY;
    if (ok) {
        for (const SProfileSample& p : r.profile) {
            const double t = (p.dTarget - m_dOffset) * k;
            target.append({p.dRadius * k, t});
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        for (const SZoneResult& z : r.zones) {
            if (!z.bHasNull) continue;
            const double y = (z.dReading - m_dOffset) * k;
            points.append({z.dRadius * k, y});
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        // The band widens without end towards the centre: its outer half sets the scale.
        for (const SProfileSample& p : r.profile) {
            if (p.dRadius * k < H / 2 || !std::isfinite(p.dBandHalfWidth)) continue;
            lo = std::min(lo, (p.dTarget - m_dOffset - p.dBandHalfWidth) * k);
            hi = std::max(hi, (p.dTarget - m_dOffset + p.dBandHalfWidth) * k);
        }
        const double pad = 0.08 * (hi - lo);
        lo -= pad;
        hi += pad;
        // Beyond the plot the band is cut off; its infinite half-width at the centre is not drawn.
        const double far = 10 * std::max(hi - lo, 1e-3 * k);
        for (const SProfileSample& p : r.profile) {
            const double t = (p.dTarget - m_dOffset) * k;
            const double w = std::isfinite(p.dBandHalfWidth) ? p.dBandHalfWidth * k : far;
            upper.append({p.dRadius * k, std::min(t + w, hi + far)});
            lower.append({p.dRadius * k, std::max(t - w, lo - far)});
        }
        for (const SZoneResult& z : r.zones)
            if (!z.bHasNull) noNull.append({z.dRadius * k, lo});
    }
    m_pTarget->replace(target);
    m_pBandUpper->replace(upper);
    m_pBandLower->replace(lower);
    m_pReadingPoints->replace(points);
    m_pNoNull->replace(noNull);
    // The legend names every mark the plot can show, the no-null mark also while no zone has
    // one: a marker hidden from the legend still showed its symbol, without its label.
    m_pTarget->setName("target");
    m_pReadingPoints->setName(model.Test().bOutside ? "readings" : model.Test().bPrecise ? "precise" : "classic");
    m_pReadingsMm->setTitleText(ok ? QString("%1 from %2").arg(u, ResultNumber(m_dOffset * k, UnitDecimals(model.Unit(), 3)))
                                   : QString("reading (%1)").arg(u));
    m_pReadingsRadius->setTitleText(QString("zone radius (%1)").arg(u));
    FitEdgeAxis(m_pReadingsRadius, 0.0, ok ? H : 1.0);
    FitAxis(m_pReadingsMm, ok ? lo : 0.0, ok ? hi : 1.0);
    if (ok) {
        // The no-null marks sit on the bottom edge, where no reading can be taken for one.
        QList<QPointF> edge;
        for (const QPointF& p : noNull) edge.append({p.x(), m_pReadingsMm->min()});
        m_pNoNull->replace(edge);
    }
}

void CResultsCharts::UpdateSurface(const CResultsModel& model) {
    const bool ok = model.Reduced();
    const SReductionResult& r = model.Result();
    const double k = ToUnit(1.0, model.Unit());
    const double H = model.Input().dDiameter / 2 * k;
    const double Hmm = model.Input().dDiameter / 2;
    const double lambda = model.Input().dWavelengthNm;
    QList<QPointF> right, left, zones, removeRight, removeLeft;
    for (QLineSeries* s : m_surfaceMore) {
        m_pSurface->removeSeries(s);
        delete s;
    }
    for (QLineSeries* s : m_surfaceGaps) {
        m_pSurface->removeSeries(s);
        delete s;
    }
    m_surfaceMore.clear();
    m_surfaceGaps.clear();
    // The radii no zone with a null measured: from the last zone with one before a run of
    // zones without to the first after it (the obstruction or the rim at the ends).
    std::vector<std::pair<double, double>> gaps;
    if (ok) {
        double before = model.Input().dObstruction / 2;
        bool open = false;
        for (const SZoneResult& z : r.zones) {
            if (!z.bHasNull) {
                open = true;
                continue;
            }
            if (open) gaps.push_back({before, z.dRadius});
            open = false;
            before = z.dRadius;
        }
        if (open) gaps.push_back({before, Hmm});
    }
    // Open at a zone with a null, closed at the obstruction and the rim: the zone's own point
    // is measured, the rim beyond the last one is not (radii in mm, drawn in the unit shown).
    const double h0 = model.Input().dObstruction / 2;
    auto inGap = [&](double h) {
        return std::any_of(gaps.begin(), gaps.end(), [&](const auto& g) {
            const bool fromInner = g.first <= h0 + 1e-9, toRim = g.second >= Hmm - 1e-9;
            return (fromInner ? h >= g.first - 1e-9 : h > g.first + 1e-9) &&
                   (toRim ? h <= g.second + 1e-9 : h < g.second - 1e-9);
        });
    };
    // A good mirror's figure is drawn to a scale on which a fault of λ/20 of the wavefront
    // shows, not blown up to fill the plot.
    double lo = -lambda / 40, hi = lambda / 40;
    std::vector<QList<QPointF>> rightMore, leftMore;
    if (ok) {
        // The measured stretches, side by side; each gap as a dashed stretch of its own.
        std::vector<QList<QPointF>> stretches(1);
        for (const SProfileSample& p : r.profile) {
            lo = std::min(lo, p.dSurfaceNm);
            hi = std::max(hi, p.dSurfaceNm);
            if (inGap(p.dRadius)) {
                if (!stretches.back().isEmpty()) stretches.emplace_back();
                continue;
            }
            stretches.back().append({p.dRadius * k, p.dSurfaceNm});
        }
        if (stretches.back().isEmpty() && stretches.size() > 1) stretches.pop_back();
        right = stretches.front();
        for (const QPointF& q : right) left.prepend({-q.x(), q.y()});
        for (size_t i = 1; i < stretches.size(); ++i) {
            rightMore.push_back(stretches[i]);
            QList<QPointF> mirrored;
            for (const QPointF& q : stretches[i]) mirrored.prepend({-q.x(), q.y()});
            leftMore.push_back(mirrored);
        }
        const QPen more = m_pSurfaceRight->pen();
        for (auto* side : {&rightMore, &leftMore})
            for (const QList<QPointF>& s : *side) {
                QLineSeries* series = Line(m_pSurface, "surface", more, m_pSurfaceX, m_pSurfaceNm);
                series->replace(s);
                m_surfaceMore.push_back(series);
            }
        // The gap marked by a broad grey bar along zero: no shape is drawn where none was
        // measured.
        const QPen bar = Pen(QColor(200, 200, 200), 7.0);
        for (double sign : {1.0, -1.0})
            for (const auto& g : gaps) {
                QLineSeries* series = Line(m_pSurface, "not measured", bar, m_pSurfaceX, m_pSurfaceNm);
                series->replace(QList<QPointF>{{sign * g.first * k, 0.0}, {sign * g.second * k, 0.0}});
                m_surfaceGaps.push_back(series);
            }
        for (const SZoneResult& z : r.zones) {
            if (!z.bHasNull) continue;
            zones.append({-z.dRadius * k, z.dSurfaceNm});
            zones.append({z.dRadius * k, z.dSurfaceNm});
        }
        const SPolishAdvice advice = AdvisePolishing(model.Input(), r);
        for (size_t i = 0; i < advice.radius.size(); ++i) {
            removeRight.append({advice.radius[i], advice.removeNm[i]});
            hi = std::max(hi, advice.removeNm[i]);
        }
        for (auto it = removeRight.rbegin(); it != removeRight.rend(); ++it) removeLeft.append({-it->x(), it->y()});
        const double pad = 0.05 * (hi - lo);
        lo -= pad;
        hi += pad;
    }
    // The interferometer's profile on the surface's own reference: the comparison removed the
    // same piston and defocus from both over the annulus they share, so what it took from ours
    // is given back to both.
    QList<QPointF> theirsRight, theirsLeft;
    const auto& wavefront = model.Wavefront();
    if (ok && wavefront && wavefront->strProblem.empty()) {
        const double nmPerWave = lambda / 2;
        for (const SComparePoint& p : wavefront->comparison.points) {
            const double ours = ProfileWavesAt(r.profile, p.dRadius);
            const double nm = (p.dTheirsWaves + ours - p.dOursWaves) * nmPerWave;
            theirsRight.append({p.dRadius * k, nm});
            lo = std::min(lo, nm);
            hi = std::max(hi, nm);
        }
        for (auto it = theirsRight.rbegin(); it != theirsRight.rend(); ++it) theirsLeft.append({-it->x(), it->y()});
    }
    m_pWavefrontRight->replace(theirsRight);
    m_pWavefrontLeft->replace(theirsLeft);
    m_pSurfaceRight->replace(right);
    m_pSurfaceLeft->replace(left);
    m_pSurfaceZones->replace(zones);
    m_pRemoveRight->replace(removeRight);
    m_pRemoveLeft->replace(removeLeft);
    // An interferometer's curve is named only while one is imported.
    for (QLegendMarker* m : m_pSurface->legend()->markers(m_pWavefrontRight)) m->setVisible(!theirsRight.isEmpty());
    const double edge = ok ? H : 1.0;
    m_pSurfaceX->setTitleText(QString("across the mirror (%1)").arg(UnitSymbol(model.Unit())));
    FitEdgeAxis(m_pSurfaceX, -edge, edge);
    FitAxis(m_pSurfaceNm, lo, hi, 7);
    m_pSurfaceZero->replace(QList<QPointF>{{m_pSurfaceX->min(), 0.0}, {m_pSurfaceX->max(), 0.0}});
    // The wavefront is twice the surface: the right axis is the left one in waves.
    const double waves = 2.0 / (lambda > 0 ? lambda : 550.0);
    m_pSurfaceWaves->setTickCount(m_pSurfaceNm->tickCount());
    m_pSurfaceWaves->setRange(m_pSurfaceNm->min() * waves, m_pSurfaceNm->max() * waves);
    const double step = (m_pSurfaceWaves->max() - m_pSurfaceWaves->min()) /
                        std::max(m_pSurfaceWaves->tickCount() - 1, 1);
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))) + 1, 1, 4);
    m_pSurfaceWaves->setLabelFormat(QString("%.%1f").arg(decimals));
    m_pSurfaceWaves->setTitleText(QString("wavefront (\u03bb)"));
}

void CResultsCharts::UpdateCouder(const CResultsModel& model) {
    const bool ok = model.Reduced();
    const SReductionResult& r = model.Result();
    const double k = ToUnit(1.0, model.Unit());
    const double H = model.Input().dDiameter / 2 * k;
    QList<QPointF> line, within, outside;
    double lo = -1.25, hi = 1.25;
    if (ok) {
        for (const SZoneResult& z : r.zones) {
            if (!z.bHasNull) continue;
            const QPointF p(z.dRadius * k, z.dCouderRatio);
            line.append(p);
            (std::abs(z.dCouderRatio) > 1.0 ? outside : within).append(p);
            lo = std::min(lo, 1.1 * z.dCouderRatio);
            hi = std::max(hi, 1.1 * z.dCouderRatio);
        }
    }
    m_pCouderLine->replace(line);
    m_pCouderPoints->replace(within);
    m_pCouderOutside->replace(outside);
    FitEdgeAxis(m_pCouderRadius, 0.0, ok ? H : 1.0);
    m_pCouderRadius->setTitleText(QString("zone radius (%1)").arg(UnitSymbol(model.Unit())));
    FitAxis(m_pCouderRatio, lo, hi);
    const double x0 = m_pCouderRadius->min(), x1 = m_pCouderRadius->max();
    m_pCouderUpper->replace(QList<QPointF>{{x0, 1.0}, {x1, 1.0}});
    m_pCouderLower->replace(QList<QPointF>{{x0, -1.0}, {x1, -1.0}});
}

std::vector<QLineSeries*> CResultsCharts::SurfaceStretches() const {
    std::vector<QLineSeries*> all{m_pSurfaceRight, m_pSurfaceLeft};
    all.insert(all.end(), m_surfaceMore.begin(), m_surfaceMore.end());
    return all;
}
