/*
 * Turns typed text into numbers in two steps and marks the boxes whose text fails. CForm rewrites
 * the text with '-' and '.' as its only signs, then std::from_chars must read the whole of it; the
 * line edits and both spin boxes rest on the readers built from these two. A spin box strips its
 * prefix and suffix first, then validate and valueFromText settle the value, while Remark, run
 * when the editor's text changes, settles the red frame by the same range test. Showing goes
 * through QString::number, which ignores the locale.
 */
#include "view/NumberInput.h"

#include <charconv>
#include <cmath>

#include <QLineEdit>
#include <QStyle>
#include <QWidget>

namespace {

constexpr QChar kMinusSign(0x2212);
// The mark is kept as a dynamic property on the widget itself; while unset it reads as false, so a
// new box counts as not refused.
constexpr const char* kRefusedProperty = "numberRefused";
constexpr const char* kRefusedStyle = "border: 2px solid #be0000;";

// The decimal signs a box reads: the point, and the locale's own when it has another.
bool IsDecimalSign(QChar c, const QLocale& locale) {
    if (c == '.') return true;
    const QString dec = locale.decimalPoint();
    return dec.size() == 1 && c == dec[0];
}

// The text in the C form from_chars reads, or nothing: sign, digits, one decimal point,
// exponent. `integer` takes only a sign and digits.
std::optional<std::string> CForm(const QString& typed, bool integer, const QLocale& locale) {
    const QString text = typed.trimmed();
    std::string out;
    int i = 0;
    const int n = static_cast<int>(text.size());
    if (i < n && (text[i] == '-' || text[i] == kMinusSign)) {
        out += '-';
        ++i;
    } else if (i < n && text[i] == '+') {
        // Dropped, because from_chars takes no leading plus: "+5" becomes "5".
        ++i;
    }
    // Counts digits on both sides of the decimal sign, so ".5" and "5." pass while "-" or "."
    // alone does not.
    int digits = 0;
    bool decimal = false;
    // Stops at the first character that does not fit and leaves the verdict to the end. Under a
    // German locale "0,05" becomes "0.05", but in "1.234,5" the point is already the decimal sign,
    // so the comma stops the loop and the text is refused.
    for (; i < n; ++i) {
        const QChar c = text[i];
        // Only the ASCII digits, so the cast to char loses nothing; digits of other scripts end
        // the loop.
        if (c >= '0' && c <= '9') {
            out += static_cast<char>(c.unicode());
            ++digits;
        } else if (!integer && !decimal && IsDecimalSign(c, locale)) {
            out += '.';
            decimal = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    // With `integer` the 'e' stays unread, and "1e3" is refused below.
    if (!integer && i < n && (text[i] == 'e' || text[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < n && (text[i] == '-' || text[i] == kMinusSign)) {
            out += '-';
            ++i;
        } else if (i < n && text[i] == '+') {
            ++i;
        }
        // The number of exponent digits, not the exponent's value: "1e" has none and is refused.
        int exponent = 0;
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++exponent)
            out += static_cast<char>(text[i].unicode());
        if (exponent == 0) return std::nullopt;
    }
    // Whatever is left (a second decimal sign, a group separator, a letter) is no number.
    if (i != n) return std::nullopt;
    return out;
}

}  // namespace

std::optional<double> ReadTypedNumber(const QString& text, const QLocale& locale) {
    const auto c = CForm(text, false, locale);
    if (!c) return std::nullopt;
    double v = 0.0;
    const auto r = std::from_chars(c->data(), c->data() + c->size(), v);
    // A well-formed text can still fail here: "1e999" passes CForm but does not fit a double.
    if (r.ec != std::errc() || r.ptr != c->data() + c->size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> ReadSheetNumber(const QString& text, const QLocale& locale) {
    if (const auto v = ReadTypedNumber(text, locale)) return v;
    // With a point present the comma could be a group separator, as in "1,234.5", and two commas
    // cannot both be decimal signs. "1,234" alone is read as 1.234.
    if (text.contains('.') || text.count(',') != 1) return std::nullopt;
    return ReadTypedNumber(QString(text).replace(',', '.'), QLocale::c());
}

std::optional<long long> ReadTypedInteger(const QString& text) {
    // The locale has no effect here, since CForm looks for no decimal sign in a whole number.
    const auto c = CForm(text, true, QLocale::c());
    if (!c) return std::nullopt;
    long long v = 0;
    const auto r = std::from_chars(c->data(), c->data() + c->size(), v);
    if (r.ec != std::errc() || r.ptr != c->data() + c->size()) return std::nullopt;
    return v;
}

std::optional<std::string> TypedNumberForForm(const QString& text, bool integer,
                                              const QLocale& locale) {
    if (integer) {
        // Read first for the range, which CForm does not check: more digits than a long long holds
        // give nothing.
        if (!ReadTypedInteger(text)) return std::nullopt;
        return CForm(text, true, locale);
    }
    if (!ReadTypedNumber(text, locale)) return std::nullopt;
    return CForm(text, false, locale);
}

QString ShowNumber(double value) {
    if (!std::isfinite(value)) return QStringLiteral("-");
    return QString::number(value, 'g', 12);
}

void MarkRefused(QWidget* box, bool refused, const QString& why) {
    // Returning when the state is unchanged also protects the saved tooltip: a second refusal
    // would otherwise store the refusal message as the box's own.
    if (!box || box->property(kRefusedProperty).toBool() == refused) return;
    box->setProperty(kRefusedProperty, refused);
    if (refused) {
        box->setProperty("numberToolTip", box->toolTip());
        box->setStyleSheet(kRefusedStyle);
        box->setToolTip(why.isEmpty() ? QStringLiteral("Not a number this box can take.") : why);
    } else {
        box->setStyleSheet(QString());
        box->setToolTip(box->property("numberToolTip").toString());
    }
}

namespace {

QString NotANumber(bool integer) {
    const QString dec = QLocale().decimalPoint();
    if (integer) return QStringLiteral("Not a whole number: type digits only, without separators.");
    if (dec != ".")
        return QStringLiteral("Not a number: type digits with a point or a %1 as the decimal "
                              "sign, without thousands separators.")
            .arg(dec == "," ? QStringLiteral("comma") : dec);
    return QStringLiteral("Not a number: type digits with a point as the decimal sign, without "
                          "thousands separators.");
}

}  // namespace

void WatchNumberEdit(QLineEdit* edit, bool integer) {
    if (!edit) return;
    auto check = [edit, integer] {
        const bool ok = integer ? ReadTypedInteger(edit->text()).has_value()
                                : ReadTypedNumber(edit->text()).has_value();
        MarkRefused(edit, !ok, NotANumber(integer));
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, check);
    // Checks the text already there, as no signal comes for it; an empty edit is marked from the
    // start.
    check();
}

// ---------------------------------------------------------------------------------------------

CNumberSpinBox::CNumberSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    // Shown with a point and without group separators, whatever the desktop's locale.
    setLocale(QLocale::c());
    setGroupSeparatorShown(false);
    // The editor's own signal: the box's fires only for texts it can take.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { Remark(); });
}

// The special text is compared before anything is stripped. The test for an empty one matters:
// without it a cleared box would pass as the special value and so as the minimum.
std::optional<QString> CNumberSpinBox::NumberPart(const QString& text) const {
    QString t = text;
    if (!specialValueText().isEmpty() && t == specialValueText()) return std::nullopt;
    if (!prefix().isEmpty() && t.startsWith(prefix())) t = t.mid(prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    return t.trimmed();
}

QValidator::State CNumberSpinBox::validate(QString& text, int& pos) const {
    (void)pos;
    const auto part = NumberPart(text);
    if (!part) return QValidator::Acceptable;  // the special value's text
    const auto v = Read(*part);
    if (v && *v >= minimum() && *v <= maximum()) return QValidator::Acceptable;
    // Kept as typed, so the user sees what was refused; the box is marked and the value stays.
    return QValidator::Intermediate;
}

double CNumberSpinBox::valueFromText(const QString& text) const {
    const auto part = NumberPart(text);
    // Qt shows the special text in place of the minimum, so it reads back as the minimum.
    if (!part) return minimum();
    return Read(*part).value_or(value());
}

std::optional<double> CNumberSpinBox::Read(const QString& text) const {
    // Uses the program's default locale, not the box's own, which the constructor set to C for
    // showing; with the box's locale a German decimal comma would be refused.
    return m_bSheet ? ReadSheetNumber(text, QLocale()) : ReadTypedNumber(text, QLocale());
}

QString CNumberSpinBox::textFromValue(double value) const {
    return QString::number(value, 'f', decimals());
}

void CNumberSpinBox::fixup(QString& text) const {
    // What the box goes back to when it loses the focus over a text it cannot read.
    text = prefix() + textFromValue(value()) + suffix();
}

void CNumberSpinBox::Remark() {
    const auto part = NumberPart(text());
    // The special text counts as the minimum, which is in range, so it clears the mark.
    const auto v = part ? Read(*part) : std::optional<double>(minimum());
    if (v && (*v < minimum() || *v > maximum())) {
        MarkRefused(this, true,
                    QStringLiteral("Out of range: from %1 to %2.")
                        .arg(textFromValue(minimum()), textFromValue(maximum())));
        return;
    }
    MarkRefused(this, !v, NotANumber(false));
}

CNumberSpinBox* NewNumberBox(double lo, double hi, int decimals, double value,
                             const QString& suffix) {
    auto* box = new CNumberSpinBox;
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    // Set after range and decimals, because setValue clamps and rounds to those in force: under
    // Qt's defaults 2400 would end as 99.99.
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

// ---------------------------------------------------------------------------------------------

CIntegerSpinBox::CIntegerSpinBox(QWidget* parent) : QSpinBox(parent) {
    setLocale(QLocale::c());
    setGroupSeparatorShown(false);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { Remark(); });
}

std::optional<QString> CIntegerSpinBox::NumberPart(const QString& text) const {
    QString t = text;
    if (!specialValueText().isEmpty() && t == specialValueText()) return std::nullopt;
    if (!prefix().isEmpty() && t.startsWith(prefix())) t = t.mid(prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    return t.trimmed();
}

QValidator::State CIntegerSpinBox::validate(QString& text, int& pos) const {
    (void)pos;
    const auto part = NumberPart(text);
    if (!part) return QValidator::Acceptable;
    const auto v = ReadTypedInteger(*part);
    if (v && *v >= minimum() && *v <= maximum()) return QValidator::Acceptable;
    return QValidator::Intermediate;
}

int CIntegerSpinBox::valueFromText(const QString& text) const {
    const auto part = NumberPart(text);
    if (!part) return minimum();
    const auto v = ReadTypedInteger(*part);
    // The range is tested before the cast, as a long long such as 3000000000 does not fit an int;
    // the box then keeps its present value.
    return v && *v >= minimum() && *v <= maximum() ? static_cast<int>(*v) : value();
}

QString CIntegerSpinBox::textFromValue(int value) const { return QString::number(value); }

void CIntegerSpinBox::Remark() {
    const auto part = NumberPart(text());
    // Held as long long, so a number too large for an int is still reported as out of range, not
    // as unreadable.
    const auto v = part ? ReadTypedInteger(*part) : std::optional<long long>(minimum());
    if (v && (*v < minimum() || *v > maximum())) {
        MarkRefused(this, true,
                    QStringLiteral("Out of range: from %1 to %2.").arg(minimum()).arg(maximum()));
        return;
    }
    MarkRefused(this, !v, NotANumber(true));
}
