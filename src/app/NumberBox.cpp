#include "app/NumberBox.h"

#include <cmath>
#include <optional>

namespace {

// The text as the C locale spells numbers: a comma is the decimal sign when no point is there.
QString Normalised(QString text) {
    text = text.trimmed();
    if (!text.contains('.') && text.count(',') == 1) text.replace(',', '.');
    return text;
}

}  // namespace

std::optional<double> ParseEitherDecimal(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(Normalised(text), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

CNumberBox::CNumberBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setKeyboardTracking(true);
    setLocale(QLocale::c());
}

QValidator::State CNumberBox::validate(QString& input, int& pos) const {
    (void)pos;
    QString body = input;
    if (!suffix().isEmpty() && body.endsWith(suffix())) body.chop(suffix().size());
    body = Normalised(body);
    if (body.isEmpty() || body == "-" || body == "." || body == "-.") return QValidator::Intermediate;
    bool ok = false;
    const double v = QLocale::c().toDouble(body, &ok);
    if (!ok) return QValidator::Invalid;
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

double CNumberBox::valueFromText(const QString& text) const {
    QString body = text;
    if (!suffix().isEmpty() && body.endsWith(suffix())) body.chop(suffix().size());
    return ParseEitherDecimal(body).value_or(value());
}

QString CNumberBox::textFromValue(double value) const { return QLocale::c().toString(value, 'f', decimals()); }

CNumberBox* MakeNumberBox(double lo, double hi, int decimals, const QString& suffix, QWidget* parent) {
    auto* box = new CNumberBox(parent);
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    if (!suffix.isEmpty()) box->setSuffix(suffix);
    return box;
}
