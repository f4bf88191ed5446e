// The main view drawn into an image, as the view tests look at it.
#pragma once

#include <QImage>
#include <QPainter>

#include "view/LumetryView.h"

// What the view paints, on a background of `fill` where it paints nothing.
inline QImage Render(CLumetryView& view, QRgb fill = qRgb(1, 2, 3)) {
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    view.Draw(painter);
    painter.end();
    return image;
}

inline QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
constexpr QRgb kWhite = 0xFFFFFFu;
