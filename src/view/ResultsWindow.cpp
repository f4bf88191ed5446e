/*
 * Shows one results model as a window with settings, summary figures, plots and a zone table, and
 * saves it as PNG or PDF. Input goes one way: the boxes are read into settings, the model reduces,
 * and Show rewrites the widgets from the model. A changed setting is reduced at once with few
 * Monte Carlo draws and again with the full count when the timer runs out; saving brings that
 * second step forward. Code that sets a box itself blocks its signals, or it would set off this
 * chain in the middle of an update.
 */
#include "view/ResultsWindow.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <QFileDialog>

#include "doc/DocHost.h"
#include "formats/NpzWavefront.h"
#include "formats/WftFile.h"
#include "io/RegularFile.h"
#include "doc/LumetryDoc.h"
#include "view/NumberInput.h"
#include "view/ResultsReport.h"
#include "view/ResultsTable.h"
#include "view/ResultsText.h"

namespace {

// A setting that has stopped changing for this long gets the full Monte Carlo.
constexpr int kSettleMs = 350;

// The empty string is needed for a plain tone: it clears the colour a label kept from the figures
// shown before.
const char* ToneStyle(EFigureTone tone) {
    switch (tone) {
    case EFigureTone::kGood: return "color: #147832;";
    case EFigureTone::kBad: return "color: #be0000;";
    default: return "";
    }
}

// The name with ".ext" when its file name has none of its own.
std::string WithExtension(const std::string& path, const char* ext) {
    // Looks at the file name alone, so a dot in a folder's name does not count. "mirror" becomes
    // "mirror.pdf" and "mirror.v2" stays as it is; a dot in first place, as in ".mirror", is not
    // taken for an extension.
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    if (name.lastIndexOf('.') > 0) return path;
    return path + "." + ext;
}

// "mirror.lum" gives "mirror-results".
std::string ReportBaseName(const std::string& title) {
    const QFileInfo info(QString::fromStdString(title));
    // Cuts at the last dot: "mirror.a.lum" gives "mirror.a". A title such as ".lum" has nothing
    // before the dot and is used whole; an empty title falls back to the program's name.
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    return (base.isEmpty() ? QString("Zonalyze") : base).toStdString() + "-results";
}

}  // namespace

// Qt::Window makes this a window of its own even with a parent, which still owns it. The boxes get
// their first values before their signals are connected further down, so building the window
// starts no reduction.
CResultsWindow::CResultsWindow(CDocHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host) {
    setObjectName("resultsWindow");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);

    // The test on the left, the settings and the saving on the right.
    auto* top = new QHBoxLayout;
    auto* about = new QVBoxLayout;
    m_pHeading = new QLabel;
    QFont headingFont = m_pHeading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.35);
    headingFont.setBold(true);
    m_pHeading->setFont(headingFont);
    m_pMirror = new QLabel;
    m_pMirror->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about->addWidget(m_pHeading);
    about->addWidget(m_pMirror);
    about->addStretch();
    top->addLayout(about, 1);

    auto* settings = new QFormLayout;
    settings->setLabelAlignment(Qt::AlignRight);
    settings->setVerticalSpacing(2);
    // Range and decimals come before the value in all three boxes, because a spin box clamps and
    // rounds a value to those in force when it is set.
    m_pWavelength = new CNumberSpinBox;
    m_pWavelength->setRange(350.0, 1100.0);
    m_pWavelength->setDecimals(1);
    m_pWavelength->setSuffix(" nm");
    m_pWavelength->setValue(SResultsSettings().dWavelengthNm);
    m_pWavelength->setToolTip("The wavelength the wavefront figures and the Airy disc are given in.");
    m_pConic = new CNumberSpinBox;
    m_pConic->setRange(-20.0, 20.0);
    m_pConic->setDecimals(3);
    m_pConic->setSingleStep(0.01);
    m_pConic->setValue(SResultsSettings().dTargetConic);
    m_pConic->setToolTip("The conic the mirror is meant to have: \u22121 a paraboloid, 0 a sphere.");
    m_pRoc = new CNumberSpinBox;
    m_pRoc->setRange(0.0, 1000000.0);
    m_pRoc->setDecimals(2);
    m_pRoc->setSuffix(" mm");
    // Shown in place of the number when the box stands at its minimum, so 0 means that no radius
    // was entered.
    m_pRoc->setSpecialValueText("from the readings");
    m_pRoc->setValue(0.0);
    m_pRoc->setToolTip("The radius of curvature: needed only when the readings are not distances from "
                       "the mirror (the ROC axis was set to 0 at the start).");
    settings->addRow("Wavelength:", m_pWavelength);
    settings->addRow("Target conic:", m_pConic);
    settings->addRow("ROC:", m_pRoc);
    // Visible only while the reduction has zones without a null; Show sees to that.
    m_pAcceptPartial = new QCheckBox("Accept the zones with a null as the test");
    m_pAcceptPartial->setToolTip(
        "Zones without a null leave the surface between and beyond them unmeasured: the figures "
        "are incomplete, with no Pass, until you accept the reduction over the other zones.");
    settings->addRow("", m_pAcceptPartial);
    m_pUnit = new QComboBox;
    m_pUnit->addItems({"mm", "inches"});
    m_pUnit->setToolTip("The unit lengths are shown and the ROC typed in; files keep mm.");
    settings->addRow("Lengths:", m_pUnit);
    top->addLayout(settings);
    auto* buttons = new QVBoxLayout;
    m_pSavePng = new QPushButton("Save as PNG...");
    m_pSavePdf = new QPushButton("Save as PDF...");
    m_pSavePng->setToolTip("This window as a picture.");
    m_pSavePdf->setToolTip("A one-page report: the mirror, the figures, the plots and the zones.");
    m_pImport = new QPushButton("Import Wavefront...");
    m_pImport->setToolTip("An interferometer's wavefront of this mirror (.wft, .npz), held against "
                          "the surface here.");
    buttons->addWidget(m_pSavePng);
    buttons->addWidget(m_pSavePdf);
    buttons->addWidget(m_pImport);
    buttons->addStretch();
    top->addSpacing(12);
    top->addLayout(buttons);
    root->addLayout(top);

    BuildFigures(this);
    root->addWidget(m_pFigures);
    m_pProblem = new QLabel;
    m_pProblem->setWordWrap(true);
    QFont problemFont = m_pProblem->font();
    problemFont.setPointSizeF(problemFont.pointSizeF() * 1.3);
    problemFont.setBold(true);
    m_pProblem->setFont(problemFont);
    m_pProblem->setStyleSheet("color: #be0000;");
    root->addWidget(m_pProblem);
    m_pVerdict = new QLabel;
    m_pVerdict->setWordWrap(true);
    m_pVerdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(m_pVerdict);
    m_pWavefront = new QLabel;
    m_pWavefront->setWordWrap(true);
    m_pWavefront->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pWavefront->hide();
    root->addWidget(m_pWavefront);

    auto* split = new QSplitter(Qt::Vertical);
    auto* plots = new QSplitter(Qt::Horizontal);
    // Each view owns its chart from here on, though m_charts goes on updating it.
    for (QChart* chart : {m_charts.Readings(), m_charts.Surface(), m_charts.Couder()}) {
        auto* view = new QChartView(chart);  // takes the chart
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(240, 200);
        plots->addWidget(view);
        m_chartViews.push_back(view);
    }
    // The readings and the surface wider than the ratios; the plots taller than the table.
    // The sizes are shares: the splitters scale them to the room they have.
    plots->setSizes({400, 400, 300});
    for (int i = 0; i < 3; ++i) plots->setStretchFactor(i, i < 2 ? 4 : 3);
    split->addWidget(plots);
    m_pTable = new CResultsTable;
    split->addWidget(m_pTable);
    split->setSizes({440, 300});
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    root->addWidget(split, 1);

    // Runs once per start. It repeats the reduction with the full count of draws after the quick
    // one in OnSettingChanged.
    m_fullTimer.setSingleShot(true);
    m_fullTimer.setInterval(kSettleMs);
    connect(&m_fullTimer, &QTimer::timeout, this, [this] {
        m_model.Reduce(CResultsModel::kFullDraws);
        Show();
    });
    // Connected last, after the boxes, the table and the charts exist, because the slot ends in
    // Show, which touches them all.
    for (QDoubleSpinBox* box : {m_pWavelength, m_pConic, m_pRoc})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { OnSettingChanged(); });
    connect(m_pAcceptPartial, &QCheckBox::toggled, this, [this] { OnSettingChanged(); });
    connect(m_pSavePng, &QPushButton::clicked, this, [this] { OnSavePng(); });
    connect(m_pSavePdf, &QPushButton::clicked, this, [this] { OnSavePdf(); });
    connect(m_pImport, &QPushButton::clicked, this, [this] { OnImportWavefront(); });
    // The signal goes out for a choice made in this box. A call of SetUnit from outside moves the
    // box with its signals blocked and so does not echo back to the caller.
    connect(m_pUnit, &QComboBox::currentIndexChanged, this, [this](int i) {
        const ELengthUnit unit = i == 1 ? ELengthUnit::kInch : ELengthUnit::kMillimetre;
        SetUnit(unit);
        emit UnitChanged(unit);
    });
    // Puts the window in its empty state: no figures or verdict, and the save and import buttons
    // disabled.
    Show();
}

// Makes the boxes once, with empty values; Show fills them by comparing captions. The texts below
// must therefore equal the captions ResultFigures gives, or a box stays blank.
void CResultsWindow::BuildFigures(QWidget* parent) {
    m_pFigures = new QWidget(parent);
    auto* row = new QHBoxLayout(m_pFigures);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The captions are those of every reduced model; a box a figure.
    const char* captions[] = {"Best-fit ROC", "Conic", "P-V wavefront", "RMS wavefront", "Strehl", "Millies-Lacroix"};
    for (const char* caption : captions) {
        SFigureLabels f;
        auto* box = new QFrame;
        box->setFrameShape(QFrame::StyledPanel);
        box->setObjectName("figureBox");
        // The selector limits the style to the box itself; without it the labels inside would get
        // the border and background too.
        box->setStyleSheet("#figureBox { background: #f6f6f6; border: 1px solid #d0d0d0; border-radius: 3px; }");
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(8, 4, 8, 4);
        lay->setSpacing(0);
        f.pBox = box;
        f.pCaption = new QLabel(caption);
        f.pCaption->setStyleSheet("color: #555555;");
        f.pValue = new QLabel;
        QFont big = f.pValue->font();
        big.setPointSizeF(big.pointSizeF() * 1.75);
        big.setBold(true);
        f.pValue->setFont(big);
        f.pDetail = new QLabel;
        f.pDetail->setStyleSheet("color: #555555;");
        f.pDetail->setWordWrap(true);  // the boxes share the width, a long detail takes two lines
        lay->addWidget(f.pCaption);
        lay->addWidget(f.pValue);
        lay->addWidget(f.pDetail);
        row->addWidget(box, 1);
        m_figures.push_back(f);
    }
}

void CResultsWindow::Load(const CLumetryDoc& doc) {
    m_fullTimer.stop();
    // A new test is judged anew: its partial reduction is not accepted beforehand.
    {
        // Unchecking would otherwise call OnSettingChanged, which reduces the old test once more
        // and starts the timer just stopped.
        const QSignalBlocker block(m_pAcceptPartial);
        m_pAcceptPartial->setChecked(false);
    }
    // The settings go in before the document, so the new test is not taken up with the acceptance
    // given to the last one.
    m_model.SetSettings(SettingsOfBoxes());
    m_model.Load(doc);
    // The mirror's name and note belong to one run, known by its path and start. Loading the same
    // run again keeps them; another document or a new run in the same one clears them until
    // SetMirrorContext is called.
    if (doc.m_strPathName != m_strContextPath || doc.m_test.nStarted != m_nContextRun) m_model.SetMirror({}, {});
    Show();
}

// Remembers which run the name and note are for, so that a later Load can tell whether they still
// hold.
void CResultsWindow::SetMirrorContext(const CLumetryDoc& doc, const std::string& mirror, const std::string& note) {
    m_strContextPath = doc.m_strPathName;
    m_nContextRun = doc.m_test.nStarted;
    m_model.SetMirror(mirror, note);
    Show();
}

// Takes readings that come without a document. The timer is stopped first, as a pending full
// reduction was meant for the readings being replaced.
void CResultsWindow::LoadReadings(const SReductionInput& readings, const std::string& title) {
    m_fullTimer.stop();
    // The readings' own target and wavelength become the window's settings.
    for (QDoubleSpinBox* box : {m_pWavelength, m_pConic, m_pRoc}) box->blockSignals(true);
    m_pWavelength->setValue(readings.dWavelengthNm);
    m_pConic->setValue(readings.dTargetConic);
    // Readings without a radius set the box to 0, which shows as "from the readings".
    m_pRoc->setValue(ToUnit(readings.roc.value_or(0.0), m_model.Unit()));
    for (QDoubleSpinBox* box : {m_pWavelength, m_pConic, m_pRoc}) box->blockSignals(false);
    // Read back from the boxes instead of copied from the readings, so the model works with the
    // values on display, as clamped and rounded there: a wavelength of 632.84 nm is used as 632.8.
    m_model.SetSettings(SettingsOfBoxes());
    m_model.LoadReadings(readings, title);
    Show();
}

bool CResultsWindow::ImportWavefront(const std::string& path, std::string* error) {
    SResultsWavefront w;
    w.strName = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    std::vector<uint8_t> head;
    std::string why;
    // A numpy archive begins as every ZIP does.
    const bool npz = ReadRegularFile(path, 2, &head, &why) && head.size() == 2 && head[0] == 'P' && head[1] == 'K';
    if (npz) {
        SNpzWavefront n;
        if (!ReadNpzWavefront(path, &n, error)) return false;
        w.map = std::move(n.map);
        w.conic = n.conic;
    } else if (!ReadWftFile(path, &w.map, error)) {
        return false;
    }
    // Reached only after a successful read, so a failed import leaves the wavefront already shown
    // in place.
    m_model.SetWavefront(std::move(w));
    Show();
    return true;
}

void CResultsWindow::OnImportWavefront() {
    const QString path = QFileDialog::getOpenFileName(this, "Import Wavefront", QString(),
                                                      "Wavefronts (*.wft *.npz);;All files (*)");
    if (path.isEmpty()) return;
    std::string error;
    if (!ImportWavefront(path.toStdString(), &error)) m_host.MessageBox(error);
}

// The model takes the radius in mm whatever the box shows. This relies on the box and the model
// being in the same unit, which SetUnit keeps so.
SResultsSettings CResultsWindow::SettingsOfBoxes() const {
    return {m_pWavelength->value(), m_pConic->value(), FromUnit(m_pRoc->value(), m_model.Unit()),
            m_pAcceptPartial->isChecked()};
}

void CResultsWindow::SetUnit(ELengthUnit unit) {
    if (unit == m_model.Unit()) return;
    // The ROC typed stays the same length in the other unit.
    const double roc = FromUnit(m_pRoc->value(), m_model.Unit());
    m_model.SetUnit(unit);
    m_pRoc->blockSignals(true);
    // Decimals before the value: with those of the old unit still set, the converted radius would
    // be rounded to them.
    m_pRoc->setDecimals(UnitDecimals(unit, 2));
    m_pRoc->setSuffix(unit == ELengthUnit::kInch ? " in" : " mm");
    m_pRoc->setValue(ToUnit(roc, unit));
    m_pRoc->blockSignals(false);
    // Without the block, a call from outside would run the combo box's slot and send UnitChanged
    // as if the user had chosen.
    m_pUnit->blockSignals(true);
    m_pUnit->setCurrentIndex(unit == ELengthUnit::kInch ? 1 : 0);
    m_pUnit->blockSignals(false);
    Show();
}

// The quick reduction keeps the window in step with the typing. Starting a timer that already runs
// begins its interval anew, so the full count waits until 350 ms after the last change.
void CResultsWindow::OnSettingChanged() {
    m_model.SetSettings(SettingsOfBoxes());
    m_model.Reduce(CResultsModel::kQuickDraws);
    Show();
    m_fullTimer.start();
}

// A running timer means that the figures on display come from the quick draws. Saving calls this
// first, so a file made right after a change holds the full reduction; with no timer running there
// is nothing to do.
void CResultsWindow::FinishRecompute() {
    if (!m_fullTimer.isActive()) return;
    m_fullTimer.stop();
    m_model.Reduce(CResultsModel::kFullDraws);
    Show();
}

// Brings every part of the window in line with the model and reduces nothing itself. Whoever
// changes the model has to call it afterwards.
void CResultsWindow::Show() {
    const CResultsModel& m = m_model;
    const QString title = QString::fromStdString(m.Test().strTitle);
    setWindowTitle((m.HasReadings() ? "Results: " + title : QString("Results")) + " - " +
                   QCoreApplication::applicationName());
    m_pHeading->setText(!m.HasReadings()   ? QString("No results")
                        : m.Test().bSaved ? "Results of " + title
                                          : QString("Results of the last test (not saved)"));
    m_pMirror->setText(m.HasReadings() ? ResultMirrorLines(m).join('\n') : QString());
    m_pMirror->setVisible(m.HasReadings());

    const std::vector<SResultFigure> figures = ResultFigures(m);
    // Goes through the boxes, not the figures: without a reduction the list is empty, and each box
    // is cleared instead of keeping the last test's values.
    for (SFigureLabels& f : m_figures) {
        const SResultFigure* shown = nullptr;
        for (const SResultFigure& g : figures)
            if (g.strCaption == f.pCaption->text()) shown = &g;
        f.pValue->setText(shown ? shown->strValue : QString());
        f.pDetail->setText(shown ? shown->strDetail : QString());
        f.pValue->setStyleSheet(shown ? ToneStyle(shown->eTone) : "");
        f.pBox->setToolTip(shown ? shown->strTip : QString());
    }
    m_pFigures->setVisible(m.Reduced());
    // The choice to accept a partial test is offered only to a partial test.
    m_pAcceptPartial->setVisible(m.Reduced() && !m.Result().summary.zonesWithoutNull.empty());
    // Independent of the reduction: when the model could not be reduced, this text stands where
    // the figures and verdict are hidden.
    const QString problem = QString::fromStdString(m.Problem());
    m_pProblem->setText(problem);
    m_pProblem->setVisible(!problem.isEmpty());
    m_pVerdict->setText(ResultVerdict(m));
    m_pVerdict->setVisible(m.Reduced());
    // A wavefront that was read but could not be compared still gets its line, with the reason in
    // place of the numbers.
    if (const auto& w = m.Wavefront()) {
        const QString name = QString::fromStdString(w->strName);
        if (!w->strProblem.empty()) {
            m_pWavefront->setText("Interferometer " + name + ": no comparison, " +
                                  QString::fromStdString(w->strProblem) + ".");
        } else {
            const SWavefrontComparison& c = w->comparison;
            // The first arg call fills %1 to %7 together, the second the %8 that is left.
            m_pWavefront->setText(
                QString("Interferometer %1 (dashed, orange): RMS difference %2 \u03bb of the wavefront over "
                        "%3 to %4 mm (P-V %5 \u03bb); its RMS %6 \u03bb, ours %7 \u03bb; beside its "
                        "profile it holds %8 \u03bb RMS (astigmatism, coma, noise).")
                    .arg(name, ResultNumber(c.dRmsDifferenceWaves, 4), ResultNumber(c.dInner, 1),
                         ResultNumber(c.dOuter, 1), ResultNumber(c.dPvDifferenceWaves, 3),
                         ResultNumber(c.dTheirsRmsWaves, 4), ResultNumber(c.dOursRmsWaves, 4))
                    .arg(ResultNumber(c.dAsymmetricRmsWaves, 4)));
        }
    }
    m_pWavefront->setVisible(m.Wavefront().has_value());

    // Table and charts are updated even without a reduction, so the readings can be seen while the
    // reduced figures are dashes.
    m_pTable->Fill(m);
    m_charts.Update(m);
    m_pSavePng->setEnabled(m.Reduced());
    m_pImport->setEnabled(m.Reduced());
    m_pSavePdf->setEnabled(m.Reduced());
}

// Finds the label by its box's caption, which is there from the start, so this works before any
// test is loaded; the text is then empty. An unknown caption gives a null pointer.
QLabel* CResultsWindow::FigureValue(const QString& caption) const {
    for (const SFigureLabels& f : m_figures)
        if (f.pCaption->text() == caption) return f.pValue;
    return nullptr;
}

QLabel* CResultsWindow::FigureDetail(const QString& caption) const {
    for (const SFigureLabels& f : m_figures)
        if (f.pCaption->text() == caption) return f.pDetail;
    return nullptr;
}

// The picture is taken from the widget itself, so the pending reduction has to reach the screen
// through Show first.
bool CResultsWindow::SavePng(const std::string& path, std::string* error) {
    FinishRecompute();
    return WriteWidgetPng(*this, path, error);
}

bool CResultsWindow::SavePdf(const std::string& path, std::string* error) {
    FinishRecompute();
    return WriteResultsPdf(path, m_model, error);
}

void CResultsWindow::OnSavePng() { Save("png", "PNG Pictures (*.png)|*.png|All Files (*.*)|*.*||", false); }

void CResultsWindow::OnSavePdf() { Save("pdf", "PDF Documents (*.pdf)|*.pdf|All Files (*.*)|*.*||", true); }

// The dialog path behind both buttons; SavePng and SavePdf can also be called directly with a path
// and then ask nothing.
void CResultsWindow::Save(const char* ext, const char* filter, bool pdf) {
    if (!m_model.Reduced()) return;
    SaveFileRequest request;
    request.defaultExt = ext;
    request.filter = filter;
    request.initialName = ReportBaseName(m_model.Test().strTitle) + "." + ext;
    const auto name = m_host.AskSaveFileName(request);
    // A cancelled dialog or an empty name ends the save without a message.
    if (!name || name->empty()) return;
    // Completed before the check below, so that the check sees the path that will really be
    // written.
    const std::string path = WithExtension(*name, ext);
    if (m_outputCheck) {
        // The check is optional. A text returned by it is the reason for refusing the path: it is
        // shown and no file is written.
        if (auto clash = m_outputCheck(path)) {
            m_host.MessageBox(*clash);
            return;
        }
    }
    std::string error;
    if (!(pdf ? SavePdf(path, &error) : SavePng(path, &error))) m_host.MessageBox(error);
}
