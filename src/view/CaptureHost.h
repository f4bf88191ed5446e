// What the view asks of the program about its frame source: the Format and Source dialogs, and
// what to tell the user while the source is not ready. The program implements it; the view
// itself knows no dialog and no kind of source.
#pragma once

#include <string>

class CFrameSource;
class QWidget;

class CCaptureHost {
public:
    virtual ~CCaptureHost() = default;

    // "Format..." and "Source..." for the source; true when something changed.
    virtual bool ShowFormatDialog(CFrameSource& source, QWidget* parent) = 0;
    virtual bool ShowSourceDialog(CFrameSource& source, QWidget* parent) = 0;
    // The Source dialog can set up this source although it is not ready (another camera).
    virtual bool CanChooseSource(const CFrameSource& source) const = 0;
    // Lines shown under the not-ready text: what was tried, why it failed, what to do about
    // it. Empty when there is nothing to add.
    virtual std::string NotReadyDetail(const CFrameSource* source) const = 0;
};
