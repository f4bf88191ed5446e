/*
 * Makes number boxes that read sheet numbers from their constructor on, so one created directly
 * accepts the same text as one from MakeNumberBox.
 */
#include "app/NumberBox.h"

std::optional<double> ParseEitherDecimal(const QString& text) { return ReadSheetNumber(text); }

CNumberBox::CNumberBox(QWidget* parent) : CNumberSpinBox(parent) {
    setKeyboardTracking(true);
    SetSheetNumbers(true);
}

CNumberBox* MakeNumberBox(double lo, double hi, int decimals, const QString& suffix, QWidget* parent) {
    auto* box = new CNumberBox(parent);
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    if (!suffix.isEmpty()) box->setSuffix(suffix);
    return box;
}
