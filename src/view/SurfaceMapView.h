// The mirror's surface in two dimensions as a false-colour map with its scale: the symmetric
// profile the tests share and the astigmatism of the turned tests, in the mirror's own frame
// (its mark to the right, angles counterclockwise), and the diameter a profile is drawn along.
#pragma once

#include <QImage>
#include <QWidget>

#include "mirror/SurfaceMap.h"

class CSurfaceMapView : public QWidget {
    Q_OBJECT
public:
    explicit CSurfaceMapView(QWidget* parent = nullptr);

    void SetSurface(const CSurfaceModel& surface);
    // The diameter the profile runs along, degrees from the mark.
    void SetProfileAngle(double degrees);
    double ProfileAngle() const { return m_dAngle; }
    // The colour scale's ends, nm (what the map was drawn with).
    double ScaleLow() const { return m_dLow; }
    double ScaleHigh() const { return m_dHigh; }
    // A colour of the scale at t in [0, 1], low (blue) to high (red).
    static QColor ScaleColour(double t);

    QSize sizeHint() const override { return {360, 300}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CSurfaceModel m_surface;
    QImage m_image;
    double m_dLow = 0.0, m_dHigh = 0.0;
    double m_dAngle = 0.0;
};
