/*
 * Lets a user type, paste or open knife-edge readings zone by zone and shows their reduction
 * beside the table. A change in a field or cell leads to Recompute, which gathers the widgets into
 * a session, has HandSessionInput check and convert it, and loads the result into the embedded
 * results window. Code that fills many widgets sets m_bFilling so that their change signals do not
 * start a reduction on half-filled data, then clears it and calls Recompute itself. Lengths in the
 * boxes and table are in m_eUnit, and SetUnit converts them in place. Foucault2 files are opened
 * into the table and saved from the session with its latest result.
 */
#include "app/ReadingsEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <ctime>

#include "app/NumberBox.h"
#include "doc/DocHost.h"
#include "formats/CouderMask.h"
#include "formats/Foucault2File.h"
#include "formats/FormatsText.h"
#include "io/FileIdentity.h"
#include "view/ResultsWindow.h"

namespace {

constexpr int kStartRows = 8;

// The leading space sets the unit off from the number in a box; UpdateHeaders trims it for the
// caption.
QString UnitSuffix(ELengthUnit unit) { return unit == ELengthUnit::kInch ? " in" : " mm"; }

// A length shown in the unit, to the decimals a reading needs (mm to the micrometre).
QString LengthText(double value, ELengthUnit unit) {
    return QString::fromStdString(FormatG(value, unit == ELengthUnit::kInch ? 7 : 8));
}

}  // namespace

// Builds the widgets first, then applies the stored unit, and connects the signals last, so the
// defaults set during construction start no work through them. The closing Recompute puts up the
// first prompt or result.
CReadingsEditor::CReadingsEditor(CDocHost& host, QSettings* settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host), m_pSettings(settings) {
    setObjectName("readingsEditor");
    setWindowTitle("Readings - Zonalyze");
    auto* root = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal);
    root->addWidget(split);

    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 6, 0);
    auto* mirror = new QGroupBox("Mirror and tester");
    auto* form = new QFormLayout(mirror);
    form->setLabelAlignment(Qt::AlignRight);
    m_pName = new QLineEdit("Hand readings");
    m_pUnit = new QComboBox;
    m_pUnit->addItems({"mm", "inches"});
    m_pDiameter = MakeNumberBox(0, 10000, 3);
    m_pObstruction = MakeNumberBox(0, 10000, 3);
    m_pRoc = MakeNumberBox(0, 1000000, 3);
    // Qt shows this text in place of the number at the box's minimum, so a ROC of 0 reads "from
    // the readings".
    m_pRoc->setSpecialValueText("from the readings");
    m_pTester = new QComboBox;
    m_pTester->addItems({"Moving source (readings are normal intercepts)",
                         "Fixed source (raw knife readings)"});
    m_pZonesBy = new QComboBox;
    m_pZonesBy->addItems({"their edges (inner, outer)", "their radii"});
    m_pRule = new QComboBox;
    m_pRule->addItems({"mean of the edges", "Couder (RMS of the edges)", "Carlin"});
    m_pConic = MakeNumberBox(-20, 20, 3);
    // A conic constant of -1 is a paraboloid.
    m_pConic->setValue(-1);
    m_pWavelength = MakeNumberBox(350, 1100, 1, " nm");
    m_pWavelength->setValue(550);
    form->addRow("Name:", m_pName);
    form->addRow("Lengths in:", m_pUnit);
    form->addRow("Diameter:", m_pDiameter);
    form->addRow("Obstruction:", m_pObstruction);
    form->addRow("ROC:", m_pRoc);
    form->addRow("Tester:", m_pTester);
    form->addRow("Zones by:", m_pZonesBy);
    form->addRow("Zone radius:", m_pRule);
    form->addRow("Target conic:", m_pConic);
    form->addRow("Wavelength:", m_pWavelength);
    column->addWidget(mirror);

    auto* tools = new QHBoxLayout;
    auto* addRow = new QPushButton("Add zone");
    auto* removeRow = new QPushButton("Remove zone");
    auto* paste = new QPushButton("Paste");
    paste->setToolTip("Rows from a spreadsheet: edges (or radius), then the readings; a decimal "
                      "point or comma alike.");
    m_pMaskZones = new CIntegerSpinBox;
    m_pMaskZones->setRange(1, 40);
    m_pMaskZones->setValue(4);
    m_pMaskZones->setSuffix(" zones");
    auto* mask = new QPushButton("Mask edges");
    mask->setToolTip("The edges of an equal-area Couder mask with this many zones.");
    tools->addWidget(addRow);
    tools->addWidget(removeRow);
    tools->addWidget(paste);
    auto* open = new QPushButton("Open...");
    open->setToolTip("The last measure of a Foucault2 mirror file.");
    auto* save = new QPushButton("Save...");
    save->setToolTip("The readings as a Foucault2 mirror file.");
    tools->addWidget(open);
    tools->addWidget(save);
    tools->addStretch();
    tools->addWidget(m_pMaskZones);
    tools->addWidget(mask);
    column->addLayout(tools);

    m_pTableCaption = new QLabel;
    column->addWidget(m_pTableCaption);
    // Columns 0 and 1 describe the zone and the readings start at column 2, whichever way the
    // zones are given.
    m_pTable = new QTableWidget(kStartRows, 2 + kReadingColumns);
    m_pTable->verticalHeader()->setDefaultSectionSize(22);
    m_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    column->addWidget(m_pTable, 1);
    m_pProblem = new QLabel;
    m_pProblem->setWordWrap(true);
    m_pProblem->setStyleSheet("color: #be0000;");
    column->addWidget(m_pProblem);
    split->addWidget(left);

    m_pResults = new CResultsWindow(host);
    // The results window is a window of its own by default; the plain widget flag lets it sit
    // inside the splitter.
    m_pResults->setWindowFlags(Qt::Widget);
    split->addWidget(m_pResults);
    split->setSizes({500, 1140});
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);

    // Lengths are shown in the unit the user chose last time.
    if (m_pSettings && m_pSettings->value("units/length", "mm").toString() == "in") SetUnit(ELengthUnit::kInch);
    UpdateHeaders();

    for (CNumberBox* box : {m_pDiameter, m_pObstruction, m_pRoc, m_pConic, m_pWavelength})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Recompute(); });
    for (QComboBox* box : {m_pTester, m_pZonesBy, m_pRule})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            UpdateHeaders();
            Recompute();
        });
    // SetUnit sets this combo box as well, which can bring the signal back here; the second call
    // finds the unit already in force and returns at once.
    connect(m_pUnit, &QComboBox::currentIndexChanged, this, [this](int i) {
        SetUnit(i == 1 ? ELengthUnit::kInch : ELengthUnit::kMillimetre);
        if (m_pSettings) m_pSettings->setValue("units/length", i == 1 ? "in" : "mm");
    });
    connect(m_pName, &QLineEdit::textChanged, this, [this] { Recompute(); });
    // The results window can change the unit too. The choice is passed to the table and stored
    // just as if it had been made in this editor.
    connect(m_pResults, &CResultsWindow::UnitChanged, this, [this](ELengthUnit unit) {
        SetUnit(unit);
        if (m_pSettings) m_pSettings->setValue("units/length", unit == ELengthUnit::kInch ? "in" : "mm");
    });
    connect(m_pTable, &QTableWidget::itemChanged, this, [this] { Recompute(); });
    // No Recompute is needed: a new row is empty, and Session skips empty rows.
    connect(addRow, &QPushButton::clicked, this, [this] { SetRowCount(m_pTable->rowCount() + 1); });
    connect(removeRow, &QPushButton::clicked, this, [this] {
        const int row = m_pTable->currentRow();
        // Without a current row, the last one is removed.
        if (row >= 0) m_pTable->removeRow(row);
        else if (m_pTable->rowCount() > 0) m_pTable->removeRow(m_pTable->rowCount() - 1);
        Recompute();
    });
    connect(paste, &QPushButton::clicked, this, [this] {
        std::string error;
        if (!PasteRows(QApplication::clipboard()->text(), &error)) m_host.MessageBox(error);
    });
    connect(mask, &QPushButton::clicked, this, [this] { FillMaskEdges(m_pMaskZones->value()); });
    connect(open, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Open Foucault2 File", QString(),
                                                          "Foucault2 files (*.foucault2);;All files (*)");
        std::string error;
        // An empty path means that the file dialog was cancelled, which is not an error.
        if (!path.isEmpty() && !OpenFoucault2(path.toStdString(), &error)) m_host.MessageBox(error);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        SaveFileRequest request;
        request.defaultExt = "foucault2";
        request.initialName = m_pName->text().toStdString();
        request.filter = "Foucault2 mirror file (*.foucault2)|*.foucault2||";
        const auto path = m_host.AskSaveFileName(request);
        std::string error;
        // No path means that the dialog was cancelled or the host is unattended, and nothing is
        // saved.
        if (path && !SaveFoucault2(*path, &error)) m_host.MessageBox(error);
    });
    Recompute();
}

// Takes a paste that the focused child did not use itself. A line edit with the focus, including
// an open cell editor, pastes into its own text and the event does not get here.
void CReadingsEditor::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        std::string error;
        if (!PasteRows(QApplication::clipboard()->text(), &error)) m_host.MessageBox(error);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Brings the captions, the suffixes and the rule box into line with the zone mode and the unit. It
// changes no lengths, so it may be called at any time once the widgets exist.
void CReadingsEditor::UpdateHeaders() {
    const bool edges = m_pZonesBy->currentIndex() == 0;
    const QString u = UnitSuffix(m_eUnit).trimmed();
    QStringList headers;
    headers << (edges ? "Inner" : "Radius") << (edges ? "Outer" : "");
    for (int i = 1; i <= kReadingColumns; ++i) headers << QString("#%1").arg(i);
    m_pTable->setHorizontalHeaderLabels(headers);
    m_pTableCaption->setText(QString("Zones, a row each: %1, then one or more readings (all in %2)")
                                 .arg(edges ? "inner and outer edge" : "radius", u));
    // The outer-edge column is hidden and not removed, so the readings keep their column numbers
    // in both modes.
    m_pTable->setColumnHidden(1, !edges);
    // The rule derives a zone's radius from its two edges and has no meaning when the radius is
    // given directly.
    m_pRule->setEnabled(edges);
    for (CNumberBox* box : {m_pDiameter, m_pObstruction, m_pRoc}) box->setSuffix(UnitSuffix(m_eUnit));
}

void CReadingsEditor::SetRowCount(int rows) {
    m_pTable->setRowCount(std::max(rows, 0));
}

// Reads the widgets into a session without judging it; HandSessionInput does the checking. With
// edges, a row of 10, 20, 0.52, "-", 0.54 gives inner 10, outer 20 and the readings 0.52 and 0.54.
SHandSession CReadingsEditor::Session() const {
    SHandSession s;
    SHandMirror& m = s.mirror;
    m.eUnit = m_eUnit;
    m.dDiameter = m_pDiameter->value();
    m.dObstruction = m_pObstruction->value();
    m.dRoc = m_pRoc->value();
    m.eKind = m_pTester->currentIndex() == 1 ? EReadingKind::kFixedSourceKnife : EReadingKind::kNormalIntercept;
    m.bEdges = m_pZonesBy->currentIndex() == 0;
    m.eRule = m_pRule->currentIndex() == 1 ? EZoneRadius::kCouder
              : m_pRule->currentIndex() == 2 ? EZoneRadius::kCarlin
                                             : EZoneRadius::kMean;
    m.dTargetConic = m_pConic->value();
    m.dWavelengthNm = m_pWavelength->value();
    // Gives no value both for an empty cell and for text that is not a number; filled tells the
    // two apart.
    auto cell = [this](int row, int col) -> std::optional<double> {
        const QTableWidgetItem* item = m_pTable->item(row, col);
        if (!item || item->text().trimmed().isEmpty()) return std::nullopt;
        return ParseEitherDecimal(item->text());
    };
    auto filled = [this](int row, int col) {
        const QTableWidgetItem* item = m_pTable->item(row, col);
        return item && !item->text().trimmed().isEmpty();
    };
    for (int row = 0; row < m_pTable->rowCount(); ++row) {
        bool any = false;
        for (int col = 0; col < 2 + kReadingColumns; ++col) any = any || filled(row, col);
        if (!any) continue;  // an empty row is no zone
        SHandRow r;
        if (m.bEdges) {
            // NaN stands for an edge or radius that is absent or unreadable, so the row stays in
            // the session and keeps its place among the zones.
            r.dInner = cell(row, 0).value_or(NAN);
            r.dOuter = cell(row, 1).value_or(NAN);
        } else {
            r.dRadius = cell(row, 0).value_or(NAN);
        }
        for (int col = 2; col < 2 + kReadingColumns; ++col) {
            // Empty cells are passed over and leave no gap, so a reading's index in the list may
            // be lower than its column. Text that is not a number is kept as NaN and not dropped,
            // unlike the two markers for no reading.
            if (!filled(row, col)) continue;
            const QString text = m_pTable->item(row, col)->text().trimmed();
            if (text == "none" || text == "-") continue;
            r.readings.push_back(cell(row, col).value_or(NAN));
        }
        s.rows.push_back(r);
    }
    return s;
}

// Replaces everything in the editor with the session. Its lengths are already in its own unit and
// are written without conversion.
void CReadingsEditor::SetSession(const SHandSession& session, const QString& name) {
    m_bFilling = true;
    const SHandMirror& m = session.mirror;
    // The unit goes first: a change here can run SetUnit, which converts whatever the boxes and
    // cells hold and would convert the new values as well if they were already in.
    m_pUnit->setCurrentIndex(m.eUnit == ELengthUnit::kInch ? 1 : 0);
    m_eUnit = m.eUnit;
    m_pName->setText(name);
    m_pDiameter->setValue(m.dDiameter);
    m_pObstruction->setValue(m.dObstruction);
    m_pRoc->setValue(m.dRoc);
    m_pTester->setCurrentIndex(m.eKind == EReadingKind::kFixedSourceKnife ? 1 : 0);
    m_pZonesBy->setCurrentIndex(m.bEdges ? 0 : 1);
    m_pRule->setCurrentIndex(m.eRule == EZoneRadius::kCouder ? 1 : m.eRule == EZoneRadius::kCarlin ? 2 : 0);
    m_pConic->setValue(m.dTargetConic);
    m_pWavelength->setValue(m.dWavelengthNm);
    m_pTable->clearContents();
    // The table keeps at least kStartRows rows, so a short session still leaves empty ones to type
    // in.
    SetRowCount(std::max<int>(kStartRows, static_cast<int>(session.rows.size())));
    for (size_t i = 0; i < session.rows.size(); ++i) {
        const SHandRow& r = session.rows[i];
        const int row = static_cast<int>(i);
        if (m.bEdges) {
            m_pTable->setItem(row, 0, new QTableWidgetItem(LengthText(r.dInner, m_eUnit)));
            m_pTable->setItem(row, 1, new QTableWidgetItem(LengthText(r.dOuter, m_eUnit)));
        } else {
            m_pTable->setItem(row, 0, new QTableWidgetItem(LengthText(r.dRadius, m_eUnit)));
        }
        // The marker shows that the zone has no reading; Session reads it back as an empty list.
        if (r.readings.empty()) m_pTable->setItem(row, 2, new QTableWidgetItem("none"));
        for (size_t k = 0; k < r.readings.size() && k < kReadingColumns; ++k)
            m_pTable->setItem(row, static_cast<int>(2 + k), new QTableWidgetItem(LengthText(r.readings[k], m_eUnit)));
    }
    UpdateHeaders();
    m_bFilling = false;
    Recompute();
}

// Parses the whole text before touching the table, so a refused paste changes nothing and leaves
// the reason in error. The numbers are taken to be in the unit shown and in the current zone mode.
bool CReadingsEditor::PasteRows(const QString& text, std::string* error) {
    const bool edges = m_pZonesBy->currentIndex() == 0;
    std::vector<SHandRow> rows;
    if (!ParseHandRows(text.toStdString(), edges, &rows, error)) return false;
    m_bFilling = true;
    // Filling starts at the current row, or at the top without one, and the table only ever grows:
    // 4 rows pasted at row index 6 of an 8-row table make it 10 rows.
    int row = std::max(m_pTable->currentRow(), 0);
    if (row + static_cast<int>(rows.size()) > m_pTable->rowCount()) SetRowCount(row + static_cast<int>(rows.size()));
    for (const SHandRow& r : rows) {
        // Clears the old cells first, since a pasted row with fewer readings would otherwise keep
        // the last ones of the row it replaces.
        for (int col = 0; col < 2 + kReadingColumns; ++col) m_pTable->setItem(row, col, nullptr);
        if (edges) {
            m_pTable->setItem(row, 0, new QTableWidgetItem(LengthText(r.dInner, m_eUnit)));
            m_pTable->setItem(row, 1, new QTableWidgetItem(LengthText(r.dOuter, m_eUnit)));
        } else {
            m_pTable->setItem(row, 0, new QTableWidgetItem(LengthText(r.dRadius, m_eUnit)));
        }
        if (r.readings.empty()) m_pTable->setItem(row, 2, new QTableWidgetItem("none"));
        for (size_t k = 0; k < r.readings.size() && k < kReadingColumns; ++k)
            m_pTable->setItem(row, static_cast<int>(2 + k), new QTableWidgetItem(LengthText(r.readings[k], m_eUnit)));
        ++row;
    }
    m_bFilling = false;
    Recompute();
    return true;
}

// Writes only the two edge columns, so readings already typed stay beside the new edges, and rows
// beyond the number of zones are left alone. The diameter and obstruction go in as shown, so the
// edges come out in the same unit.
void CReadingsEditor::FillMaskEdges(int zones) {
    const SCouderMask mask = MakeCouderMask(m_pDiameter->value(), m_pObstruction->value(), zones,
                                            EMaskRule::kEqualArea, EZoneRadius::kMean);
    m_bFilling = true;
    m_pZonesBy->setCurrentIndex(0);
    if (m_pTable->rowCount() < zones) SetRowCount(zones);
    for (int k = 0; k < zones; ++k) {
        // Neighbouring zones share an edge, so n zones need n + 1 edges. A diameter of 200 without
        // obstruction in 4 equal areas has edges 0, 50, 70.711, 86.603 and 100; row 0 gets 0 and
        // 50, row 1 gets 50 and 70.711.
        m_pTable->setItem(k, 0, new QTableWidgetItem(LengthText(std::round(mask.edges[k] * 1e3) / 1e3, m_eUnit)));
        m_pTable->setItem(k, 1, new QTableWidgetItem(LengthText(std::round(mask.edges[k + 1] * 1e3) / 1e3, m_eUnit)));
    }
    m_bFilling = false;
    UpdateHeaders();
    Recompute();
}

// Converts every length in place so that the mirror stays the same size: 203.2 mm becomes 8 in.
// Asking for the unit already in force does nothing, which also ends the loop of signals between
// this editor, its combo box and the results window.
void CReadingsEditor::SetUnit(ELengthUnit unit) {
    if (unit == m_eUnit) return;
    m_bFilling = true;
    const ELengthUnit from = m_eUnit;
    m_eUnit = unit;
    auto convert = [&](double v) { return ToUnit(FromUnit(v, from), unit); };
    for (CNumberBox* box : {m_pDiameter, m_pObstruction, m_pRoc}) {
        // The value is read and converted before the decimals and the maximum change, because
        // either can round or clamp what the box holds.
        const double v = convert(box->value());
        box->setDecimals(UnitDecimals(unit, 3));
        // 40000 in is 1016000 mm, so a length at the millimetre limit still fits after conversion.
        box->setMaximum(unit == ELengthUnit::kInch ? 40000 : 1000000);
        box->setValue(v);
    }
    for (int row = 0; row < m_pTable->rowCount(); ++row)
        for (int col = 0; col < 2 + kReadingColumns; ++col) {
            QTableWidgetItem* item = m_pTable->item(row, col);
            if (!item) continue;
            // Text that is not a number, such as "none" or a half-typed entry, is left as it is.
            if (const auto v = ParseEitherDecimal(item->text())) item->setText(LengthText(convert(*v), unit));
        }
    m_pUnit->setCurrentIndex(unit == ELengthUnit::kInch ? 1 : 0);
    m_pResults->SetUnit(unit);
    UpdateHeaders();
    m_bFilling = false;
    Recompute();
}

// Returns at once while m_bFilling is set, so code that fills the widgets must clear the flag
// before calling. With no rows or a refused session only the problem label changes, and the
// results window keeps what it last loaded.
void CReadingsEditor::Recompute() {
    if (m_bFilling) return;
    SReductionInput input;
    std::string error;
    const SHandSession s = Session();
    if (s.rows.empty()) {
        m_pProblem->setText("Type or paste a row per zone: its edges (or radius), then its readings.");
        return;
    }
    if (!HandSessionInput(s, &input, &error)) {
        m_pProblem->setText(QString::fromStdString(error));
        return;
    }
    m_pProblem->clear();
    // Kept modest because the reduction runs again at each edit.
    input.nMonteCarlo = 500;
    m_pResults->LoadReadings(input, m_pName->text().toStdString());
}

// Loads the file's last measure into the editor. On failure it returns false with the reason in
// error, which must not be null, and the table and the remembered path stay as they were.
bool CReadingsEditor::OpenFoucault2(const std::string& path, std::string* error) {
    SFoucault2File file;
    if (!ReadFoucault2File(path, &file, error)) return false;
    if (file.measures.empty()) {
        *error = "'" + path + "' holds no measure";
        return false;
    }
    // The mirror in the unit shown; the measure as one reading a zone.
    const SFoucault2Measure& m = file.measures.back();
    SHandSession s;
    s.mirror.eUnit = m_eUnit;
    auto unit = [this](double mm) { return ToUnit(mm, m_eUnit); };
    s.mirror.dDiameter = unit(file.dDiameter);
    s.mirror.dObstruction = unit(file.dHoleDiameter);
    // The file gives the focal length, and the radius of curvature is twice that: 1000 mm becomes
    // 2000 mm.
    s.mirror.dRoc = unit(2 * file.dFocal);
    s.mirror.dTargetConic = file.dConical;
    s.mirror.eKind = file.bMovingLight ? EReadingKind::kNormalIntercept : EReadingKind::kFixedSourceKnife;
    // A measure with its own radii is shown by radius; otherwise the zones come from the edges in
    // hx.
    s.mirror.bEdges = m.radii.empty();
    s.mirror.eRule = EZoneRadius::kMean;  // Foucault2's own
    // The wavelength is not taken from the file; the one in the box is kept.
    s.mirror.dWavelengthNm = m_pWavelength->value();
    for (size_t k = 0; k < m.readings.size(); ++k) {
        SHandRow r;
        if (s.mirror.bEdges) {
            // hx holds the outer edges, so each zone begins where the one before it ended and the
            // first begins at the rim of the hole. A hole 40 mm across with hx of 50 and 70 gives
            // zones 20 to 50 and 50 to 70.
            r.dInner = unit(k ? file.hx[k - 1] : file.dHoleDiameter / 2);
            r.dOuter = unit(file.hx[k]);
        } else {
            r.dRadius = unit(m.radii[k]);
        }
        r.readings.push_back(unit(m.readings[k]));
        s.rows.push_back(r);
    }
    SetSession(s, QString::fromStdString(file.strName.empty() ? path : file.strName));
    // Remembered only after a successful load; the check given to the results window compares its
    // targets with this path.
    m_strOpened = path;
    return true;
}

// Stores the caller's check and gives the results window a wider one that first refuses the opened
// Foucault2 file. The wrapper reads both members when it is called, so a file opened later is
// covered without setting the check again. An empty answer allows the path.
void CReadingsEditor::SetOutputCheck(OutputCheck check) {
    m_outputCheck = std::move(check);
    m_pResults->SetOutputCheck([this](const std::string& path) -> std::optional<std::string> {
        if (!m_strOpened.empty() && IsSameFile(path, m_strOpened))
            return "'" + path + "' is the Foucault2 file '" + m_strOpened +
                   "' the readings came from: the save would replace it. Nothing was written.";
        return m_outputCheck ? m_outputCheck(path) : std::nullopt;
    });
}

// Asks the output check before anything else, then builds the input afresh from the widgets, so a
// session that is not valid at the moment is refused and an older result is not saved under it.
bool CReadingsEditor::SaveFoucault2(const std::string& path, std::string* error) const {
    if (m_outputCheck) {
        if (auto clash = m_outputCheck(path)) {
            *error = *clash;
            return false;
        }
    }
    SReductionInput input;
    if (!HandSessionInput(Session(), &input, error)) return false;
    const SReductionResult& result = m_pResults->Model().Result();
    SFoucault2File file;
    // A failed reduction is passed as null, so the readings go in without a result. The file is
    // written only if the conversion succeeds, because && stops at the first failure.
    return Foucault2FromTests({input}, {result.bOk ? &result : nullptr}, m_pName->text().toStdString(),
                              static_cast<int64_t>(std::time(nullptr)), &file, error) &&
           WriteFoucault2File(path, file, error);
}
