// The main window's part in the mirror's notebook: File > New Mirror, Open Mirror and Add
// Test to Mirror, and the mirror window they open.
#include <QFileDialog>

#include "MainFrame.h"
#include "MirrorDialogs.h"
#include "doc/LumetryDoc.h"
#include "mirror/TestContent.h"
#include "view/MirrorWindow.h"
#include "view/ResultsWindow.h"

namespace {
// Qt's own filter syntax, with ";;" between entries, because these dialogs are called directly and
// not through the document host, whose filters use "|".
constexpr const char* kMirrorFilter = "Mirror Files (*.mirror);;All Files (*)";
}

std::optional<QString> CMainFrame::AskMirrorFileName(bool create) {
    const QString name = create ? QFileDialog::getSaveFileName(this, "New Mirror", "mirror.mirror", kMirrorFilter)
                                : QFileDialog::getOpenFileName(this, "Open Mirror", QString(), kMirrorFilter);
    // Qt's file dialogs return an empty name when cancelled; callers see that as nullopt.
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<SMirrorInfo> CMainFrame::AskNewMirror(const SMirrorInfo& proposal) {
    return RunNewMirrorDialog(this, proposal);
}

std::optional<std::pair<double, std::string>> CMainFrame::AskTestOrientation(double last) {
    return RunTestOrientationDialog(this, last);
}

bool CMainFrame::OpenMirrorFile(const QString& path) {
    std::string error;
    // The window is shown only after a successful open; a failure is reported here, so callers
    // need not show it again.
    if (!m_pMirror->Open(path.toStdString(), &error)) {
        m_host.MessageBox(error);
        return false;
    }
    m_pMirror->show();
    m_pMirror->raise();
    return true;
}

std::optional<std::string> CMainFrame::InputClash(const std::string& path) const {
    // The document's own inputs, and the report every completed test rewrites.
    if (auto clash = m_doc.OutputClash(path, false)) return clash;
    // With no notebook open there is no mirror file or listed test to compare with, and the
    // document's check above was the whole answer.
    if (!m_pMirror || !m_pMirror->IsOpen()) return std::nullopt;
    return MirrorInputClash(path, m_pMirror->Path(), m_pMirror->Notebook());
}

void CMainFrame::OnOpenMirror() {
    // The result can be dropped because OpenMirrorFile has already shown any error.
    if (const auto path = AskMirrorFileName(false)) OpenMirrorFile(*path);
}

void CMainFrame::OnNewMirror() {
    // The document's mirror is the likely one.
    SMirrorInfo proposal;
    // Diameters again, from the document's radii: 100 becomes 200. These are only proposals; what
    // the dialog returns is what gets created.
    proposal.dDiameter = 2 * m_doc.m_dMirrorRadius;
    proposal.dObstruction = 2 * m_doc.m_dObstructionRadius;
    proposal.bMovingSource = m_doc.m_bMovingSource;
    const auto info = AskNewMirror(proposal);
    if (!info) return;
    // Asked after the mirror's data, and nothing is created until both dialogs are accepted, so
    // cancelling either leaves the notebook as it was.
    auto path = AskMirrorFileName(true);
    if (!path) return;
    // A name typed as "parabola" becomes "parabola.mirror".
    if (!path->endsWith(".mirror")) *path += ".mirror";
    std::string error;
    if (!m_pMirror->Create(path->toStdString(), *info, &error)) {
        m_host.MessageBox(error);
        return;
    }
    m_pMirror->show();
    m_pMirror->raise();
}

void CMainFrame::OnAddTestToMirror() {
    // Needs both an open notebook and a document with results; otherwise it returns without a
    // message.
    if (!m_pMirror->IsOpen() || !m_doc.m_bResults) return;
    const auto& tests = m_pMirror->Notebook().tests;
    // Proposes the orientation of the last test in the list, or 0 degrees for the first one. The
    // list is read before AddTest, which may change it.
    const auto answer = AskTestOrientation(tests.empty() ? 0.0 : tests.back().dOrientationDeg);
    if (!answer) return;
    std::string error;
    // The test is handed over as bytes made from the document in memory, together with the
    // orientation and note from the dialog.
    if (!m_pMirror->AddTest(m_doc.SerializeToBytes(), answer->first, answer->second, &error)) {
        m_host.MessageBox(error);
        return;
    }
    // The test's report now names its mirror and its note.
    m_pResults->SetMirrorContext(m_doc, m_pMirror->Notebook().mirror.strName, answer->second);
    m_pMirror->show();
    m_pMirror->raise();
}
