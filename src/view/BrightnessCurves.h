// The brightness curves of the running test: every zone's right-minus-left difference against
// the ROC as the rows come in, the zero line, and each zone's null once its curve has crossed.
#pragma once

#include <cstdint>
#include <vector>

#include <QWidget>

class CLumetryDoc;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

class CBrightnessCurves : public QWidget {
    Q_OBJECT
public:
    explicit CBrightnessCurves(const CLumetryDoc& doc, QWidget* parent = nullptr);

    // Takes in what changed since the last call: new rows, a new test, other counts.
    void Refresh();
    // Draws everything afresh at the next Refresh (another document's table was loaded).
    void Redraw() { m_drawn = SDrawn(); }

    QChart* Chart() const { return m_pChart; }
    // One series a zone, inner zone first; null beyond the document's zones.
    QLineSeries* ZoneSeries(int zone) const;
    QScatterSeries* NullSeries() const { return m_pNulls; }
    QLineSeries* ZeroLine() const { return m_pZero; }
    // Zones whose curve has crossed zero among the recorded rows.
    int CrossedZones() const { return m_nCrossed; }

    QSize sizeHint() const override { return {460, 360}; }

private:
    // What the curves were drawn from; a change of any of it redraws them.
    struct SDrawn {
        const void* pRaw = nullptr;
        const void* pRoc = nullptr;
        int nZones = -1;
        int nRows = -1;
        int nSteps = -1;
        bool bRunning = false;
        bool operator==(const SDrawn&) const = default;
    };

    void MakeZoneSeries(int zones);
    void FitAxes(int rows, int zones);

    const CLumetryDoc& m_doc;
    QChart* m_pChart = nullptr;
    QChartView* m_pView = nullptr;
    QValueAxis* m_pAxisRoc = nullptr;
    QValueAxis* m_pAxisDiff = nullptr;
    QLineSeries* m_pZero = nullptr;
    QScatterSeries* m_pNulls = nullptr;
    std::vector<QLineSeries*> m_zones;
    std::vector<int> m_nullZones;  // the zone of each point of m_pNulls
    SDrawn m_drawn;
    int m_nCrossed = 0;
};
