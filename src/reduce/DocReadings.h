// The readings of an evaluated test in the document, as the reduction's input.
#pragma once

#include <string>

#include "ReductionInput.h"

class CLumetryDoc;

// The precise readings at their stated radii when the test holds them, else the classic
// readings at the radius the classic scan really sampled. A zone without a null is marked
// (for classic readings: no sign change of its differences in the sweep, which the classic
// rule fills with the first step's ROC). The mirror's diameter and obstruction come from the
// document; the settings of the reduction keep their defaults. False with the reason when the
// document holds no results or no usable mirror frame.
bool ReadingsFromDocument(const CLumetryDoc& doc, SReductionInput* input, std::string* error);
