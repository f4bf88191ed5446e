// The number boxes of the readings editor and the Couder mask: a spin box that takes a decimal
// point and a decimal comma alike under any locale, since readings are pasted from spreadsheets
// of either kind. Every such box is made here, so the program's own box can take their place in
// one edit.
#pragma once

#include <QDoubleSpinBox>
#include <optional>

class CNumberBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit CNumberBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
};

// A box for a value from lo to hi with the decimals and suffix given.
CNumberBox* MakeNumberBox(double lo, double hi, int decimals, const QString& suffix = QString(),
                          QWidget* parent = nullptr);
// The number in text with either decimal sign; nothing for text that is none.
std::optional<double> ParseEitherDecimal(const QString& text);
