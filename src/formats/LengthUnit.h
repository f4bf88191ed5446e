// Lengths as the user types and reads them: millimetres or inches. Files always keep mm; the
// unit is only how a length is shown and typed.
#pragma once

#include <optional>
#include <string>

enum class ELengthUnit { kMillimetre, kInch };

constexpr double kMmPerInch = 25.4;

inline double ToUnit(double mm, ELengthUnit unit) { return unit == ELengthUnit::kInch ? mm / kMmPerInch : mm; }
inline double FromUnit(double value, ELengthUnit unit) {
    return unit == ELengthUnit::kInch ? value * kMmPerInch : value;
}
// "mm" or "in".
const char* UnitSymbol(ELengthUnit unit);
// "mm" / "in" / "inch" / "inches" (any case); nothing for anything else.
std::optional<ELengthUnit> ParseLengthUnit(const std::string& name);
// Decimals that show a length typed in mm to the same fineness in the unit: a micrometre is
// 0.001 mm, 0.00004 in.
int UnitDecimals(ELengthUnit unit, int mmDecimals);
