// A reduction as one JSON object, for other tools and for plotting: the settings it ran
// with, the zones, the summary, the σ figures, the runs' spread when several were averaged,
// and the sampled profile. Numbers that were not measured are null.
#pragma once

#include <string>

#include "ReductionInput.h"
#include "ReductionResult.h"
#include "RunAverage.h"
#include "VerdictSentence.h"

// `extras`: what the verdict adds from beyond the reduction (the halves of a test).
std::string ReductionJson(const SReductionInput& input, const SReductionResult& result,
                          const SRunAverage* runs, const SVerdictExtras& extras = {});
