// The command-line options of the virtual stand's physics, one reading for `zonalyze-cli
// simulate` and `zonalyze --simulate`: --optics wave|geometric, --air-r0 MM, --air-speed
// MM_PER_S, --drift UM_PER_MIN, --gamma G, --bits N, --jpeg Q.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "StandPhysics.h"

// The options' names, each taking one value.
const std::vector<std::string>& StandPhysicsOptionNames();

// Takes one option's value into `physics`: nothing when taken, else why not (after "invalid
// value 'V' for NAME", which the caller puts in front).
std::optional<std::string> TakeStandPhysicsOption(SStandPhysics& physics, const std::string& name,
                                                  const std::string& value);
