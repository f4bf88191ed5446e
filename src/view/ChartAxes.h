// Value axes whose ticks fall on round figures: a zero tick where zero is in range (never a
// "-0"), steps of 1, 2, 2.5 or 5 times a power of ten, and few enough labels across that a
// label as wide as "-100" keeps its room in a narrow chart.
#pragma once

class QValueAxis;

// The round step (1, 2, 2.5 or 5 times a power of ten) at most `rough`; 1 for none.
double RoundStep(double rough);

// The axis over exactly lo .. hi (a mirror's edge ends it), ticks anchored at `anchor` every
// RoundStep((hi - lo) / parts), labelled with as many decimals as the step needs.
void FitRoundAxis(QValueAxis* axis, double lo, double hi, int parts, double anchor = 0.0);
