// The mirror's surface in two dimensions: the symmetric profile all tests share plus the
// astigmatism the turned tests found, a·ρ²·cos 2(θ − θa), in the mirror's own frame (angles
// from its mark, counterclockwise as the tester sees it). Both against the best-fit target.
#pragma once

#include <vector>

#include "Astigmatism.h"
#include "reduce/ReductionResult.h"

class CSurfaceModel {
public:
    CSurfaceModel() = default;
    // `profile` the symmetric surface (nm) from the obstruction to the rim; the astigmatism
    // from a fit (none when it did not succeed or gave no axis).
    CSurfaceModel(std::vector<SProfileSample> profile, double diameter, double obstruction,
                  const SAstigmatismFit* astigmatism);

    bool IsEmpty() const { return m_profile.empty(); }
    double Radius() const { return m_dRadius; }
    double InnerRadius() const { return m_dInner; }
    bool HasAstigmatism() const { return m_dA != 0; }

    // nm at (x, y) mm from the centre, y upwards; NaN off the annulus.
    double SurfaceNm(double x, double y) const;
    // The symmetric part alone at radius h (linear between the profile's samples).
    double SymmetricNm(double h) const;

    // n x n samples over the square around the mirror, top row first (y from +H down to −H);
    // NaN off the annulus.
    std::vector<double> Grid(int n) const;
    // Along the diameter at `angleDeg`: samples from −H to +H through the centre (signed
    // radius, nm; NaN inside the obstruction).
    struct SDiameterProfile {
        std::vector<double> radius;
        std::vector<double> nm;
    };
    SDiameterProfile ProfileAtAngle(double angleDeg, int samples) const;
    // Smallest and largest value over the annulus (for a colour scale).
    void Range(double* lo, double* hi) const;

private:
    std::vector<SProfileSample> m_profile;
    double m_dRadius = 0.0, m_dInner = 0.0;
    double m_dA = 0.0;         // mm^-1
    double m_dCos2 = 1.0, m_dSin2 = 0.0;  // of 2 θa
};
