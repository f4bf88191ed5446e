// The main window's commands for other programs' files and hand readings: the readings editor,
// the Couder mask, an interferometer's wavefront, and the further exports of a test.
#include <algorithm>
#include <ctime>

#include <QFileInfo>
#include <QInputDialog>
#include <QSettings>

#include "app/CouderMaskDlg.h"
#include "app/MainFrame.h"
#include "app/ReadingsEditor.h"
#include "doc/CommandTable.h"
#include "doc/DocHost.h"
#include "doc/LumetryDoc.h"
#include "formats/CompleteCsv.h"
#include "formats/Foucault2File.h"
#include "formats/FringeZernike.h"
#include "formats/WavefrontMap.h"
#include "formats/WftFile.h"
#include "formats/ZernikeCsv.h"
#include "reduce/DocReadings.h"
#include "reduce/ZonalReduction.h"
#include "view/ResultsWindow.h"

namespace {

// The lengths' unit of the settings.
ELengthUnit SettingsUnit(QSettings* settings) {
    // Without settings the && stops early and the answer is millimetres; so does any stored text
    // other than exactly "in". It is the same key the results window's unit choice is written to.
    return settings && settings->value("units/length", "mm").toString() == "in" ? ELengthUnit::kInch
                                                                               : ELengthUnit::kMillimetre;
}

std::string BaseName(const std::string& title) {
    // Only the last suffix is cut: a title "disc.v2.dat" gives "disc.v2". A title that leaves
    // nothing before its last dot falls back to the fixed name, so a save dialog is never offered
    // a blank one.
    const QFileInfo info(QString::fromStdString(title));
    return (info.completeBaseName().isEmpty() ? QString("Zonalyze") : info.completeBaseName()).toStdString();
}

}  // namespace

void CMainFrame::OnNewFromReadings() {
    // Built on first use and then kept, so later calls bring back the same window, at the size the
    // user gave it.
    if (!m_pReadings) {
        m_pReadings = new CReadingsEditor(m_host, m_pSettings, this);
        // The check calls InputClash at the moment it is asked, so it compares with the files open
        // then, not with those open when the editor was built.
        m_pReadings->SetOutputCheck([this](const std::string& path) { return InputClash(path); });
        m_pReadings->resize(m_pReadings->sizeHint());
    }
    m_pReadings->show();
    m_pReadings->raise();
    m_pReadings->activateWindow();
}

void CMainFrame::OnCouderMask() {
    // The document holds radii and the dialog is given diameters: a mirror radius of 75 mm goes in
    // as 150.
    CCouderMaskDlg dialog(2 * m_doc.m_dMirrorRadius, 2 * m_doc.m_dObstructionRadius, SettingsUnit(m_pSettings), this);
    dialog.SetOutputCheck([this](const std::string& path) { return InputClash(path); });
    dialog.exec();
}

void CMainFrame::OnImportWavefront() {
    // The comparison lives in the results window, over the test it shows.
    if (m_doc.m_bResults) ShowResults();
    else m_pResults->show();
    // Needed for the branch that only shows the window: if it was already open behind others,
    // show() alone would not bring it forward.
    m_pResults->raise();
    m_pResults->OnImportWavefront();
}

void CMainFrame::OnFormatExport(int id) {
    // The readings as the results window reduces them, with its settings.
    SReductionInput input;
    // Shared by every step below; whichever fails first leaves its text here. ReadingsFromDocument
    // supplies only the end of a sentence, which is completed in the message.
    std::string error;
    if (!ReadingsFromDocument(m_doc, &input, &error)) {
        m_host.MessageBox("Nothing to export: the test " + error + ".");
        return;
    }
    // Taken from the results window's model even if that window is hidden. They must be in the
    // input before ReduceZones runs, since the wavefront and Foucault2 branches use both the input
    // and the result.
    const SResultsSettings& settings = m_pResults->Model().Settings();
    input.dWavelengthNm = settings.dWavelengthNm;
    input.dTargetConic = settings.dTargetConic;
    // A radius of curvature of zero or less means none was set there, and the value
    // ReadingsFromDocument supplied stays.
    if (settings.dRoc > 0) input.roc = settings.dRoc;
    const SReductionResult result = ReduceZones(input);
    const std::string base = BaseName(m_doc.GetTitle());
    // A name the user chose, unless it is one of the program's open inputs (told, and nothing).
    auto AskOutput = [this](const SaveFileRequest& request) -> std::optional<std::string> {
        // Both a cancelled dialog and a clash come back as nullopt. The clash has already been
        // shown by then, so the cases below just return without a second message.
        auto path = m_host.AskSaveFileName(request);
        if (!path) return std::nullopt;
        if (auto clash = InputClash(*path)) {
            m_host.MessageBox(*clash);
            return std::nullopt;
        }
        return path;
    };
    SaveFileRequest request;
    int chosen = 0;
    // The dialog reports the picked filter through this pointer, counted from 0. Only the CSV case
    // reads it, where 1 is the second entry, the classic format.
    request.chosenFilter = &chosen;
    bool ok = true;
    switch (id) {
    case kCmdExportCompleteCsv: {
        request.defaultExt = "csv";
        request.initialName = base + "-complete";
        request.filter = "Complete CSV, every column (*.csv)|*.csv|Classic CSV, radius and ROC (*.csv)|*.csv||";
        const auto path = AskOutput(request);
        if (!path) return;
        const bool comma = m_host.AskYesNo("Decimal Comma instead of Points ?");
        // The classic file is written by the document itself and takes nothing from the reduction;
        // the complete one joins the document's rows with the reduced result.
        ok = chosen == 1 ? m_doc.WriteCsv(*path, comma, &error)
                         : WriteCompleteCsv(*path, CompleteRowsFromDocument(m_doc, result), comma, &error);
        break;
    }
    case kCmdExportWavefront:
    case kCmdExportZernikes: {
        // Both formats start from the same wavefront map and differ only in the file name offered
        // and the writer at the end.
        const bool wft = id == kCmdExportWavefront;
        request.defaultExt = wft ? "wft" : "csv";
        request.initialName = wft ? base : "Zerns";
        request.filter = wft ? "Wavefront (*.wft)|*.wft||" : "Zernike table (*.csv)|*.csv||";
        const auto path = AskOutput(request);
        if (!path) return;
        // The grid's size is the user's choice, kept for the next export.
        SWavefrontSettings grid;
        if (m_pSettings) grid.nGridSize = m_pSettings->value("export/wavefrontGrid", 256).toInt();
        // A stored size outside the limits is pulled to the nearest one before it is offered as
        // the starting value.
        grid.nGridSize = std::clamp(grid.nGridSize, kMinWavefrontGrid, kMaxWavefrontGrid);
        bool asked = false;
        const int size = QInputDialog::getInt(this, "Wavefront Grid", "Columns and rows of the wavefront:",
                                              grid.nGridSize, kMinWavefrontGrid, kMaxWavefrontGrid, 32, &asked);
        // On cancel getInt returns the starting value, so only this flag tells a cancel from an
        // accepted, unchanged size.
        if (!asked) return;
        grid.nGridSize = size;
        // Stored before the export is tried, so the choice is kept even if writing fails.
        if (m_pSettings) m_pSettings->setValue("export/wavefrontGrid", size);
        SWavefrontMap map;
        // The && keeps the writer from running on a map that could not be built, and leaves the
        // first failure's text in error.
        ok = WavefrontFromReduction(input, result, grid, &map, &error) &&
             (wft ? WriteWftFile(*path, map, &error)
                  : WriteZernikeCsvFile(*path, {{m_doc.GetTitle(), FitFringeZernikes(map)}}, &error));
        break;
    }
    case kCmdExportFoucault2: {
        request.defaultExt = "foucault2";
        request.initialName = base;
        request.filter = "Foucault2 mirror file (*.foucault2)|*.foucault2||";
        const auto path = AskOutput(request);
        if (!path) return;
        SFoucault2File file;
        // One test, so both lists have a single entry, the result matching the input at the same
        // place. The time passed is that of the export, not of the test.
        ok = Foucault2FromTests({input}, {&result}, m_doc.GetTitle(), static_cast<int64_t>(std::time(nullptr)),
                                &file, &error) &&
             WriteFoucault2File(*path, file, &error);
        break;
    }
    default: return;
    }
    // Cancelled exports have returned before this point, so false here means a step failed.
    // Success is silent.
    if (!ok) m_host.MessageBox(error);
}
