// The document's host in the desktop program: message boxes, file dialogs, the two parameter
// dialogs, the view and the clipboard.
#pragma once

#include <functional>
#include <string>

#include <QImage>
#include <QPointer>
#include <QString>

#include "doc/DocHost.h"
#include "imaging/DibTypes.h"

class CLumetryDoc;
class CLumetryView;
class CMainFrame;
class CManualPromptDlg;
class CStandHand;
class QWidget;

// Caption of every message box: the application title.
inline constexpr const char* kAppTitle = "Automatic Lumetry Test";

// A filter in the resource form "Name (*.ext)|*.ext|Other (*.*)|*.*||" as a Qt filter list
// ("Name (*.ext);;Other (*.*)"). A description without its pattern in brackets gets it added.
QString QtFilterFromResource(const std::string& filter);
// The name with ".ext" appended when its file name has no extension of its own; unchanged
// when ext is empty.
QString WithDefaultExtension(const QString& path, const std::string& ext);
// A packed DIB (40-byte header, colour table, pixel rows bottom-up or top-down) of 24 or 32 bits
// as an image; a null image for anything shorter than its header says or of another kind.
QImage ImageFromPackedDib(const std::vector<uint8_t>& dib);
// Where a report named as the sequence names it lies: its full path, from the working
// directory for a name without a folder.
QString ReportPath(const std::string& reportName);

class CQtDocHost : public CDocHost {
public:
    explicit CQtDocHost(std::string port = {});

    // The window that owns the dialogs and message boxes (the main frame once it exists).
    void SetParentWidget(QWidget* parent) { m_pParent = parent; }
    void SetView(CLumetryView* view);
    // The document whose test the prompts belong to (Abort, the live meter); not owned.
    void SetDocument(CLumetryDoc* doc) { m_pDoc = doc; }
    // A stand that carries out the moves the user confirms (the virtual stand); not owned.
    void SetStandHand(CStandHand* hand) { m_pHand = hand; }
    // Called with every manual prompt once it is on screen (the unattended picture of a test
    // by hand takes it then); the prompt is answered as the user would.
    std::function<void(CManualPromptDlg&)> m_onPromptShown;

    std::string ComPort() const override { return m_strPort; }
    void MessageBox(const std::string& text) override;
    // The completion message, with the report's full path beneath it.
    void OnTestCompleted(const std::string& reportName, const std::string& message) override;
    // To the main window when there is one, else a message box.
    void OnTestStopped(const std::string& reason) override;
    // To the main window when there is one (the log notes it), else a message box.
    void OnStandFailed(const SStandAdvice& advice) override;
    // Unattended (the --screenshot-results run): messages go to standard error and every
    // question takes the answer that changes nothing (the ROC input keeps the stand's
    // position, Yes/No is No, file dialogs are cancelled). Nothing waits for a user.
    void SetUnattended(bool unattended) { m_bUnattended = unattended; }
    bool Unattended() const { return m_bUnattended; }
    // The main window: told of a stopped test, and brought up to date before a message box
    // (the completion message, a manual prompt) holds the program.
    void SetFrame(CMainFrame* frame);
    bool AskYesNo(const std::string& text) override;
    std::optional<std::string> AskSaveFileName(const SaveFileRequest& request) override;
    // The files the window has open besides the document's (the mirror file and its tests).
    std::optional<std::string> RefusedOutput(const std::string& path) override;
    bool EditParameters(CParametersForm& form) override;
    void ShowParameters(const CParametersForm& form) override;
    bool EditRoc(double* roc) override;
    void UpdateAllViews() override;
    void DrawPictureText(CIntensityBitmap& image, int x, int y, const std::string& text,
                         unsigned rgb) override;
    void SetClipboardDib(const std::vector<uint8_t>& dib) override;
    // A manual axis's move in a prompt that says it in mm, which way and where it ends; Pause
    // and Abort during a test. The virtual stand carries it out once it is confirmed.
    bool OnManualMove(const SManualMove& move) override;
    // The knife set by hand once a ROC position, against a live brightness meter.
    EHandAnswer SetKnifeByHand(const SKnifeByHand& request) override;

private:
    std::string m_strPort;
    QPointer<QWidget> m_pParent;
    QPointer<QWidget> m_pViewWidget;  // the view; QPointer so a closed window is noticed
    CLumetryView* m_pView = nullptr;
    QPointer<CMainFrame> m_pFrame;
    bool m_bUnattended = false;
    CLumetryDoc* m_pDoc = nullptr;
    CStandHand* m_pHand = nullptr;

    // Runs a prompt of the running test (or of a move outside one) and books the user's time.
    int RunPrompt(CManualPromptDlg& dialog, bool inTest);
    // The frame the camera shows now, put in the picture; null without one.
    const BITMAPINFOHEADER* LiveFrame();

    // An information box with the text and, when given, more beneath it.
    void ShowMessage(const std::string& text, const QString& informative);
};
