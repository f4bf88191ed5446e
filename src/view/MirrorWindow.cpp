/*
 * Shows one mirror's notebook of tests as a table, a written summary, charts and a surface map,
 * and saves the whole window as a picture or a PDF. Open, Create and Store each finish their file
 * work before they replace the notebook in memory, so a failure leaves the window on what it held
 * before. They all end in Refresh, which analyses the notebook anew and rebuilds every display
 * from that result. Choosing other tests or another angle redraws from the stored analysis without
 * computing it again.
 */
#include "view/MirrorWindow.h"

#include <cmath>

#include <QBuffer>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "doc/DocHost.h"
#include "io/AtomicFile.h"
#include "io/RegularFile.h"
#include "mirror/MirrorFile.h"
#include "mirror/TestContent.h"
#include "view/NumberInput.h"
#include "view/ResultsReport.h"
#include "view/ResultsText.h"
#include "view/SurfaceMapView.h"

namespace {

// The order must match the header labels set in the constructor; kColumns comes last so that it
// equals the number of columns.
enum EColumn { kId, kDate, kOrientation, kPv, kRms, kStrehl, kConic, kNote, kColumns };

// The view takes ownership of the chart, and the layout it is added to gives the view its parent.
// Each chart may therefore be wrapped only once, and it lives as long as the window.
QChartView* ChartView(QChart* chart) {
    auto* v = new QChartView(chart);
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumSize(300, 220);
    return v;
}

}  // namespace

// Qt::Window makes this a window of its own even when it has a parent. All widgets and connections
// must be in place before the closing Refresh, which writes to nearly all of them and can set off
// the angle's signal.
CMirrorWindow::CMirrorWindow(CDocHost& host, QWidget* parent) : QWidget(parent, Qt::Window), m_host(host) {
    setWindowTitle("Mirror");
    auto* top = new QVBoxLayout(this);
    m_pTitle = new QLabel;
    QFont big = m_pTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_pTitle->setFont(big);
    m_pAstigmatism = new QLabel;
    m_pAstigmatism->setWordWrap(true);
    QFont mid = m_pAstigmatism->font();
    mid.setPointSizeF(mid.pointSizeF() * 1.15);
    m_pAstigmatism->setFont(mid);
    top->addWidget(m_pTitle);
    top->addWidget(m_pAstigmatism);

    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);
    auto* left = new QVBoxLayout;
    body->addLayout(left, 0);
    m_pTable = new QTableWidget(0, kColumns);
    m_pTable->setHorizontalHeaderLabels({"Test", "Date", "Turned", "P-V \u03bb", "RMS \u03bb", "Strehl", "K", "Note"});
    m_pTable->verticalHeader()->hide();
    // Whole rows are selected because a row stands for a test, and cells cannot be edited: a
    // change to the notebook has to pass through Store to reach the file.
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->setMinimumWidth(520);
    left->addWidget(m_pTable, 1);

    auto* choose = new QGridLayout;
    m_pFrom = new QComboBox;
    m_pTo = new QComboBox;
    m_pHalvesOf = new QComboBox;
    choose->addWidget(new QLabel("Difference from test"), 0, 0);
    choose->addWidget(m_pFrom, 0, 1);
    choose->addWidget(new QLabel("to test"), 0, 2);
    choose->addWidget(m_pTo, 0, 3);
    choose->addWidget(new QLabel("Both halves of test"), 1, 0);
    choose->addWidget(m_pHalvesOf, 1, 1);
    left->addLayout(choose);
    auto* buttons = new QHBoxLayout;
    m_pAdd = new QPushButton("Add Current Test...");
    m_pAdd->setToolTip("Adds the program's completed test to this mirror, with its orientation and a note.");
    m_pExclude = new QPushButton("Exclude / Include");
    m_pExclude->setToolTip("Leaves the chosen test out of the comparisons, or takes it back in.");
    m_pSavePng = new QPushButton("Save as PNG...");
    m_pSavePdf = new QPushButton("Save Report as PDF...");
    for (QPushButton* b : {m_pAdd, m_pExclude, m_pSavePng, m_pSavePdf}) buttons->addWidget(b);
    left->addLayout(buttons);

    auto* grid = new QGridLayout;
    body->addLayout(grid, 1);
    grid->addWidget(ChartView(m_charts.Overlay()), 0, 0);
    grid->addWidget(ChartView(m_charts.Trend()), 0, 1);
    grid->addWidget(ChartView(m_charts.Difference()), 1, 0);
    grid->addWidget(ChartView(m_charts.Halves()), 1, 1);
    auto* mapBox = new QVBoxLayout;
    m_pMap = new CSurfaceMapView;
    auto* angleRow = new QHBoxLayout;
    m_pAngle = new CIntegerSpinBox;
    m_pAngle->setRange(0, 179);
    m_pAngle->setSuffix("\u00b0");
    // A diameter at 180 degrees is the one at 0 again, so stepping up from 179 goes on to 0.
    m_pAngle->setWrapping(true);
    angleRow->addWidget(new QLabel("The surface in two dimensions; profile along"));
    angleRow->addWidget(m_pAngle);
    angleRow->addStretch(1);
    mapBox->addLayout(angleRow);
    mapBox->addWidget(m_pMap, 1);
    grid->addLayout(mapBox, 2, 0);
    grid->addWidget(ChartView(m_charts.Profile()), 2, 1);

    // The window does not hold the program's current test, so it only asks for it; the test's
    // bytes come in through AddTest.
    connect(m_pAdd, &QPushButton::clicked, this, [this] { emit AddCurrentTestRequested(); });
    connect(m_pSavePng, &QPushButton::clicked, this, [this] { OnSave(false); });
    connect(m_pSavePdf, &QPushButton::clicked, this, [this] { OnSave(true); });
    connect(m_pExclude, &QPushButton::clicked, this, [this] {
        // The row serves directly as an index into the notebook's tests. That holds while
        // FillTable writes them in order and the table is not sorted. With no current row it is -1
        // and nothing happens.
        const int row = m_pTable->currentRow();
        if (row < 0 || row >= static_cast<int>(m_notebook.tests.size())) return;
        // The flag is flipped in a copy, so a failed save leaves the shown notebook as it was.
        SMirrorNotebook changed = m_notebook;
        SMirrorTest& t = changed.tests[static_cast<size_t>(row)];
        SetMirrorTestExcluded(changed, t.nId, !t.bExcluded);
        std::string error;
        if (!Store(changed, &error)) m_host.MessageBox(error);
    });
    // activated fires only when the user picks an entry, so Refresh can clear and refill the lists
    // without redrawing the charts for each step.
    for (QComboBox* c : {m_pFrom, m_pTo, m_pHalvesOf})
        connect(c, &QComboBox::activated, this, [this] { UpdateCharts(); });
    // A new angle touches only the map's line and the profile chart; the other charts do not
    // depend on it.
    connect(m_pAngle, &QSpinBox::valueChanged, this, [this](int v) {
        m_pMap->SetProfileAngle(v);
        m_charts.UpdateProfile(m_analysis, v);
    });
    Refresh();
}

// Loads into a local notebook first: if that fails, the mirror already open stays open with its
// path.
bool CMirrorWindow::Open(const std::string& path, std::string* error) {
    SMirrorNotebook nb;
    if (!LoadMirrorFile(path, &nb, error)) return false;
    m_strPath = path;
    m_notebook = std::move(nb);
    Refresh();
    return true;
}

// The numbers are checked before the disk is touched, and the empty notebook is saved before it is
// adopted, so a mirror that is shown as open has been written once.
bool CMirrorWindow::Create(const std::string& path, const SMirrorInfo& mirror, std::string* error) {
    if (auto bad = CheckMirrorInfo(mirror)) {
        if (error) *error = "The mirror's numbers cannot be used: " + *bad + ".";
        return false;
    }
    std::vector<uint8_t> existing;
    std::string ignored;
    if (ReadRegularFile(path, 1, &existing, &ignored)) {
        if (error) *error = "'" + path + "' exists already: a new mirror needs a file of its own.";
        return false;
    }
    SMirrorNotebook nb;
    nb.mirror = mirror;
    if (!SaveMirrorFile(path, nb, error)) return false;
    m_strPath = path;
    m_notebook = std::move(nb);
    Refresh();
    return true;
}

// The way into the file for each change to an open mirror, used by AddTest and by the exclude
// button. The file is written first and the memory follows, so the two do not drift apart when
// saving fails. A mirror must be open, since the path comes from m_strPath.
bool CMirrorWindow::Store(const SMirrorNotebook& notebook, std::string* error) {
    if (!SaveMirrorFile(m_strPath, notebook, error)) return false;
    m_notebook = notebook;
    Refresh();
    return true;
}

bool CMirrorWindow::AddTest(const std::vector<uint8_t>& lum, double orientationDeg, const std::string& note,
                            std::string* error) {
    if (!IsOpen()) {
        if (error) *error = "No mirror is open.";
        return false;
    }
    // The test is checked against this mirror before anything is copied; the reason returned
    // becomes part of the message.
    if (auto bad = CheckTestOfMirror(m_notebook.mirror, lum)) {
        if (error) *error = "The test cannot be added to '" + m_notebook.mirror.strName + "': " + *bad + ".";
        return false;
    }
    SMirrorNotebook changed = m_notebook;
    SMirrorTest t = EmbeddedTest(lum);
    t.dOrientationDeg = orientationDeg;
    t.strNote = note;
    // This is the local time of adding, to the minute, not a time read from the test. FillTable
    // replaces the 'T' with a space for display.
    t.strDate = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm").toStdString();
    AddMirrorTest(changed, std::move(t));
    return Store(changed, error);
}

// The order matters: the analysis comes first because the table, the lists, the map and the charts
// all read it. The lists must be filled before UpdateCharts, which takes its test numbers from
// them.
void CMirrorWindow::Refresh() {
    // With no mirror open an empty analysis is used, so the steps below run unchanged and clear
    // the displays.
    m_analysis = IsOpen() ? AnalyseMirror(m_notebook, MirrorFileFolder(m_strPath), {}) : SMirrorAnalysis{};
    const SMirrorInfo& m = m_notebook.mirror;
    setWindowTitle(IsOpen() ? "Mirror: " + QString::fromStdString(m.strName.empty() ? m_strPath : m.strName)
                            : QString("Mirror"));
    m_pTitle->setText(IsOpen() ? QString("%1 \u2014 %2 mm, R %3 mm, target conic %4, %5 tests")
                                     .arg(QString::fromStdString(m.strName))
                                     .arg(ResultNumber(m.dDiameter, 1), ResultNumber(m.dRoc, 1),
                                          ResultNumber(m.dTargetConic, 3))
                                     .arg(m_notebook.tests.size())
                               : QString("No mirror open: File \u25b8 New Mirror or Open Mirror."));
    const SAstigmatismFit& f = m_analysis.astigmatism;
    QString astig;
    if (!IsOpen()) {
    } else if (!f.bOk) {
        astig = "Astigmatism: not known \u2014 " + QString::fromStdString(f.strError) + ".";
    } else if (f.bAxisDetermined) {
        // The six texts fill %1 to %6 in one call; the two counts then take the lowest places
        // left, %7 and %8. Text and arguments have to be changed together.
        astig = QString("Astigmatism %1 %2 \u03bb wavefront P-V (surface %3 %4 nm) at %5\u00b0 %6 from the mark, "
                        "from %7 tests at %8 orientations.")
                    .arg(ResultNumber(f.dWavefrontPvWaves, 3), ResultSigma(f.dWavefrontPvSigmaWaves, 3),
                         ResultNumber(f.dSurfacePvNm, 1), ResultSigma(f.dSurfacePvSigmaNm, 1),
                         ResultNumber(f.dAxisDeg, 1), ResultSigma(f.dAxisSigmaDeg, 1))
                    .arg(f.nTests)
                    .arg(f.nOrientations);
    } else {
        astig = QString("Astigmatism at least %1 %2 \u03bb wavefront P-V (surface %3 nm); its axis is not "
                        "determined with two orientations: turn the mirror to a third.")
                    .arg(ResultNumber(f.dWavefrontPvWaves, 3), ResultSigma(f.dWavefrontPvSigmaWaves, 3),
                         ResultNumber(f.dSurfacePvNm, 1));
    }
    // The verdict is labelled with the last used test, so a verdict that is not empty requires at
    // least one test in used.
    const std::string verdict = MirrorVerdict(m_analysis);
    if (!verdict.empty())
        astig += "\nTest " + QString::number(m_analysis.used.back()) + ": " + QString::fromStdString(verdict);
    m_pAstigmatism->setText(astig);
    FillTable();
    // The choices: the first and the last test for the difference, for the halves the test
    // whose halves differ most.
    int widest = 0;
    // Starting below zero lets a test whose halves agree exactly, at 0 nm, still be chosen. Sizes
    // are compared without sign and a tie keeps the earlier test: 12, -30 and 30 pick the second.
    double widestNm = -1;
    for (int id : m_analysis.used)
        if (const STestReduction* t = FindReduction(m_analysis, id); t->halves.bOk && std::abs(t->halves.dLargestNm) > widestNm) {
            widestNm = std::abs(t->halves.dLargestNm);
            widest = id;
        }
    for (QComboBox* c : {m_pFrom, m_pTo, m_pHalvesOf}) {
        // The choice is remembered by test number, not by position, so it survives when tests are
        // added or excluded. An empty list gives 0, the value that stands for no test.
        const int keep = c->currentData().toInt();
        c->clear();
        for (int id : m_analysis.used) c->addItem(QString::number(id), id);
        // A choice no longer in the list falls back to a default. With used tests 2, 4 and 7,
        // where 4 has the widest halves, the difference runs from 2 to 7 and the halves show 4.
        const int at = c->findData(keep);
        if (at >= 0) c->setCurrentIndex(at);
        else if (c == m_pFrom) c->setCurrentIndex(0);
        else if (c == m_pHalvesOf && widest > 0) c->setCurrentIndex(c->findData(widest));
        else c->setCurrentIndex(c->count() - 1);
    }
    m_pMap->SetSurface(m_analysis.surface);
    // Rounding can reach 180, which the spin box does not hold: an axis of 179.6 rounds to 180 and
    // becomes 0, where the box would otherwise stop at 179.
    if (f.bOk && f.bAxisDetermined) m_pAngle->setValue(static_cast<int>(std::lround(f.dAxisDeg)) % 180);
    // Called even though setValue may have redrawn the profile already: valueChanged stays silent
    // when the angle is the same, and the other charts need the new analysis anyway.
    UpdateCharts();
    m_pSavePng->setEnabled(IsOpen());
    m_pSavePdf->setEnabled(IsOpen());
    m_pExclude->setEnabled(IsOpen() && !m_notebook.tests.empty());
    m_pAdd->setEnabled(IsOpen());
}

// m_analysis.tests must hold one entry for each test of the notebook, in the same order, so this
// runs only after the analysis of that same notebook.
void CMirrorWindow::FillTable() {
    m_pTable->setRowCount(static_cast<int>(m_notebook.tests.size()));
    for (size_t i = 0; i < m_notebook.tests.size(); ++i) {
        const SMirrorTest& t = m_notebook.tests[i];
        const STestReduction& r = m_analysis.tests[i];
        auto set = [&](int col, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            if (t.bExcluded) item->setForeground(QColor(140, 140, 140));
            if (!r.bOk) item->setToolTip(QString::fromStdString(r.strError));
            // The table takes ownership of the item and deletes the one it replaces.
            m_pTable->setItem(static_cast<int>(i), col, item);
        };
        // These figures are shown only for a test that was reduced. Otherwise the P-V column tells
        // more than a dash where it can: "missing" or "changed" when the content is not as
        // recorded.
        const SReductionSummary& s = r.result.summary;
        set(kId, QString::number(t.nId) + (t.bExcluded ? " (excluded)" : ""));
        set(kDate, QString::fromStdString(t.strDate).replace('T', ' '));
        set(kOrientation, ResultNumber(t.dOrientationDeg, 0) + "\u00b0");
        set(kPv, r.bOk ? ResultNumber(s.dPvWaves, 3) : QString(r.eContent == EContentState::kOk ? "\u2014"
                                                              : r.eContent == EContentState::kMissing ? "missing"
                                                                                                     : "changed"));
        set(kRms, r.bOk ? ResultNumber(s.dRmsWaves, 3) : QString("\u2014"));
        set(kStrehl, r.bOk ? ResultNumber(s.dStrehl, 3) : QString("\u2014"));
        set(kConic, r.bOk ? ResultNumber(s.dConic, 3) : QString("\u2014"));
        set(kNote, QString::fromStdString(t.strNote));
    }
    m_pTable->resizeColumnsToContents();
}

// An empty list has no current data, which reads as 0, so the charts show their hints in place of
// curves.
void CMirrorWindow::UpdateCharts() {
    m_charts.Update(m_notebook, m_analysis, m_pFrom->currentData().toInt(), m_pTo->currentData().toInt(),
                    m_pHalvesOf->currentData().toInt());
    m_charts.UpdateProfile(m_analysis, m_pAngle->value());
    m_pMap->SetProfileAngle(m_pAngle->value());
}

bool CMirrorWindow::SavePng(const std::string& path, std::string* error) { return WriteWidgetPng(*this, path, error); }

// The PDF is built in memory and written in one step at the end, so a failure while drawing leaves
// a file already at that path untouched.
bool CMirrorWindow::SavePdf(const std::string& path, std::string* error) {
    // The window as it stands, on an A4 page in landscape under the mirror's name.
    const QImage image = grab().toImage();
    QByteArray bytes;
    {
        // The block makes the writer and the buffer go away before the bytes are read; they are
        // destroyed in reverse order, so the painter and the writer never outlive what they write
        // to.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // At 72 dots an inch one painter unit is one point, which lets the paint rectangle below
        // be taken in points.
        pdf.setResolution(72);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
        pdf.setTitle("Mirror: " + QString::fromStdString(m_notebook.mirror.strName));
        pdf.setCreator("Zonalyze");
        QPainter p;
        if (image.isNull() || !p.begin(&pdf)) {
            if (error) *error = "Failed to write '" + path + "': the PDF could not be made.";
            return false;
        }
        // Only the size is used, because the painter's origin already lies at the corner inside
        // the margins. A4 in landscape less 12 mm a side leaves about 774 by 527 points, so a
        // window of 1200 by 900 pixels is drawn at about 703 by 527.
        const QRectF page(QPointF(0, 0), pdf.pageLayout().paintRect(QPageLayout::Point).size());
        const QSizeF fitted = QSizeF(image.size()).scaled(page.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(page.topLeft(), fitted), image);
        p.end();
    }
    return WriteFileAtomically(path, bytes.constData(), static_cast<size_t>(bytes.size()), error);
}

void CMirrorWindow::OnSave(bool pdf) {
    SaveFileRequest request;
    request.defaultExt = pdf ? "pdf" : "png";
    request.filter = pdf ? "PDF Documents (*.pdf)|*.pdf|All Files (*.*)|*.*||"
                         : "PNG Pictures (*.png)|*.png|All Files (*.*)|*.*||";
    request.initialName = (m_notebook.mirror.strName.empty() ? std::string("mirror") : m_notebook.mirror.strName) +
                          (pdf ? ".pdf" : ".png");
    const auto name = m_host.AskSaveFileName(request);
    // A cancelled dialog and an empty name both end here without a message.
    if (!name || name->empty()) return;
    // Checked before anything is written, since saving replaces the file at that path: the name
    // must not clash with the notebook or its inputs. The owner's own check, if one is set, runs
    // only when this finds nothing.
    auto clash = MirrorInputClash(*name, m_strPath, m_notebook);
    if (!clash && m_outputCheck) clash = m_outputCheck(*name);
    if (clash) {
        m_host.MessageBox(*clash);
        return;
    }
    std::string error;
    if (!(pdf ? SavePdf(*name, &error) : SavePng(*name, &error))) m_host.MessageBox(error);
}
