/*
 * Lets the user edit what the virtual stand simulates: mirror, zonal errors, astigmatism, tester
 * and camera. The constructor fills the widgets from the stand's present settings, and Chosen()
 * goes the other way, building a complete RenderConfig from the widgets. accept() has the renderer
 * check that result and closes the dialog only when it can be simulated. The code here only reads
 * from the stand, so cancelling has nothing to undo. m_zones and the rows on screen must stay in
 * step, which AddZone() and RemoveZone() see to.
 */
#include "VirtualMirrorDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "SimulatedStand.h"
#include "sim/MirrorOptics.h"
#include "view/NumberInput.h"

namespace {

CNumberSpinBox* Box(QWidget* parent, double lo, double hi, int decimals, double value,
                    const QString& suffix, const QString& tip) {
    auto* box = new CNumberSpinBox(parent);
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    box->setToolTip(tip);
    return box;
}

}  // namespace

CVirtualMirrorDlg::CVirtualMirrorDlg(CSimulatedStand& stand, QWidget* parent)
    : QDialog(parent), m_stand(stand) {
    setWindowTitle("Virtual Stand - Mirror");
    // Used only while the widgets are being filled; Chosen() asks the stand again instead of
    // relying on a reference kept from here.
    const RenderConfig& c = stand.Config();
    auto* layout = new QVBoxLayout(this);
    // Rows of zones added while it is open make the dialog taller, never cramped.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* note = new QLabel(
        "The simulated mirror and stand of the virtual test stand: what the virtual camera sees. "
        "These are not the test's parameters (File > Change Parameters); a test measures the "
        "mirror set here.",
        this);
    note->setObjectName("simulationNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    // The mirror on the left, the tester and the camera on the right: the dialog stays within
    // a small screen's height.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    layout->addLayout(columns);

    auto* mirror = new QGroupBox("Simulated mirror", this);
    auto* mirrorForm = new QFormLayout(mirror);
    m_pDiameter = Box(mirror, 10, 1000, 1, c.mirror.dDiameter, " mm", "The mirror's diameter.");
    m_pRoc = Box(mirror, 50, 100000, 1, c.mirror.dRoc, " mm",
                 "The radius of curvature at the centre; the ROC axis is placed 0.5 mm inside it.");
    m_pConic = Box(mirror, -5, 2, 3, c.mirror.dConic, "",
                   "The conic constant: 0 a sphere, -1 a paraboloid, between them an ellipse.");
    m_pConic->setSingleStep(0.05);
    mirrorForm->addRow("Diameter:", m_pDiameter);
    mirrorForm->addRow("Radius of curvature:", m_pRoc);
    mirrorForm->addRow("Conic constant:", m_pConic);
    left->addWidget(mirror);

    auto* zones = new QGroupBox("Zonal errors", this);
    auto* zonesLayout = new QVBoxLayout(zones);
    auto* zonesNote = new QLabel(
        "Raised (height > 0) or turned-down zones on the mirror: smooth bumps of the given full "
        "width around a radius, all round or over part of the circle; where they overlap their "
        "heights add.",
        zones);
    zonesNote->setWordWrap(true);
    zonesLayout->addWidget(zonesNote);
    // Has to exist before the loop below, as AddZone() puts its rows into this layout.
    m_pZoneRows = new QVBoxLayout;
    zonesLayout->addLayout(m_pZoneRows);
    auto* add = new QPushButton("Add zone", zones);
    add->setObjectName("addZone");
    // Push buttons in a dialog are auto-default, so without this Enter in a number field could add
    // a zone instead of confirming.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] {
        // A visible start to edit from, scaled to the diameter now in the box: on a 200 mm mirror
        // a zone at radius 50, halfway to the rim, 20 mm wide and 50 nm high. Span and azimuth
        // keep the defaults of SZoneError.
        AddZone({m_pDiameter->value() / 4, m_pDiameter->value() / 10, 50.0});
    });
    zonesLayout->addWidget(add, 0, Qt::AlignLeft);
    for (const SZoneError& z : c.mirror.zoneErrors) AddZone(z);
    left->addWidget(zones);

    // Astigmatism, and the mirror turned on the stand (which turns the astigmatism and the
    // zones over part of the circle with it).
    auto* astigmatism = new QGroupBox("Astigmatism", this);
    astigmatism->setObjectName("astigmatism");
    auto* astigmatismForm = new QFormLayout(astigmatism);
    m_pAstigmatism = Box(astigmatism, 0, 10000, 1, c.mirror.astigmatism.dSurfacePvNm, " nm",
                         "The surface's peak-to-valley of the astigmatism over the mirror; the "
                         "wavefront's is twice it (275 nm of surface is half a wave at 550 nm).");
    m_pAstigmatismAxis = Box(astigmatism, -360, 360, 1, c.mirror.astigmatism.dAxisDeg, "\u00b0",
                             "Where the astigmatism's surface term is highest: degrees from the "
                             "mirror's mark, counterclockwise as the tester sees the mirror.");
    m_pRotation = Box(astigmatism, -360, 360, 1, c.mirror.dRotationDeg, "\u00b0",
                      "The mirror turned on the stand: its mark this many degrees counterclockwise "
                      "from the right-hand end of the horizontal diameter.");
    astigmatismForm->addRow("Surface P-V:", m_pAstigmatism);
    astigmatismForm->addRow("Axis on the mirror:", m_pAstigmatismAxis);
    astigmatismForm->addRow("Mirror turned by:", m_pRotation);
    left->addWidget(astigmatism);
    left->addStretch();

    auto* tester = new QGroupBox("Tester", this);
    auto* testerForm = new QFormLayout(tester);
    m_pMoving = new QRadioButton("Moving source (source and knife on the ROC axis)", tester);
    // Radio buttons with the same parent exclude each other, so checking one here is enough and
    // Chosen() need read only m_pMoving.
    m_pFixed = new QRadioButton("Fixed source (only the knife travels)", tester);
    (c.bMovingSource ? m_pMoving : m_pFixed)->setChecked(true);
    testerForm->addRow(m_pMoving);
    testerForm->addRow(m_pFixed);
    m_pSlit = Box(tester, 0.005, 2, 3, c.dSlitWidth, " mm", "The width of the slit source.");
    testerForm->addRow("Slit width:", m_pSlit);
    auto* testerNote = new QLabel("The test's Moving Source Tester parameter follows the tester.", tester);
    testerNote->setWordWrap(true);
    testerForm->addRow(testerNote);
    right->addWidget(tester);

    auto* camera = new QGroupBox("Camera", this);
    auto* cameraForm = new QFormLayout(camera);
    m_pSize = new QComboBox(camera);
    m_pSize->setObjectName("pictureSize");
    constexpr auto SizeKey = CSimulatedStand::SizeKey;
    // Each entry carries its size as one integer, 640 x 480 as 640 * 65536 + 480 = 41943520;
    // Chosen() splits it again, so the text is for display only.
    for (const auto& [w, h] : CSimulatedStand::kCommonSizes) m_pSize->addItem(QString("%1 x %2").arg(w).arg(h), SizeKey(w, h));
    int at = m_pSize->findData(SizeKey(c.nWidth, c.nHeight));
    // A size outside the common ones gets its own entry at the end; otherwise nothing would be
    // selected and the present size would be lost on OK.
    if (at < 0) {
        m_pSize->addItem(QString("%1 x %2").arg(c.nWidth).arg(c.nHeight), SizeKey(c.nWidth, c.nHeight));
        at = m_pSize->count() - 1;
    }
    m_pSize->setCurrentIndex(at);
    cameraForm->addRow("Picture size:", m_pSize);
    m_pReadNoise = Box(camera, 0, 20, 1, c.dReadNoise, " grey levels",
                       "Gaussian read noise of every pixel.");
    cameraForm->addRow("Read noise:", m_pReadNoise);
    m_pShot = new QCheckBox("Shot noise (40 electrons a grey level)", camera);
    // The box knows only on and off: any positive number of electrons shows as ticked, and
    // Chosen() writes 40 for a tick and 0 without one.
    m_pShot->setChecked(c.dElectronsPerLevel > 0);
    cameraForm->addRow(m_pShot);
    right->addWidget(camera);

    m_pMatch = new QCheckBox("Set the test's diameter to match", this);
    m_pMatch->setToolTip("File > Change Parameters then holds this mirror's diameter, so the "
                         "zones lie on it; the test's other parameters stay.");
    m_pMatch->setChecked(true);
    right->addWidget(m_pMatch);
    right->addStretch();
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("status");
    m_pStatus->setWordWrap(true);
    m_pStatus->setStyleSheet("color: #be0000;");
    layout->addWidget(m_pStatus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes to this class's accept(), so OK runs the check before the dialog may close.
    connect(buttons, &QDialogButtonBox::accepted, this, &CVirtualMirrorDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVirtualMirrorDlg::reject);
    layout->addWidget(buttons);
}

// Appends one row, both to the layout and to m_zones, so the two keep the same order. All the
// row's boxes are children of the row widget and go when it goes; m_zones holds plain pointers to
// them.
void CVirtualMirrorDlg::AddZone(const SZoneError& zone) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    SZoneRow r{row,
               Box(row, 0, 1000, 1, zone.dRadius, " mm", "The zone's radius on the mirror."),
               Box(row, 0.1, 1000, 1, zone.dWidth, " mm", "The zone's full width."),
               Box(row, -100000, 100000, 1, zone.dHeightNm, " nm",
                   "The zone's height: positive raised, negative turned down."),
               Box(row, 0, 360, 0, zone.dSpanDeg, "\u00b0",
                   "The part of the circle the zone covers, degrees; 0 all round."),
               Box(row, -360, 360, 0, zone.dAzimuthDeg, "\u00b0",
                   "The middle of that part, degrees from the mirror's mark.")};
    // Qt shows this text in place of the number at the box's minimum, so it stands for 0 only as
    // long as the range starts there.
    r.pSpan->setSpecialValueText("all round");
    h->addWidget(new QLabel("at", row));
    h->addWidget(r.pRadius);
    h->addWidget(new QLabel("width", row));
    h->addWidget(r.pWidth);
    h->addWidget(new QLabel("height", row));
    h->addWidget(r.pHeight);
    h->addWidget(new QLabel("over", row));
    h->addWidget(r.pSpan);
    h->addWidget(new QLabel("around", row));
    h->addWidget(r.pAzimuth);
    auto* remove = new QPushButton("Remove", row);
    remove->setAutoDefault(false);
    // The row is found by its pointer, as an index taken now would be wrong once an earlier row is
    // removed. Each row is in m_zones once, so going on after the removal finds no second match.
    connect(remove, &QPushButton::clicked, this, [this, row] {
        for (size_t i = 0; i < m_zones.size(); ++i)
            if (m_zones[i].pRow == row) RemoveZone(static_cast<int>(i));
    });
    h->addWidget(remove);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pZoneRows->addWidget(row);
    m_zones.push_back(r);
}

void CVirtualMirrorDlg::RemoveZone(int index) {
    if (index < 0 || index >= ZoneCount()) return;
    // Deleted later, not at once: the call can come from the click of the row's own Remove button,
    // which must outlive its signal.
    m_zones[static_cast<size_t>(index)].pRow->deleteLater();
    // From here Chosen() leaves the zone out, even while its widgets still wait to be deleted.
    m_zones.erase(m_zones.begin() + index);
}

bool CVirtualMirrorDlg::MatchTest() const { return m_pMatch->isChecked(); }

// Starts from the standard settings for the chosen picture size, then lays the stand's hidden
// settings and the widgets' values over them. A field set by neither therefore has the value
// ConfigForSize() gives it, not the stand's present one.
RenderConfig CVirtualMirrorDlg::Chosen() const {
    const RenderConfig& now = m_stand.Config();
    const int key = m_pSize->currentData().toInt();
    // The mirror keeps its place and share of a picture of another size.
    RenderConfig c = CSimulatedStand::ConfigForSize(key / 65536, key % 65536);
    // The dialog has no widgets for these three; without the copies an OK would reset them to the
    // values for the picture size.
    c.dFullLevel = now.dFullLevel;
    c.dBackground = now.dBackground;
    c.nSeed = now.nSeed;
    c.mirror.dDiameter = m_pDiameter->value();
    c.mirror.dRoc = m_pRoc->value();
    c.mirror.dConic = m_pConic->value();
    c.mirror.zoneErrors.clear();
    // The braces follow SZoneError's order, azimuth before span, whereas the row shows the span
    // first; swapping the two would still compile. The list is cleared beforehand so that it holds
    // the rows on screen and nothing else.
    for (const SZoneRow& z : m_zones)
        c.mirror.zoneErrors.push_back({z.pRadius->value(), z.pWidth->value(), z.pHeight->value(),
                                       z.pAzimuth->value(), z.pSpan->value()});
    c.mirror.astigmatism.dSurfacePvNm = m_pAstigmatism->value();
    c.mirror.astigmatism.dAxisDeg = m_pAstigmatismAxis->value();
    c.mirror.dRotationDeg = m_pRotation->value();
    c.bMovingSource = m_pMoving->isChecked();
    c.dSlitWidth = m_pSlit->value();
    c.dReadNoise = m_pReadNoise->value();
    c.dElectronsPerLevel = m_pShot->isChecked() ? 40.0 : 0.0;
    return c;
}

void CVirtualMirrorDlg::accept() {
    const RenderConfig chosen = Chosen();
    // A reason from the check keeps the dialog open with all entries as typed, so the user can
    // correct the one at fault.
    if (const auto why = CShadowgramRenderer::Check(chosen)) {
        m_pStatus->setText("The virtual stand cannot simulate this: " + QString::fromStdString(*why) + ".");
        return;
    }
    QDialog::accept();
}
