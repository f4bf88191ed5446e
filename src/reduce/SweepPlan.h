// Where a test's ROC steps go: from the mirror's numbers, the target conic, the tester and
// the slit, a sweep whose every zone's expected null lies inside it with a margin and whose
// steps near each null are fine enough that the precise null fit finds several of them on
// the zone's straight part. The straight part of a zone is short where the knife, held at the
// disc's mean brightness, stands near the edge of the slit's image (the inner zones of a fast
// mirror), so the steps are finer where those zones null: the sweep may be non-uniform.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SSweepPlanInput {
    double dDiameter = 0.0;      // mm, the mirror's
    double dObstruction = 0.0;   // mm, diameter of the central obstruction
    double dRoc = 0.0;           // mm, the radius of curvature expected
    double dTargetConic = -1.0;  // the conic the nulls are expected of
    std::vector<double> zoneRadius;  // mm, the zones' radii, increasing
    bool bMovingSource = true;
    double dSlit = 0.1;  // mm, width of the slit (and of its image at the knife)
    // The brightness the knife holds, as a share of the uncut mirror's above the background
    // (the target 127 on a mirror that reads 220 over a background of 6: 0.565). It decides
    // where the knife stands across the beam, and so how far each zone stays straight.
    double dBrightShare = 0.5;
    // The half-width of the brightness band the knife regulation accepts, in the same share
    // (5 grey levels on that mirror: 0.023). The knife rests anywhere in the band, so the plan
    // takes it three quarters of the way to the band's edge that leaves the zones least slit.
    double dBrightShareTolerance = 0.0;
    double dMicrostep = 1.0 / 25600;  // mm, the stage's least move: steps are whole ones
    int nPointsPerNull = 5;           // steps wanted on each zone's straight part
    // mm of reading, the step away from every null; a long sweep takes at least a sixtieth of
    // its length.
    double dMaxIncrement = 0.05;
    // mm of reading, the finest step: below it the stand's own repeatability (and the
    // knife's step of 1/400 mm) would decide more than the step.
    double dMinIncrement = 0.005;
    int nMaxSteps = 200;  // the step budget: the fine steps coarsen alike until it holds
    double dSecondsPerStep = 17.0;    // s, one step's sample, knife regulation and pause
};

// One zone as the plan expects it.
struct SPlannedZone {
    double dRadius = 0.0;    // mm
    double dReading = 0.0;   // mm, the expected reading (the program's, a normal intercept)
    double dStage = 0.0;     // mm, the stage position of the null
    // mm of reading either side of the null over which the zone's difference stays straight
    // (neither half of the zone wholly lit or dark); 0 when the knife lights or darkens the
    // whole zone at its null (a flat null is to be expected: a wider slit helps).
    double dStraightHalf = 0.0;
    int nPoints = 0;  // planned steps within that straight part
};

struct SSweepPlan {
    std::vector<double> stage;  // mm, the stage position of every step, in order
    // mm, the stage's move before every step after the first: whole microsteps, as the stage
    // controller sends them (the differences of `stage` carry rounding).
    std::vector<double> moves;
    bool bUniform = false;      // every step the same increment (dIncrement)
    double dIncrement = 0.0;    // mm of stage travel: the constant one, or the largest
    double dFinest = 0.0;       // mm of stage travel, the smallest step
    std::vector<SPlannedZone> zones;
    double dSeconds = 0.0;  // s, the expected duration
    int Steps() const { return static_cast<int>(stage.size()); }
    double Start() const { return stage.empty() ? 0.0 : stage.front(); }
    double End() const { return stage.empty() ? 0.0 : stage.back(); }
};

// Nothing for input no plan can be made from; *error says why.
std::optional<SSweepPlan> PlanSweep(const SSweepPlanInput& in, std::string* error);
// The same range with one constant increment, the finest the plan needs anywhere, as the
// classic test's start, increment and step count can hold it (at most maxSteps steps: the
// increment grows when that many do not reach).
SSweepPlan UniformPlan(const SSweepPlanInput& in, const SSweepPlan& plan, int maxSteps);

// The knife's transverse position (mm, from the axis, in the slit's image) at which the disc
// holds its brightness share with the knife at `reading` (mm, on the readings' scale): the
// geometric shadow of every zone through a slit, by quadrature over the annulus.
double PlannedKnifeOffset(const SSweepPlanInput& in, double reading);
