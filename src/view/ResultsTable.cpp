/*
 * Turns a results model into a read-only grid with a row per zone. The constructor sets up the
 * columns, header texts and tool tips once; Fill then rewrites the length headers for the model's
 * unit and replaces the items of each row, so it can be run again whenever the model, its unit or
 * its settings change. Figures of the reduction are found by the zone's index and become dashes
 * where there are none. Text and RowMarked read the finished cells back, so they tell what the
 * last Fill showed.
 */
#include "view/ResultsTable.h"

#include <cmath>

#include <QHeaderView>

#include "doc/PreciseFlags.h"
#include "view/ResultsModel.h"
#include "view/ResultsText.h"

namespace {

// The reduction's lateral aberration is in mm and its column in µm: 0.0123 mm is shown as 12.30.
constexpr double kUmPerMm = 1000.0;
// More than a colour: RowMarked knows a zone without a null by exactly this background, so no
// other row may be given it.
const QColor kNoNullRow(253, 226, 226);
const QColor kBadText(190, 0, 0);

}  // namespace

int CResultsTable::Decimals(EColumn column) {
    switch (column) {
    case kRadius: return 2;
    case kClassic: return 3;  // as the report gives it
    case kPrecise: return 4;
    case kTarget: return 4;
    case kLateral: return 2;
    case kCouder: return 2;
    case kSurface: return 1;
    default: return 0;
    }
}

CResultsTable::CResultsTable(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(kColumns);
    // The labels create the header items. The tool tips below and the setText calls in Fill go
    // through those items, so this must come before them.
    setHorizontalHeaderLabels({"Zone", "Radius\n(mm)", "Classic\n(mm)", QStringLiteral("Precise \u00b1 \u03c3\n(mm)"),
                               "Target\n(mm)", QStringLiteral("Lateral\n(\u00b5m)"), "Couder\nratio",
                               "Surface\n(nm)", "Flags", "Note"});
    horizontalHeaderItem(kFlags)->setToolTip(
        "The precise reading's flags, one word each: no-null, off-image, null-before, null-beyond, "
        "two-points, several-nulls, flat-null, refined, beyond-plan, uncertain.");
    horizontalHeaderItem(kClassic)->setToolTip(
        "The ROC where the zone's difference changes sign between two steps, as the report gives it.");
    horizontalHeaderItem(kPrecise)->setToolTip(
        "The null of a line fitted through the steps around the sign change, with its standard error.");
    horizontalHeaderItem(kTarget)->setToolTip(
        "Where the target conic nulls at this radius, referred to the Couder reference.");
    horizontalHeaderItem(kLateral)->setToolTip(
        "The transverse aberration at focus: the zone's longitudinal aberration times radius / ROC.");
    horizontalHeaderItem(kCouder)->setToolTip(
        "The lateral aberration in Airy radii; within \u00b11 the zone passes.");
    horizontalHeaderItem(kSurface)->setToolTip("The surface error at the zone against the best-fit target conic.");
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows shaded in turn would compete with the tint that marks a zone without a null.
    setAlternatingRowColors(false);
    setWordWrap(false);
    // The figures take the room they need, the note the rest.
    for (int c = 0; c < kColumns; ++c)
        horizontalHeader()->setSectionResizeMode(c, c == kNote ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void CResultsTable::Fill(const CResultsModel& model) {
    const auto& zones = model.Zones();
    // Readings from outside a test have no classic reading: theirs stands in the reading column.
    const bool outside = model.Test().bOutside;
    const ELengthUnit unit = model.Unit();
    const QString u = QString("\n(%1)").arg(UnitSymbol(unit));
    horizontalHeaderItem(kRadius)->setText("Radius" + u);
    horizontalHeaderItem(kClassic)->setText("Classic" + u);
    horizontalHeaderItem(kTarget)->setText("Target" + u);
    horizontalHeaderItem(kPrecise)->setText((outside ? QStringLiteral("Reading \u00b1 \u03c3") : QStringLiteral("Precise \u00b1 \u03c3")) + u);
    setColumnHidden(kClassic, outside);
    const bool reduced = model.Reduced();
    const auto& rows = model.Result().zones;
    // Rows left over from a test with more zones go here, together with their items.
    setRowCount(static_cast<int>(zones.size()));
    for (int z = 0; z < static_cast<int>(zones.size()); ++z) {
        const SResultsZone& zone = zones[static_cast<size_t>(z)];
        // Null when there is no reduction or it holds fewer zones than the model. The figures
        // below then fall back to NaN, which ResultNumber prints as a dash.
        const SZoneResult* r = reduced && static_cast<size_t>(z) < rows.size() ? &rows[static_cast<size_t>(z)] : nullptr;
        const double nan = std::nan("");
        // For the columns whose unit is fixed (µm, ratio, nm); the lengths go through the next
        // one, which follows the unit chosen.
        auto figure = [&](double v, EColumn c) { return ResultNumber(v, Decimals(c)); };
        // A length in the unit shown, as fine as its mm figure.
        auto length = [&](double mm, EColumn c) { return ResultNumber(ToUnit(mm, unit), UnitDecimals(unit, Decimals(c))); };
        QStringList cells(kColumns);
        cells[kZone] = QString::number(z);
        cells[kRadius] = length(zone.dRadius, kRadius);
        cells[kClassic] = length(zone.classic.value_or(nan), kClassic);
        // The reading and its σ are converted alike and share one count of decimals, so their last
        // digits line up.
        cells[kPrecise] = zone.precise ? ResultWithSigma(ToUnit(*zone.precise, unit), ToUnit(zone.dPreciseSigma, unit),
                                                         UnitDecimals(unit, Decimals(kPrecise)))
                                       : ResultNumber(nan, 0);
        // The reduction's figures are NaN for a zone without a null: a dash.
        cells[kTarget] = length(r ? r->dTarget : nan, kTarget);
        cells[kLateral] = figure(r ? r->dLateral * kUmPerMm : nan, kLateral);
        cells[kCouder] = figure(r ? r->dCouderRatio : nan, kCouder);
        cells[kSurface] = figure(r ? r->dSurfaceNm : nan, kSurface);
        cells[kFlags] = model.Test().bPrecise ? QString::fromStdString(PreciseFlagList(zone.nPreciseFlags)) : QString();
        cells[kNote] = ResultZoneNote(model, z);
        for (int c = 0; c < kColumns; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            cell->setTextAlignment(c == kNote || c == kFlags ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            if (!zone.bHasNull) cell->setBackground(kNoNullRow);
            // The size counts, not the sign: 1.2 and -1.2 are both red, exactly 1.0 is not. A NaN
            // ratio compares false and stays plain.
            if (c == kCouder && r && std::abs(r->dCouderRatio) > 1.0) cell->setForeground(kBadText);
            if (c == kNote && !zone.bHasNull) cell->setForeground(kBadText);
            // The table takes the item over and deletes the one that stood there, so a refill
            // needs no clearing first.
            setItem(z, c, cell);
        }
    }
    setCurrentCell(-1, -1);  // no cell picked out before the user picks one
}

QString CResultsTable::Text(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

// The zone cell speaks for its row, because Fill tints all the cells of a row alike. A row outside
// the table has no item and counts as unmarked.
bool CResultsTable::RowMarked(int row) const {
    const QTableWidgetItem* cell = item(row, kZone);
    return cell && cell->background().color() == kNoNullRow;
}
