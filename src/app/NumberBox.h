// The number boxes of the readings editor and the Couder mask: the program's own number box,
// reading a decimal point and a decimal comma alike under any locale, since readings are pasted
// from spreadsheets of either kind. Every such box is made here.
#pragma once

#include <optional>

#include "view/NumberInput.h"

class CNumberBox : public CNumberSpinBox {
    Q_OBJECT
public:
    explicit CNumberBox(QWidget* parent = nullptr);
};

// A box for a value from lo to hi with the decimals and suffix given.
CNumberBox* MakeNumberBox(double lo, double hi, int decimals, const QString& suffix = QString(),
                          QWidget* parent = nullptr);
// The number in text with either decimal sign; nothing for text that is none.
std::optional<double> ParseEitherDecimal(const QString& text);
