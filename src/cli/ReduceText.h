// The text output of zonalyze-cli reduce: a line per zone, then a line per figure.
#pragma once

#include <string>

#include "reduce/ReductionInput.h"
#include "reduce/ReductionResult.h"
#include "reduce/RunAverage.h"
#include "reduce/VerdictSentence.h"

std::string ReductionText(const SReductionInput& input, const SReductionResult& result,
                          const SRunAverage* runs, const SVerdictExtras& extras = {});
