// Numbers typed into the program's boxes and shown in them. Every box of the program reads a
// number with a point or with the locale's decimal sign (a German desktop's comma), never
// takes a group separator for either, and shows numbers with a point, as every other figure
// of the window does. A box whose text is not a number is marked, and its number is not taken.
#pragma once

#include <optional>
#include <string>

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>
#include <QString>

class QLineEdit;
class QWidget;

// A finite number: an optional sign ('-', '+' or the minus sign U+2212), digits with at most
// one decimal sign ('.' or the locale's), an optional exponent; blanks around it allowed.
// Nothing for anything else: "1.234,5", "1,234" under a point locale, "12 345", "", "inf".
std::optional<double> ReadTypedNumber(const QString& text, const QLocale& locale = QLocale());
// A number in a table of readings, typed or pasted from a spreadsheet of either kind: as
// ReadTypedNumber, and besides a single comma without a point is a decimal comma under any
// locale ("0,49" from a German sheet on an English desktop).
std::optional<double> ReadSheetNumber(const QString& text, const QLocale& locale = QLocale());
// A whole number: an optional sign and digits only.
std::optional<long long> ReadTypedInteger(const QString& text);
// The typed number as the core's forms read it ("0,05" -> "0.05"); nothing when unreadable.
// With `integer` only a whole number is rewritten.
std::optional<std::string> TypedNumberForForm(const QString& text, bool integer = false,
                                              const QLocale& locale = QLocale());

// A number with the digits it has: at most 12 significant ones, so the last bits of a sum of
// microsteps do not show ("2400.45", not "2400.45000000002"); always with a point.
QString ShowNumber(double value);

// Marks a box as refused (a red frame, and `why` as its tooltip) or clears the mark.
void MarkRefused(QWidget* box, bool refused, const QString& why = QString());
// Watches a line edit whose text must be a number (a whole one with `integer`): marked while
// it is not one.
void WatchNumberEdit(QLineEdit* edit, bool integer = false);

// The program's spin box for real numbers: shows a point, reads a point or the locale's
// decimal sign, never a group separator; a text it cannot read is marked and not taken.
class CNumberSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit CNumberSpinBox(QWidget* parent = nullptr);
    // Reads as ReadSheetNumber: a box beside a table of pasted readings.
    void SetSheetNumbers(bool sheet) { m_bSheet = sheet; }

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString& text) const override;

private:
    // The text without prefix, suffix and blanks; nothing when it is the special value's text.
    std::optional<QString> NumberPart(const QString& text) const;
    std::optional<double> Read(const QString& text) const;
    void Remark();
    bool m_bSheet = false;
};

// A number box with its range, decimals, value and unit (the suffix, " mm"), in that order, as a
// form builds them.
CNumberSpinBox* NewNumberBox(double lo, double hi, int decimals, double value,
                             const QString& suffix = QString());

// The program's spin box for whole numbers: no group separators shown or read.
class CIntegerSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit CIntegerSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

private:
    std::optional<QString> NumberPart(const QString& text) const;
    void Remark();
};
