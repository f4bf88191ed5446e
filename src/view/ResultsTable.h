// The results' table: a row per zone with its radius, the classic and the precise reading, and
// what the reduction makes of it (target, lateral aberration, Couder ratio, surface error); a
// zone without a null is marked and shows no figure that would need one.
#pragma once

#include <QTableWidget>

class CResultsModel;

class CResultsTable : public QTableWidget {
    Q_OBJECT
public:
    enum EColumn {
        kZone,
        kRadius,
        kClassic,
        kPrecise,
        kTarget,
        kLateral,
        kCouder,
        kSurface,
        kFlags,
        kNote,
        kColumns
    };

    // Decimals of a column's figures (mm, µm for the lateral aberration, nm for the surface).
    static int Decimals(EColumn column);

    explicit CResultsTable(QWidget* parent = nullptr);

    void Fill(const CResultsModel& model);
    // The text shown in a cell ("" beyond the table).
    QString Text(int row, int column) const;
    // The rows marked as zones without a null.
    bool RowMarked(int row) const;
};
