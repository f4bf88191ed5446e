// The results' three plots: the zone readings against the target conic with the
// Millies-Lacroix band, the surface error across the whole diameter, and the Couder ratios.
//
// The charts are made without an owner: the window hands each to a chart view, the report to
// a graphics scene, and that owner deletes them.
#pragma once

#include <vector>

#include <QString>

class CResultsModel;
class QAreaSeries;
class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

class CResultsCharts {
public:
    CResultsCharts();

    QChart* Readings() const { return m_pReadings; }
    QChart* Surface() const { return m_pSurface; }
    QChart* Couder() const { return m_pCouder; }

    // Draws the model's reduction; without one the plots are empty.
    void Update(const CResultsModel& model);

    // The series, for the tests. Readings and target are drawn less ReadingsOffset() (mm).
    QScatterSeries* ReadingPoints() const { return m_pReadingPoints; }
    QScatterSeries* NoNullPoints() const { return m_pNoNull; }
    QLineSeries* TargetLine() const { return m_pTarget; }
    QAreaSeries* Band() const { return m_pBand; }
    double ReadingsOffset() const { return m_dOffset; }
    // The surface from the centre outwards to +H, and mirrored to -H.
    QLineSeries* SurfaceRight() const { return m_pSurfaceRight; }
    QLineSeries* SurfaceLeft() const { return m_pSurfaceLeft; }
    QScatterSeries* SurfaceZones() const { return m_pSurfaceZones; }
    // The unmeasured stretches, right side then left, each a grey bar along zero.
    const std::vector<QLineSeries*>& SurfaceGaps() const { return m_surfaceGaps; }
    // Every stretch of the measured surface, the first two being SurfaceRight and SurfaceLeft.
    std::vector<QLineSeries*> SurfaceStretches() const;
    // An interferometer's profile on the same reference as the surface, both sides; empty
    // without a wavefront to compare.
    QLineSeries* WavefrontRight() const { return m_pWavefrontRight; }
    QLineSeries* WavefrontLeft() const { return m_pWavefrontLeft; }
    QLineSeries* RemoveRight() const { return m_pRemoveRight; }
    QValueAxis* SurfaceNmAxis() const { return m_pSurfaceNm; }
    QValueAxis* SurfaceWavesAxis() const { return m_pSurfaceWaves; }
    QScatterSeries* CouderPoints() const { return m_pCouderPoints; }
    QScatterSeries* CouderOutside() const { return m_pCouderOutside; }
    QValueAxis* CouderAxis() const { return m_pCouderRatio; }

private:
    void MakeReadings();
    void MakeSurface();
    void MakeCouder();
    void UpdateReadings(const CResultsModel& model);
    void UpdateSurface(const CResultsModel& model);
    void UpdateCouder(const CResultsModel& model);

    QChart* m_pReadings = nullptr;
    QValueAxis* m_pReadingsRadius = nullptr;
    QValueAxis* m_pReadingsMm = nullptr;
    QLineSeries* m_pBandUpper = nullptr;
    QLineSeries* m_pBandLower = nullptr;
    QAreaSeries* m_pBand = nullptr;
    QLineSeries* m_pTarget = nullptr;
    QScatterSeries* m_pReadingPoints = nullptr;
    QScatterSeries* m_pNoNull = nullptr;
    double m_dOffset = 0.0;

    QChart* m_pSurface = nullptr;
    QValueAxis* m_pSurfaceX = nullptr;
    QValueAxis* m_pSurfaceNm = nullptr;
    QValueAxis* m_pSurfaceWaves = nullptr;
    QLineSeries* m_pSurfaceRight = nullptr;
    QLineSeries* m_pSurfaceLeft = nullptr;
    QScatterSeries* m_pSurfaceZones = nullptr;
    QLineSeries* m_pSurfaceZero = nullptr;
    // The surface beyond the first stretch on each side, and the stretches no zone with a null
    // measured (a grey bar along zero: the gap is left open, not bridged by a line).
    std::vector<QLineSeries*> m_surfaceMore;
    std::vector<QLineSeries*> m_surfaceGaps;
    QLineSeries* m_pWavefrontRight = nullptr;
    QLineSeries* m_pWavefrontLeft = nullptr;
    QLineSeries* m_pRemoveLeft = nullptr;   // the glass to remove, both sides
    QLineSeries* m_pRemoveRight = nullptr;

    QChart* m_pCouder = nullptr;
    QValueAxis* m_pCouderRadius = nullptr;
    QValueAxis* m_pCouderRatio = nullptr;
    QLineSeries* m_pCouderLine = nullptr;
    QScatterSeries* m_pCouderPoints = nullptr;
    QScatterSeries* m_pCouderOutside = nullptr;
    QLineSeries* m_pCouderUpper = nullptr;
    QLineSeries* m_pCouderLower = nullptr;
};
