// The results on paper and as a picture: the one-page report (the mirror and the test, the
// figures and the verdict, the three plots, the zone table) and the PNG of a window. Both are
// made in memory and written whole through the atomic writer: a failed save leaves the old
// file as it was.
#pragma once

#include <string>

#include <QDateTime>
#include <QRectF>

class CResultsModel;
class QPainter;
class QWidget;

// Paints the report on any painter: page is the printable area in points (1/72 inch).
void PaintResultsReport(QPainter& painter, const QRectF& page, const CResultsModel& model,
                        const QDateTime& when);
// The report as a one-page A4 PDF file.
bool WriteResultsPdf(const std::string& path, const CResultsModel& model, std::string* error);
// The widget as it is drawn now, as a PNG file.
bool WriteWidgetPng(QWidget& widget, const std::string& path, std::string* error);
