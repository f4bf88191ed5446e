// What every JSON output of the reduction must be: JSON a reader can parse, with no number that
// is not finite (JSON has none; a figure that was not measured is null).
#pragma once

#include <nlohmann/json.hpp>
#include <cmath>
#include <string>

#include "FuzzCheck.h"

inline void CheckFiniteNumbers(const nlohmann::json& j) {
    if (j.is_number_float()) Check(std::isfinite(j.get<double>()), "every number in the JSON is finite");
    if (j.is_structured())
        for (const auto& v : j) CheckFiniteNumbers(v);
}

inline void CheckJson(const std::string& text) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    Check(!j.is_discarded(), "the JSON output parses");
    CheckFiniteNumbers(j);
}
