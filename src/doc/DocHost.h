// What the document needs of its surroundings: the desktop program implements it with message
// boxes and dialogs, the command-line runner and the tests with scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stage/StageController.h"
#include "stage/StandAdvice.h"

class CParametersForm;
class CIntensityBitmap;

// The knife set by hand at one ROC position of a running test whose knife axis is manual: one
// request a position, in place of a prompt for every knife step.
struct SKnifeByHand {
    int nStep = 0;         // the ROC step, from 1
    int nSteps = 0;        // ROC steps of the test
    int nBrightness = 0;   // the averaged brightness that is off the band, grey levels
    int nLow = 0;          // the band, grey levels, both ends included
    int nHigh = 0;
};

// What the user did with a request to move by hand.
enum class EHandAnswer {
    NotOffered,  // the host cannot ask for it this way: the knife is prompted step by step
    Done,        // done; the test goes on
    Refused,     // not done (the test was aborted from the prompt)
};

struct SaveFileRequest {
    std::string defaultExt;   // appended to a name typed without one ("csv", "BMP"; empty: none)
    std::string initialName;  // offered file name ("Zonalyze"; empty: none)
    std::string filter;       // "Image files (*.BMP)|*.BMP||" style; empty: no filter list
    int* chosenFilter = nullptr;  // when given: set to the index of the filter the user chose
};

class CDocHost {
public:
    virtual ~CDocHost() = default;

    // The serial port chosen at start-up (a device path), or empty for none.
    virtual std::string ComPort() const { return {}; }
    // Message box with an OK button; returns when the user closed it.
    virtual void MessageBox(const std::string& text) { (void)text; }
    // A running test had to stop (the stand failed, the knife found no brightness in the band):
    // reason says what happened. The recorded rows are kept (m_test.nRecordedSteps of them).
    virtual void OnTestStopped(const std::string& reason) { MessageBox(reason); }
    // A test has run to its end and its report was written: reportName is the file as the
    // sequence named it (relative to the working directory), message the completion message
    // that names it. The host may say more about the report; by default the message is shown.
    virtual void OnTestCompleted(const std::string& reportName, const std::string& message) {
        (void)reportName;
        MessageBox(message);
    }
    // An axis could not be made automatic: what failed, why and what to try, in English,
    // beside the line's own status texts. By default a message box.
    virtual void OnStandFailed(const SStandAdvice& advice) { MessageBox(advice.Text()); }
    // A manual axis is to be moved by hand: true once the user has made the move, false when
    // refused (the move is then not booked). By default the classic prompt, OK only.
    virtual bool OnManualMove(const SManualMove& move) {
        MessageBox(move.strPrompt);
        return true;
    }
    // The knife of a running test is to be set by hand until the brightness lies in the band.
    // By default not offered: the sequence then prompts knife step by knife step.
    virtual EHandAnswer SetKnifeByHand(const SKnifeByHand& request) {
        (void)request;
        return EHandAnswer::NotOffered;
    }
    // Message box with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) { (void)text; return false; }
    // Save-as file dialog; nothing when cancelled.
    virtual std::optional<std::string> AskSaveFileName(const SaveFileRequest& request) {
        (void)request;
        return std::nullopt;
    }
    // Why the program refuses `path` for an output beyond what the document knows of: a file
    // it has open elsewhere (the desktop's mirror file). Nothing by default.
    virtual std::optional<std::string> RefusedOutput(const std::string& path) {
        (void)path;
        return std::nullopt;
    }
    // The parameter dialog over the form: true when the user left it with OK and every field
    // passed the form's validation (the dialog shows the form's messages itself).
    virtual bool EditParameters(CParametersForm& form) { (void)form; return false; }
    // The parameters of the test, to look at only: the user kept the test's results rather
    // than change them.
    virtual void ShowParameters(const CParametersForm& form) { (void)form; }
    // The ROC input dialog, opened with *roc; true with the entered value on OK.
    virtual bool EditRoc(double* roc) { (void)roc; return false; }
    // Redraw every view of the document.
    virtual void UpdateAllViews() {}
    // Draws text into the picture (the bitmap's memory DC): colour 0x00RRGGBB, top-left at x, y.
    virtual void DrawPictureText(CIntensityBitmap& image, int x, int y, const std::string& text,
                                 unsigned rgb) {
        (void)image; (void)x; (void)y; (void)text; (void)rgb;
    }
    // Puts a packed DIB on the clipboard.
    virtual void SetClipboardDib(const std::vector<uint8_t>& dib) { (void)dib; }
};
