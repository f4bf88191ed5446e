/*
 * Draws a surface as a round false-colour map with a profile line and a colour bar. SetSurface
 * samples the surface once into a small image and fixes the scale's ends; paintEvent only
 * stretches that image and draws the rest over it, so resizing or turning the profile never
 * samples again. ScaleColour colours both map and bar, which keeps them in agreement.
 */
#include "view/SurfaceMapView.h"

#include <cmath>
#include <numbers>

#include <QPainter>

namespace {
constexpr int kGrid = 161;  // samples across the map
}

CSurfaceMapView::CSurfaceMapView(QWidget* parent) : QWidget(parent) { setMinimumSize(240, 200); }

QColor CSurfaceMapView::ScaleColour(double t) {
    // Blue through white to red: low glass cool, high glass warm, zero white.
    t = std::clamp(t, 0.0, 1.0);
    // Both halves meet at white for t = 0.5. At t = 0.25, u is 0.5 and the colour (0.575, 0.65,
    // 1.0), a pale blue.
    if (t < 0.5) {
        const double u = t / 0.5;
        return QColor::fromRgbF(0.15 + 0.85 * u, 0.3 + 0.7 * u, 1.0);
    }
    const double u = (t - 0.5) / 0.5;
    return QColor::fromRgbF(1.0, 1.0 - 0.75 * u, 1.0 - 0.85 * u);
}

void CSurfaceMapView::SetSurface(const CSurfaceModel& surface) {
    m_surface = surface;
    // A null image is what tells paintEvent that there is no surface to draw.
    m_image = QImage();
    if (!surface.IsEmpty()) {
        surface.Range(&m_dLow, &m_dHigh);
        // Symmetric about zero, so white is the target and the colours compare between maps.
        const double span = std::max({std::abs(m_dLow), std::abs(m_dHigh), 1.0});
        // A range of -30 to 80 becomes -80 to 80, putting zero at t = 0.5. The minimum span of 1
        // keeps the division below from being by zero on a flat surface.
        m_dLow = -span;
        m_dHigh = span;
        const std::vector<double> grid = surface.Grid(kGrid);
        m_image = QImage(kGrid, kGrid, QImage::Format_ARGB32);
        m_image.fill(Qt::transparent);
        for (int r = 0; r < kGrid; ++r)
            for (int c = 0; c < kGrid; ++c) {
                const double v = grid[static_cast<size_t>(r * kGrid + c)];
                // Samples that are not finite stay transparent, so the window's background shows
                // there.
                if (std::isfinite(v)) m_image.setPixelColor(c, r, ScaleColour((v - m_dLow) / (m_dHigh - m_dLow)));
            }
    }
    update();
}

void CSurfaceMapView::SetProfileAngle(double degrees) {
    m_dAngle = degrees;
    update();
}

void CSurfaceMapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    if (m_image.isNull()) {
        p.drawText(rect(), Qt::AlignCenter, "No surface yet: add reduced tests to the mirror.");
        return;
    }
    const int scaleWidth = 70;
    // The width left after the scale and the 8 pixel margins, or the height if smaller: a 240 by
    // 200 widget gives min(154, 184) = 154.
    const int side = std::max(10, std::min(width() - scaleWidth - 16, height() - 16));
    const QRect map(8, (height() - side) / 2, side, side);
    p.drawImage(map, m_image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.setPen(QPen(palette().text().color(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(map);
    // The diameter of the profile, and the mark at 0 degrees.
    const QPointF c = QRectF(map).center();
    const double t = m_dAngle * std::numbers::pi / 180, r = side / 2.0;
    p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    // Screen y grows downwards, so the sine is subtracted to turn counterclockwise: at 90 degrees
    // this end lies at the top.
    p.drawLine(QPointF(c.x() - r * std::cos(t), c.y() + r * std::sin(t)),
               QPointF(c.x() + r * std::cos(t), c.y() - r * std::sin(t)));
    p.setPen(QPen(palette().text().color(), 2));
    p.drawLine(QPointF(c.x() + r, c.y()), QPointF(c.x() + r + 6, c.y()));
    p.drawText(QPointF(c.x() + r - 28, c.y() - 4), "mark");
    // The scale.
    const QRect bar(map.right() + 14, map.top() + 10, 16, map.height() - 20);
    for (int y = 0; y < bar.height(); ++y) {
        // The top row gets t = 1, the high end, and the bottom row t = 0.
        p.setPen(ScaleColour(1.0 - static_cast<double>(y) / std::max(1, bar.height() - 1)));
        p.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    p.setPen(palette().text().color());
    p.drawRect(bar);
    for (int k = 0; k <= 4; ++k) {
        // Five labels from the top down: with ends of ±80 they read 80, 40, 0, -40, -80.
        const double v = m_dHigh - (m_dHigh - m_dLow) * k / 4;
        const int y = bar.top() + bar.height() * k / 4;
        p.drawLine(bar.right(), y, bar.right() + 4, y);
        p.drawText(QPointF(bar.right() + 6, y + 4), QString::number(v, 'f', 0));
    }
    p.drawText(QPointF(bar.left() - 2, bar.top() - 2), "nm");
}
