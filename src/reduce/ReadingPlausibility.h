// Readings that no mirror of the given diameter and radius of curvature could give: zone radii,
// a radius of curvature or readings a unit off (inches against millimetres, 25.4 times), and
// standard errors larger than any reading of the mirror could be off. Such input reduces to
// figures that look like a verdict (a conic of -1551, a P-V of 527 waves) and mean nothing.
#pragma once

#include <optional>
#include <string>

#include "ReductionInput.h"

// Zone radii that do not fit the diameter (all of them within the inner half of the mirror,
// or beyond its edge by about the factor of an inch) and a given radius of curvature that makes
// the mirror faster than f/0.75. Nothing when they fit, or when they are wrong in another way
// (which the reduction's own checks name). Safe on any input.
std::optional<std::string> ImplausibleGeometry(const SReductionInput& in);

// A radius of curvature, readings or standard errors no mirror of this diameter could have,
// for an input whose numbers are finite and whose radii fit the mirror. roc: the radius of
// curvature the reduction works with, mm. Nothing when the readings can belong to the mirror.
std::optional<std::string> ImplausibleReadings(const SReductionInput& in, double roc);
