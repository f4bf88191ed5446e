/*
 * Paints the results as a one-page report and writes it as a PDF, and also saves a picture of a
 * widget as PNG. The page is laid out from top to bottom with a running y: heading, mirror lines,
 * figure boxes, verdict, three plots and the zone table, which gets whatever height is left. A
 * model with a problem gets only the heading, its mirror lines if it has readings, and the reason.
 * Sizes are in page units that the PDF writer sets to one point. Both writers build their file in
 * memory first and hand over the finished bytes, so a failure while making it never reaches the
 * target path.
 */
#include "view/ResultsReport.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>
#include <cmath>

#include <QBuffer>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QWidget>

#include "doc/PreciseFlags.h"
#include "io/AtomicFile.h"
#include "view/ResultsCharts.h"
#include "view/ResultsModel.h"
#include "view/ResultsTable.h"
#include "view/ResultsText.h"

namespace {

// The charts are laid out as on a screen of this many pixels a point, then drawn to the page:
// their type comes out at about two thirds of the window's.
constexpr double kChartPixelsPerPoint = 1.45;
const QColor kGrey(90, 90, 90);

QColor ToneColour(EFigureTone tone) {
    switch (tone) {
    case EFigureTone::kGood: return QColor(20, 120, 50);
    case EFigureTone::kBad: return QColor(190, 0, 0);
    default: return Qt::black;
    }
}

// No family is named, so the report uses the application's default font.
QFont Font(double points, bool bold = false) {
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Draws a chart, alone in its scene, into the rectangle of the page.
void DrawChart(QPainter& painter, QGraphicsScene& scene, QChart* chart, const QRectF& where) {
    // A rectangle 200 points wide gives a chart 290 units wide, which the render below shrinks
    // back to 200. Type and line widths shrink with it.
    const QSizeF size(where.width() * kChartPixelsPerPoint, where.height() * kChartPixelsPerPoint);
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    // A layout normally settles when events are processed, and none are between here and the
    // render. Without this call the chart could be drawn with its old geometry.
    if (chart->layout()) chart->layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    // Source and target have the same proportions, so the chart fills the rectangle although
    // render keeps the aspect ratio.
    scene.render(&painter, where, QRectF(QPointF(0, 0), size));
}

// The largest type up to `most` points in which every text fits its width.
QFont FittingFont(QPainter& painter, double most, const std::vector<std::pair<QString, double>>& texts, bool bold) {
    // Goes down in quarter points from the largest size and takes the first at which no text is
    // too wide. An empty list gets the largest size at once.
    for (double size = most; size > 4.0; size -= 0.25) {
        QFont font = Font(size, bold);
        // Measured for the painter's device, because widths at screen resolution could differ from
        // those on the page.
        const QFontMetricsF metrics(font, painter.device());
        bool fits = true;
        for (const auto& [text, width] : texts)
            if (metrics.horizontalAdvance(text) > 0.95 * width) fits = false;  // room for rounding
        if (fits) return font;
    }
    // The floor is returned even if a text is still too wide; Line then elides it.
    return Font(4.0, bold);
}

// Text in a box, elided to its width; returns the box's bottom.
double Line(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
            const QColor& colour = Qt::black, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    // The font must be set before the text is elided, since fontMetrics() measures with the
    // painter's current font. Font and colour stay set on the painter afterwards.
    painter.setFont(font);
    painter.setPen(colour);
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
    painter.drawText(box, flags, shown);
    return box.bottom();
}

// The zone table in two halves side by side: zone, radius, the reading the figures come
// from, lateral aberration, Couder ratio, surface.
void DrawZoneTable(QPainter& painter, const QRectF& area, const CResultsModel& model) {
    const auto& zones = model.Zones();
    const auto& rows = model.Result().zones;
    const int n = static_cast<int>(zones.size());
    if (n == 0) return;
    // Rounded up, so an odd zone goes to the left: 7 zones make 4 rows and 3.
    const int perHalf = (n + 1) / 2;
    // The extra row is the heading. With 4 rows in a height of 100 the share would be 20, capped
    // at 12; in a height of 40 it is 8.
    const double lineHeight = std::min(12.0, area.height() / (perHalf + 1));
    // The seven shares below add up to 1, so the columns fill a half exactly; widening one means
    // narrowing another.
    const double half = area.width() / 2;
    // Column widths as shares of a half, the reading widest.
    const double shares[] = {0.06, 0.10, 0.30, 0.11, 0.10, 0.12, 0.21};
    const QString heads[] = {"Zone", "r mm", model.Test().bPrecise ? "precise \u00b1 \u03c3 mm" : "classic mm",
                             "lat. \u00b5m", "Couder", "surf. nm", "flags"};
    // Passed to ResultNumber wherever a zone has no figure.
    const double nan = std::nan("");
    // All cells are made before any is drawn, because the common type size depends on the widest
    // text of each column.
    std::vector<std::array<QString, 7>> table;
    for (int z = 0; z < n; ++z) {
        const SResultsZone& zone = zones[static_cast<size_t>(z)];
        const SZoneResult* r = model.Reduced() && static_cast<size_t>(z) < rows.size() ? &rows[static_cast<size_t>(z)] : nullptr;
        const std::optional<double> reading = model.Test().bPrecise ? zone.precise : zone.classic;
        // The lateral aberration is multiplied by 1000 to go from mm to the µm of its heading:
        // 0.012 becomes 12.
        table.push_back({
            QString::number(z),
            ResultNumber(zone.dRadius, CResultsTable::Decimals(CResultsTable::kRadius)),
            !zone.bHasNull ? QString("no null")
            : model.Test().bPrecise
                ? ResultWithSigma(*reading, zone.dPreciseSigma, CResultsTable::Decimals(CResultsTable::kPrecise))
                : ResultNumber(reading.value_or(nan), CResultsTable::Decimals(CResultsTable::kClassic)),
            ResultNumber(r ? r->dLateral * 1000.0 : nan, CResultsTable::Decimals(CResultsTable::kLateral)),
            ResultNumber(r ? r->dCouderRatio : nan, CResultsTable::Decimals(CResultsTable::kCouder)),
            ResultNumber(r ? r->dSurfaceNm : nan, CResultsTable::Decimals(CResultsTable::kSurface)),
            model.Test().bPrecise ? QString::fromStdString(PreciseFlagList(zone.nPreciseFlags)) : QString(),
        });
    }
    // The 3 units taken off keep neighbouring columns apart. The same width is used for the cells
    // drawn below, so change them together, or the fitted size no longer matches the boxes.
    std::vector<std::pair<QString, double>> cellTexts, headTexts;
    for (int c = 0; c < 7; ++c) {
        headTexts.push_back({heads[c], half * shares[c] - 3});
        for (const auto& row : table) cellTexts.push_back({row[static_cast<size_t>(c)], half * shares[c] - 3});
    }
    // A full line height of 12 allows type up to about 8.3 points, leaving space between the rows.
    const double most = lineHeight / 1.45;
    const QFont font = FittingFont(painter, most, cellTexts, false);
    // The headings are fitted apart, starting from the size of the cells, so a long heading
    // shrinks only the headings and they never come out larger than the figures.
    const QFont bold = FittingFont(painter, font.pointSizeF(), headTexts, true);
    for (int h = 0; h < 2; ++h) {
        const double x0 = area.left() + h * half;
        double x = x0;
        for (int c = 0; c < 7; ++c) {
            const QRectF cell(x, area.top(), half * shares[c] - 3, lineHeight);
            Line(painter, cell, heads[c], bold, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
            x += half * shares[c];
        }
        painter.setPen(QPen(kGrey, 0.5));
        // The rule stops 6 units short of the half's edge, leaving a gap between the two tables.
        painter.drawLine(QPointF(x0, area.top() + lineHeight), QPointF(x0 + half - 6, area.top() + lineHeight));
        for (int i = 0; i < perHalf; ++i) {
            const int z = h * perHalf + i;
            // Ends the right half early when the zones are odd in number: with 7, it starts at
            // zone 4 and stops after zone 6.
            if (z >= n) break;
            const SResultsZone& zone = zones[static_cast<size_t>(z)];
            const SZoneResult* r = model.Reduced() && static_cast<size_t>(z) < rows.size() ? &rows[static_cast<size_t>(z)] : nullptr;
            const double y = area.top() + (i + 1) * lineHeight;
            x = x0;
            for (int c = 0; c < 7; ++c) {
                // Red marks a reading without a null and a Couder ratio beyond 1 in either
                // direction: -1.2 is red, exactly 1.0 stays black.
                const bool bad = (c == 2 && !zone.bHasNull) || (c == 4 && r && std::abs(r->dCouderRatio) > 1.0);
                Line(painter, QRectF(x, y, half * shares[c] - 3, lineHeight), table[static_cast<size_t>(z)][static_cast<size_t>(c)],
                     font, bad ? ToneColour(EFigureTone::kBad) : Qt::black, Qt::AlignRight | Qt::AlignVCenter);
                x += half * shares[c];
            }
        }
    }
}

}  // namespace

// The painter's state is saved on entry, and both ways out have to restore it. Positions are in
// the units of the page rectangle, and the fixed heights suit a scale of one point a unit.
void PaintResultsReport(QPainter& painter, const QRectF& page, const CResultsModel& model,
                        const QDateTime& when) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double W = page.width();
    double y = page.top();

    const SResultsTest& test = model.Test();
    const QString title = !model.HasReadings() ? QString("Knife-edge test: no results")
                          : test.bSaved        ? "Knife-edge test: " + QString::fromStdString(test.strTitle)
                                               : QString("Knife-edge test");
    Line(painter, QRectF(page.left(), y, W * 0.75, 20), title, Font(14, true));
    Line(painter, QRectF(page.left() + W * 0.75, y, W * 0.25, 20),
         QLocale::c().toString(when, "yyyy-MM-dd HH:mm"), Font(8), kGrey, Qt::AlignRight | Qt::AlignVCenter);
    y += 24;
    if (model.HasReadings()) {
        // Line returns the bottom of its box, so y moves down 12 units for each mirror line.
        for (const QString& line : ResultMirrorLines(model))
            y = Line(painter, QRectF(page.left(), y, W, 12), line, Font(8.5));
    }
    y += 6;

    // A problem ends the report here, before the figures, verdict and plots, which are meant for a
    // reduction that succeeded.
    const QString problem = QString::fromStdString(model.Problem());
    if (!problem.isEmpty()) {
        painter.setFont(Font(10, true));
        painter.setPen(ToneColour(EFigureTone::kBad));
        const QRectF box(page.left(), y, W, 60);
        painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, problem);
        painter.restore();
        return;
    }

    // The figures in a row of boxes.
    const std::vector<SResultFigure> figures = ResultFigures(model);
    // The lower bound of 1 avoids a division by zero when there are no figures. Five figures
    // across 500 units get 100 each, of which 96 are drawn.
    const double boxW = W / std::max<size_t>(figures.size(), 1);
    for (size_t i = 0; i < figures.size(); ++i) {
        const SResultFigure& f = figures[i];
        const QRectF box(page.left() + i * boxW, y, boxW - 4, 50);
        painter.setPen(QPen(QColor(200, 200, 200), 0.6));
        painter.setBrush(QColor(246, 246, 246));
        painter.drawRect(box);
        const QRectF inner = box.adjusted(4, 2, -4, -2);
        Line(painter, QRectF(inner.left(), inner.top(), inner.width(), 10), f.strCaption, Font(6.5), kGrey);
        // Each value is fitted to its own box, so one long value doesn't shrink the others.
        const QFont value = FittingFont(painter, 11.0, {{f.strValue, inner.width()}}, true);
        Line(painter, QRectF(inner.left(), inner.top() + 10, inner.width(), 17), f.strValue, value, ToneColour(f.eTone));
        painter.setFont(Font(6));
        painter.setPen(kGrey);
        painter.drawText(QRectF(inner.left(), inner.top() + 27, inner.width(), 19),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, f.strDetail);
    }
    // Takes the boxes' grey fill off the painter before anything else is drawn.
    painter.setBrush(Qt::NoBrush);
    y += 56;

    painter.setFont(Font(8));
    painter.setPen(Qt::black);
    const QString verdict = ResultVerdict(model);
    // Measured with the font set just above, so that must come first. The height of 100 is no
    // limit: a longer verdict gives a taller box and pushes the plots down.
    const QRectF verdictBox = painter.boundingRect(QRectF(page.left(), y, W, 100),
                                                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, verdict);
    painter.drawText(QRectF(page.left(), y, W, verdictBox.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     verdict);
    y += verdictBox.height() + 8;

    // The plots, drawn from charts of their own laid out for the page.
    QGraphicsScene scenes[3];  // a chart each: a scene draws every item in the area asked for
    // The charts start without an owner and each passes to its scene below. The scenes are local
    // too and delete the charts when the function ends, so no chart pointer may be kept beyond it.
    CResultsCharts charts;
    // The order sets the places on the page: the first two share a row and the surface takes the
    // full width beneath.
    QChart* const drawn[3] = {charts.Readings(), charts.Couder(), charts.Surface()};
    for (int i = 0; i < 3; ++i) {
        scenes[i].addItem(drawn[i]);  // the scene owns it from here
        drawn[i]->setBackgroundVisible(false);
    }
    charts.Update(model);
    // Two rows of plots take at most 62% of the height left. With 500 left each is 155 high, and
    // after the gaps of 6 and 10 the table has 174; with 600 left the cap of 175 applies.
    const double plotH = std::min(175.0, (page.bottom() - y) * 0.31);
    DrawChart(painter, scenes[0], drawn[0], QRectF(page.left(), y, W / 2 - 4, plotH));
    DrawChart(painter, scenes[1], drawn[1], QRectF(page.left() + W / 2 + 4, y, W / 2 - 4, plotH));
    y += plotH + 6;
    DrawChart(painter, scenes[2], drawn[2], QRectF(page.left(), y, W, plotH));
    y += plotH + 10;

    // The table adapts its line height and type to the rest of the page, so many zones make it
    // smaller and don't start a second page.
    DrawZoneTable(painter, QRectF(page.left(), y, W, page.bottom() - y), model);
    painter.restore();
}

// The error pointer may be null. When the PDF can't be started, the function returns before
// anything is written to the path.
bool WriteResultsPdf(const std::string& path, const CResultsModel& model, std::string* error) {
    QByteArray bytes;
    {
        // The inner block destroys the painter, writer and buffer, in that order, before the bytes
        // are used.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // A point a unit: the report is laid out in points.
        pdf.setResolution(72);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(14, 14, 14, 14), QPageLayout::Millimeter));
        pdf.setTitle("Knife-edge test: " + QString::fromStdString(model.Test().strTitle));
        pdf.setCreator("Zonalyze");
        QPainter painter;
        if (!painter.begin(&pdf)) {
            if (error) *error = "Failed to write '" + path + "': the PDF could not be made.";
            return false;
        }
        // Only the size of the printable area is passed, with its corner at zero, because the
        // writer's origin already lies inside the margins. A4 less 14 mm on each side leaves about
        // 516 by 763 points.
        PaintResultsReport(painter, QRectF(QPointF(0, 0), pdf.pageLayout().paintRect(QPageLayout::Point).size()),
                           model, QDateTime::currentDateTime());
        // Ending the painter completes the PDF; until then the bytes are not a whole document.
        painter.end();
    }
    return WriteFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()), error);
}

// The widget is drawn as it stands at its present size. An image that is null or can't be encoded
// is reported before the target file is touched.
bool WriteWidgetPng(QWidget& widget, const std::string& path, std::string* error) {
    const QImage image = widget.grab().toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        if (error) *error = "Failed to write '" + path + "': the picture could not be made.";
        return false;
    }
    return WriteFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()), error);
}
