/*
 * Computes, previews and exports a Couder mask, the card with paired windows laid over a mirror.
 * Each change in the dialog runs Update(), which rewrites the edge list and repaints the preview.
 * Mask() builds the mask afresh from the boxes whenever it is asked, so the list, the preview and
 * the PDF share one source and no cached copy can go stale. PaintCouderMask draws for both screen
 * and print; only the centre and the scale it is given differ. Mask geometry is in millimetres
 * throughout, and the display unit matters only in the boxes and the text.
 */
#include "app/CouderMaskDlg.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/NumberBox.h"
#include "formats/FormatsText.h"
#include "io/AtomicFile.h"
#include "view/NumberInput.h"

namespace {

constexpr double kCardMarginMm = 10.0;  // card beyond the mirror's rim to rest on the cell

QString Length(double mm, ELengthUnit unit) {
    return QString::fromStdString(FormatG(ToUnit(mm, unit), unit == ELengthUnit::kInch ? 4 : 4)) +
           (unit == ELengthUnit::kInch ? " in" : " mm");
}

// A window of the mask: the annular sector between two radii within +-half of an axis angle.
QPainterPath Window(QPointF c, double r0, double r1, double halfDeg, double axisDeg) {
    QPainterPath p;
    const QRectF outer(c.x() - r1, c.y() - r1, 2 * r1, 2 * r1);
    // Qt's arc angles are in degrees, counter-clockwise from three o'clock. The outer arc runs
    // forwards and the inner one backwards, so arcTo's joining line forms one straight side and
    // closeSubpath the other. For axis 180 and half angle 30 that is 150 to 210 outside, then 210
    // back to 150 inside.
    p.arcMoveTo(outer, axisDeg - halfDeg);
    p.arcTo(outer, axisDeg - halfDeg, 2 * halfDeg);
    if (r0 > 0) {
        const QRectF inner(c.x() - r0, c.y() - r0, 2 * r0, 2 * r0);
        p.arcTo(inner, axisDeg + halfDeg, -2 * halfDeg);
    } else {
        // With no inner radius the window is a plain sector whose point is the centre.
        p.lineTo(c);
    }
    p.closeSubpath();
    return p;
}

// The mask as a widget, scaled to fit.
class CMaskDrawing : public QWidget {
public:
    explicit CMaskDrawing(const CCouderMaskDlg& dlg) : m_dlg(dlg) { setMinimumSize(420, 420); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        const SCouderMask mask = m_dlg.Mask();
        const double span = mask.dDiameter + 2 * kCardMarginMm + 30;  // the scale bar beneath
        // Pixels per millimetre: a 200 mm mirror spans 250 mm, so a 500 pixel widget gives 2. The
        // centre then moves up by 12 mm, here 24 pixels, to leave room for the scale bar.
        const double scale = std::min(width(), height()) / span;
        PaintCouderMask(p, mask, QPointF(width() / 2.0, height() / 2.0 - 12 * scale), scale, m_dlg.Unit());
    }

private:
    const CCouderMaskDlg& m_dlg;
};

}  // namespace

// c is the mask's centre in device units and s the device units per millimetre; every length below
// is multiplied by s, so the proportions hold at any scale. Later shapes cover earlier ones, hence
// card, windows, edges, then text.
void PaintCouderMask(QPainter& p, const SCouderMask& mask, QPointF c, double s, ELengthUnit unit) {
    const double H = mask.dDiameter / 2;
    const double card = (H + kCardMarginMm) * s;
    p.save();
    // The floor of one device unit keeps the outline visible in a small preview, where 0.3 mm
    // would be a fraction of a pixel.
    p.setPen(QPen(Qt::black, std::max(0.3 * s, 1.0)));
    p.setBrush(QColor(215, 215, 215));
    p.drawEllipse(c, card, card);
    // The windows to cut out, white, left and right of the centre.
    p.setBrush(Qt::white);
    for (const SMaskWindow& w : mask.windows)
        for (double axis : {0.0, 180.0}) p.drawPath(Window(c, w.dInner * s, w.dOuter * s, w.dHalfAngleDeg, axis));
    // The rim and the zones' edges, thin and dashed: where the card lies over the mirror.
    QPen edge(QColor(90, 90, 90), std::max(0.2 * s, 1.0), Qt::DashLine);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    // An edge of zero, the centre itself, has no circle to draw.
    for (double e : mask.edges)
        if (e > 0) p.drawEllipse(c, e * s, e * s);
    // Each zone's radius beneath its windows.
    QFont font = p.font();
    // The font is sized in device units so that text scales with the drawing: 3 mm is 6 pixels at
    // 2 pixels per millimetre and 142 at 1200 dpi. Qt needs a pixel size above zero, hence the
    // lower bound.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(3.0 * s))));
    p.setFont(font);
    p.setPen(Qt::black);
    // The label is the zone's number, counted from 1 at the first radius, centred on that radius
    // on both sides and 6 mm below the axis.
    for (size_t k = 0; k < mask.radii.size(); ++k) {
        const double r = mask.radii[k] * s;
        const QString label = QString("%1").arg(k + 1);
        p.drawText(QRectF(c.x() + r - 4 * s, c.y() + 6 * s, 8 * s, 5 * s), Qt::AlignCenter, label);
        p.drawText(QRectF(c.x() - r - 4 * s, c.y() + 6 * s, 8 * s, 5 * s), Qt::AlignCenter, label);
    }
    p.drawText(QRectF(c.x() - H * s, c.y() - H * s * 0.55, 2 * H * s, 5 * s), Qt::AlignCenter,
               QString("Couder mask, %1 zones, %2").arg(mask.radii.size()).arg(Length(mask.dDiameter, unit)));
    // The scale bar: 100 mm (50 on small mirrors) in steps of 10, to measure on the print.
    const double bar = mask.dDiameter >= 120 ? 100.0 : 50.0;
    const double y = c.y() + card + 8 * s;
    const double x0 = c.x() - bar / 2 * s;
    p.setPen(QPen(Qt::black, std::max(0.3 * s, 1.0)));
    p.drawLine(QPointF(x0, y), QPointF(x0 + bar * s, y));
    for (int mm = 0; mm <= bar; mm += 10) {
        // Ticks at 0, 50 and 100 are twice as long as those between.
        const double tick = mm % 50 == 0 ? 3 : 1.5;
        p.drawLine(QPointF(x0 + mm * s, y - tick * s), QPointF(x0 + mm * s, y));
    }
    p.drawText(QRectF(x0 - 20 * s, y + 1 * s, (bar + 40) * s, 5 * s), Qt::AlignCenter,
               QString("%1 mm: measure it on the print").arg(bar));
    p.restore();
}

bool WriteCouderMaskPdf(const SCouderMask& mask, ELengthUnit unit, const std::string& path, std::string* error) {
    // The card and a printer's margin of 10 mm on either side; the bar and its text beneath.
    const double need = mask.dDiameter + 2 * kCardMarginMm + 20;
    QPageSize page(QPageSize::A4);
    if (need > 210 || need + 30 > 297) page = QPageSize(QPageSize::A3);
    // The page grows with the mirror, whose diameter plus 40 mm is the width needed. 160 mm needs
    // 200 by 230 and fits A4; 200 mm needs 240 by 270 and takes A3; 300 mm needs 340 by 370 and
    // gets its own page of 360 by 390.
    if (need > 297 || need + 30 > 420) page = QPageSize(QSizeF(need + 20, need + 50), QPageSize::Millimeter, "Mask");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The braces matter: the painter is destroyed before the writer, and both before bytes is
        // read below, so the PDF is finished by then.
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(page);
        // Without margins the painter's origin is the corner of the paper, so the centre can be
        // worked out from the full page size.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(1200);
        pdf.setTitle("Couder mask");
        QPainter painter(&pdf);
        // Device units to the millimetre, exactly: what makes the print 1:1.
        const double s = pdf.resolution() / 25.4;
        const QSizeF size = page.size(QPageSize::Millimeter);
        // The centre sits 10 mm above the middle of the page to make room for the bar: on A4 at
        // 105 and 138.5 mm.
        PaintCouderMask(painter, mask, QPointF(size.width() / 2 * s, (size.height() / 2 - 10) * s), s, unit);
    }
    return WriteFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()), error);
}

CCouderMaskDlg::CCouderMaskDlg(double diameterMm, double obstructionMm, ELengthUnit unit, QWidget* parent)
    : QDialog(parent), m_eUnit(unit) {
    setWindowTitle("Couder Mask");
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    const QString u = unit == ELengthUnit::kInch ? " in" : " mm";
    m_pDiameter = MakeNumberBox(1, 10000, UnitDecimals(unit, 1), u);
    m_pDiameter->setValue(ToUnit(diameterMm, unit));
    m_pObstruction = MakeNumberBox(0, 10000, UnitDecimals(unit, 1), u);
    m_pObstruction->setValue(ToUnit(obstructionMm, unit));
    m_pZones = new CIntegerSpinBox;
    m_pZones->setRange(1, 40);
    m_pZones->setValue(4);
    m_pRule = new QComboBox;
    m_pRule->addItems({"equal areas", "equal widths"});
    m_pRadius = new QComboBox;
    m_pRadius->addItems({"mean of the edges", "Couder (RMS of the edges)", "Carlin"});
    // Mask() reads this box and the edge rule by index, so the order of the entries must match the
    // tests there.
    m_pRadius->setCurrentIndex(1);
    m_pBridge = MakeNumberBox(0, 20, 1, " mm");
    m_pBridge->setValue(2);
    form->addRow("Diameter:", m_pDiameter);
    form->addRow("Obstruction:", m_pObstruction);
    form->addRow("Zones:", m_pZones);
    form->addRow("Edges by:", m_pRule);
    form->addRow("Zone radius:", m_pRadius);
    form->addRow("Bridges:", m_pBridge);
    left->addLayout(form);
    m_pEdges = new QLabel;
    m_pEdges->setWordWrap(true);
    m_pEdges->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(m_pEdges, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* pdf = buttons->addButton("Save PDF...", QDialogButtonBox::ActionRole);
    left->addWidget(buttons);
    root->addLayout(left);
    m_pDrawing = new CMaskDrawing(*this);
    root->addWidget(m_pDrawing, 1);
    // Connected only after every widget exists and has its starting value, because Update() reads
    // all the boxes and uses the label and the drawing. The call at the end fills them the first
    // time.
    for (CNumberBox* box : {m_pDiameter, m_pObstruction, m_pBridge})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Update(); });
    connect(m_pZones, &QSpinBox::valueChanged, this, [this] { Update(); });
    for (QComboBox* box : {m_pRule, m_pRadius}) connect(box, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(pdf, &QPushButton::clicked, this, [this] { OnSavePdf(); });
    Update();
}

// The diameter and obstruction boxes hold the display unit and are converted here; the bridge box
// is in millimetres already.
SCouderMask CCouderMaskDlg::Mask() const {
    const EZoneRadius rule = m_pRadius->currentIndex() == 0 ? EZoneRadius::kMean
                             : m_pRadius->currentIndex() == 2 ? EZoneRadius::kCarlin
                                                              : EZoneRadius::kCouder;
    return MakeCouderMask(FromUnit(m_pDiameter->value(), m_eUnit), FromUnit(m_pObstruction->value(), m_eUnit),
                          m_pZones->value(), m_pRule->currentIndex() == 1 ? EMaskRule::kEqualWidth : EMaskRule::kEqualArea,
                          rule, m_pBridge->value());
}

void CCouderMaskDlg::Update() {
    const SCouderMask mask = Mask();
    QStringList lines;
    lines << "Zone: edges, radius";
    // Zone k lies between edges k and k + 1, so the mask must carry one more edge than it has
    // radii: four zones read edges 0 to 4.
    for (size_t k = 0; k < mask.radii.size(); ++k)
        lines << QString("%1: %2 to %3, %4")
                     .arg(k + 1)
                     .arg(Length(mask.edges[k], m_eUnit), Length(mask.edges[k + 1], m_eUnit),
                          Length(mask.radii[k], m_eUnit));
    m_pEdges->setText(lines.join('\n'));
    m_pDrawing->update();
}

void CCouderMaskDlg::OnSavePdf() {
    QString path = QFileDialog::getSaveFileName(this, "Save Couder Mask", "CouderMask.pdf", "PDF (*.pdf)");
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return;
    if (!path.endsWith(".pdf", Qt::CaseInsensitive)) path += ".pdf";
    std::string error;
    if (!SavePdf(path.toStdString(), &error)) QMessageBox::warning(this, "Couder Mask", QString::fromStdString(error));
}

bool CCouderMaskDlg::SavePdf(const std::string& path, std::string* error) const {
    // The check is optional. When it returns a message, that becomes the error and nothing is
    // written, so error must not be null here.
    if (m_outputCheck) {
        if (auto clash = m_outputCheck(path)) {
            *error = *clash;
            return false;
        }
    }
    return WriteCouderMaskPdf(Mask(), m_eUnit, path, error);
}
