// The document's command handlers that change its parameters, tell it where the ROC axis
// stands, move an axis by hand, and hand the picture to the clipboard or a file.
#include <cmath>
#include <ctime>
#include <string>

#include "LumetryDoc.h"
#include "ParametersForm.h"

void CLumetryDoc::OnChangeParameters() {
    // New counts replace the arrays the sequence records into.
    if (m_bTestRunning) return;
    CParametersForm form;
    form.Load(*this);
    if (m_bResults && !Host().AskYesNo("Discard last Test Results ?")) {
        // The results stay, and so do the parameters they were taken with: shown, not edited.
        Host().ShowParameters(form);
        return;
    }
    if (!Host().EditParameters(form)) return;
    // The dialog validated already; a form it let through that still fails changes nothing.
    if (!form.Apply(*this)) return;
    AllocateZoneArrays(false);
    DiscardResults();
}

void CLumetryDoc::DiscardResults() {
    m_bResults = false;
    m_precise.bResults = false;
    m_test.bResultsUnsaved = false;
    m_test.bRowsUnsaved = false;
}

bool CLumetryDoc::HasUnsavedTest() const {
    if (m_bTestRunning) return false;
    if (m_bResults) return m_test.bResultsUnsaved;
    return m_test.bRowsUnsaved && m_test.nRecordedSteps > 0;
}

void CLumetryDoc::OnRocAdjust() {
    // The input moves nothing: it says where the ROC axis stands, and later moves count from it.
    double roc = m_pStage->m_dRocPos;
    m_dRocReference = roc;
    if (!Host().EditRoc(&roc) || !std::isfinite(roc)) return;
    m_pStage->m_dRocPos = roc;
    m_dRocReference = roc;
}

void CLumetryDoc::OnEditCopy() {
    if (!m_image.HasBitmap()) return;
    std::vector<uint8_t> dib = m_image.GetDib();
    if (dib.empty()) return;
    Host().SetClipboardDib(dib);
}

void CLumetryDoc::OnSaveCurrentBitmap() {
    if (!m_image.HasBitmap()) return;
    // The stamp stays in the picture until the next frame replaces it, saved or not.
    const CSize size = m_image.GetSize();
    Host().DrawPictureText(m_image, 16, size.cy - 16, TimeStampText(std::time(nullptr)), 0xC40000);
    SaveFileRequest request;
    request.defaultExt = "BMP";
    request.filter = "Image files (*.BMP)|*.BMP||";
    const auto path = Host().AskSaveFileName(request);
    if (!path) return;
    // A picture saved over the test data file or the report would replace them.
    if (auto clash = ExportClash(*path)) return Host().MessageBox(*clash);
    std::string error;
    if (!m_image.SaveBmp(*path, &error)) {
        Host().MessageBox("Failed to write '" + *path + "'" + (error.empty() ? "." : ": " + error));
    }
}

namespace {

// "'/dev/ttyUSB0' could not be opened: ..." as a sentence of its own.
std::string Sentence(std::string text) {
    if (text.empty()) return text;
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (text.back() != '.') text += '.';
    return text;
}

}  // namespace

void CLumetryDoc::OnRocAutomatic() { MakeAxisAutomatic(true); }

void CLumetryDoc::OnKnifeAutomatic() { MakeAxisAutomatic(false); }

void CLumetryDoc::MakeAxisAutomatic(bool roc) {
    CStageController& stage = *m_pStage;
    auto set = [&](bool automatic) {
        return roc ? stage.SetRocAutomatic(automatic) : stage.SetKnifeAutomatic(automatic);
    };
    if (set(true)) return;
    // The system's reason first: going back to manual closes the line and clears it.
    const std::string why =
        Sentence(stage.LineError().empty() ? "no serial port is chosen" : stage.LineError());
    set(false);
    Host().OnStandFailed(AdviseOnStand(std::string("The ") + (roc ? "ROC" : "knife") +
                                           " axis could not be made automatic; it stays manual, "
                                           "moved by hand as the program asks.",
                                       stage.m_strPort, why));
}

void CLumetryDoc::OnRocMove(double mm) {
    // The averaged image no longer shows the stand as it will be.
    GoOnline();
    m_pStage->MoveRoc(mm);
}

void CLumetryDoc::OnKnifeMove(double mm) {
    GoOnline();
    m_pStage->MoveKnife(mm);
}
