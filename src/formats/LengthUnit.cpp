#include "LengthUnit.h"

#include <algorithm>
#include <cctype>

const char* UnitSymbol(ELengthUnit unit) { return unit == ELengthUnit::kInch ? "in" : "mm"; }

std::optional<ELengthUnit> ParseLengthUnit(const std::string& name) {
    std::string s = name;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "mm" || s == "millimetre" || s == "millimetres") return ELengthUnit::kMillimetre;
    if (s == "in" || s == "inch" || s == "inches") return ELengthUnit::kInch;
    return std::nullopt;
}

int UnitDecimals(ELengthUnit unit, int mmDecimals) {
    // An inch is 25.4 mm: a thousandth of a mm is four hundred-thousandths of an inch.
    return unit == ELengthUnit::kInch ? mmDecimals + 3 : mmDecimals;
}
