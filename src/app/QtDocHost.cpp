/*
 * Carries the document's requests for messages, questions, dialogs, drawing and hand moves out to
 * Qt widgets. Most entry points first look at m_bUnattended: when it is set, text goes to standard
 * error and questions get a fixed answer, so nothing blocks. Otherwise a modal box or dialog opens
 * over m_pParent, in several cases after the main frame's panes are refreshed. Moves made by hand
 * pass through RunPrompt, which ties the prompt to the running test's clock, pause and abort. When
 * a stand hand is set, it performs the confirmed move. The free functions at the top convert
 * filters, file names and packed DIBs for these methods.
 */
#include "QtDocHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QStringList>
#include <QTimer>

#include "MainFrame.h"
#include "ManualPromptDlg.h"
#include "ParametersDlg.h"
#include "StandHand.h"
#include "StatusPanel.h"
#include "capture/FrameSource.h"
#include "doc/DocProgress.h"
#include "doc/LumetryDoc.h"
#include "RocInputDlg.h"
#include "doc/ParametersForm.h"
#include "imaging/DibTypes.h"
#include "imaging/IntensityBitmap.h"
#include "view/LumetryView.h"

// Splits at '|' and takes the parts in pairs, name then pattern. The closing "||" yields one pair
// of empty strings, which is skipped: "Text|*.txt;*.log||" gives parts "Text", "*.txt;*.log", "",
// "" and returns "Text (*.txt *.log)". Qt separates patterns by spaces, hence the replaced
// semicolons. A name that already has a bracket is passed on as it stands.
QString QtFilterFromResource(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        const QString patterns = QString(parts[i + 1]).replace(';', ' ').trimmed();
        if (name.isEmpty() && patterns.isEmpty()) continue;
        if (name.contains('(')) out << name;
        else out << (name + " (" + patterns + ")");
    }
    return out.join(";;");
}

// Looks at the file name alone, so a dot in a folder does not count: "run.1/scan" with "bmp"
// becomes "run.1/scan.bmp", while "scan.txt" stays as it is.
QString WithDefaultExtension(const QString& path, const std::string& ext) {
    if (ext.empty() || path.isEmpty()) return path;
    const QString name = QFileInfo(path).fileName();
    // A name's only dot at its start (".profile") is not an extension.
    if (name.lastIndexOf('.') > 0) return path;
    return path + "." + QString::fromStdString(ext);
}

QImage ImageFromPackedDib(const std::vector<uint8_t>& dib) {
    if (dib.size() < kInfoHeaderSize) return {};
    const BITMAPINFOHEADER h = ReadInfoHeader(dib.data());
    // The header's own size is where the colour table starts, so a longer header is accepted as
    // long as it fits in the data.
    if (h.biSize < kInfoHeaderSize || h.biSize > dib.size()) return {};
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32)) return {};
    // These limits keep the arithmetic below in range; the lower bound on the height also means
    // that negating it cannot overflow.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 || h.biHeight > 65535 ||
        h.biHeight < -65535)
        return {};
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool bottomUp = h.biHeight > 0;
    const size_t table = static_cast<size_t>(h.biClrUsed) * 4;
    // DIB rows are padded to a multiple of four bytes: five 24-bit pixels take 15 bytes and a
    // stride of 16.
    const size_t stride = static_cast<size_t>(DibStride(width, h.biBitCount));
    const size_t offset = h.biSize + table;
    // The offset is checked before it is subtracted, since the sizes are unsigned and would wrap.
    // Dividing the remaining bytes by the stride counts the whole rows present without multiplying
    // height by stride.
    if (table > dib.size() || offset > dib.size() ||
        (dib.size() - offset) / stride < static_cast<size_t>(height))
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    const int bytes = h.biBitCount / 8;
    // For a bottom-up picture of height 3, output row 0 reads stored row 2 and output row 2 reads
    // stored row 0.
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom row first unless the height is negative.
        const uint8_t* row = dib.data() + offset + stride * (bottomUp ? height - 1 - y : y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * bytes;  // blue, green, red
            out[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}

// A relative name is resolved against the working directory at the time of the call, so the text
// is right only while that directory is still the one the report was written from.
QString ReportPath(const std::string& reportName) {
    return QDir::toNativeSeparators(QFileInfo(QString::fromStdString(reportName)).absoluteFilePath());
}

CQtDocHost::CQtDocHost(std::string port) : m_strPort(std::move(port)) {}

void CQtDocHost::SetFrame(CMainFrame* frame) { m_pFrame = frame; }

void CQtDocHost::MessageBox(const std::string& text) { ShowMessage(text, QString()); }

void CQtDocHost::OnTestCompleted(const std::string& reportName, const std::string& message) {
    // The message names the report as the sequence wrote it; where that is, is said here.
    ShowMessage(message, reportName.empty() ? QString() : "The report is " + ReportPath(reportName) + ".");
}

void CQtDocHost::ShowMessage(const std::string& text, const QString& informative) {
    // The status bar and the panes show where things stand while the box holds the program.
    if (m_pFrame) m_pFrame->RefreshPanes();
    if (m_bUnattended) {
        std::fprintf(stderr, "zonalyze: %s\n", text.c_str());
        if (!informative.isEmpty()) std::fprintf(stderr, "zonalyze: %s\n", informative.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Information, kAppTitle, QString::fromStdString(text),
                    QMessageBox::Ok, m_pParent);
    if (!informative.isEmpty()) box.setInformativeText(informative);
    box.exec();
}

// The frame is told only when someone is there to see it; without a frame, or unattended, the base
// class deals with the reason.
void CQtDocHost::OnTestStopped(const std::string& reason) {
    if (m_pFrame && !m_bUnattended) m_pFrame->OnTestStopped(reason);
    else CDocHost::OnTestStopped(reason);
}

// The fallback is ShowMessage, which itself chooses between a box and standard error. What
// happened and why form the main text, and what to try goes beneath it.
void CQtDocHost::OnStandFailed(const SStandAdvice& advice) {
    if (m_pFrame && !m_bUnattended) m_pFrame->OnStandFailed(advice);
    else ShowMessage(advice.strWhat + " " + advice.strWhy, QString::fromStdString(advice.strTry));
}

// True only for an explicit Yes. Enter picks Yes, because it is the default button, but closing
// the box counts as No.
bool CQtDocHost::AskYesNo(const std::string& text) {
    if (m_pFrame) m_pFrame->RefreshPanes();
    if (m_bUnattended) {
        std::fprintf(stderr, "zonalyze: %s No\n", text.c_str());
        return false;
    }
    QMessageBox box(QMessageBox::Question, kAppTitle, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, m_pParent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// An empty result means no objection, which is also the answer when there is no frame to ask.
std::optional<std::string> CQtDocHost::RefusedOutput(const std::string& path) {
    return m_pFrame ? m_pFrame->InputClash(path) : std::nullopt;
}

// Returns nothing when the dialog is cancelled or when unattended, and then leaves the caller's
// chosenFilter untouched.
std::optional<std::string> CQtDocHost::AskSaveFileName(const SaveFileRequest& request) {
    if (m_bUnattended) return std::nullopt;
    QFileDialog dialog(m_pParent, QString(), QString(), QtFilterFromResource(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog appends the suffix before its overwrite check, so the prompt names the file
    // that will really be written.
    if (!request.defaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
    if (!request.initialName.empty()) dialog.selectFile(QString::fromStdString(request.initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Makes sure the returned name has an extension even if the dialog handed one back without it.
    const QString path = WithDefaultExtension(dialog.selectedFiles().first(), request.defaultExt);
    // The index counts the dialog's filters from 0, in the order of the request's pairs. A filter
    // that is not found gives -1, which is raised to 0, the first one.
    if (request.chosenFilter)
        *request.chosenFilter = std::max<int>(0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    return path.toStdString();
}

// The dialog works on the caller's form by reference. False means cancelled or unattended.
bool CQtDocHost::EditParameters(CParametersForm& form) {
    if (m_bUnattended) return false;
    CParametersDlg dialog(form, m_pParent);
    return dialog.exec() == QDialog::Accepted;
}

void CQtDocHost::ShowParameters(const CParametersForm& form) {
    if (m_bUnattended) return;
    // The dialog takes a form it may change, so it gets a local copy and the caller's const form
    // is out of its reach.
    CParametersForm shown = form;
    CParametersDlg dialog(shown, m_pParent, true);
    dialog.exec();
}

// Writes to *roc only when the dialog is accepted and holds a value; on each path that returns
// false the caller's number is unchanged.
bool CQtDocHost::EditRoc(double* roc) {
    if (!roc) return false;
    if (m_bUnattended) return false;  // Cancel: the test starts from the position offered
    CRocInputDlg dialog(*roc, m_pParent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const auto value = dialog.Value();
    if (!value) return false;
    *roc = *value;
    return true;
}

// The same view is kept twice: the raw pointer is for calling view methods, and the QPointer turns
// null when the widget is destroyed, which the raw pointer cannot show.
void CQtDocHost::SetView(CLumetryView* view) {
    m_pView = view;
    m_pViewWidget = view;
}

void CQtDocHost::UpdateAllViews() {
    // Both are tested because m_pView keeps its old address after the view is destroyed.
    if (m_pView && m_pViewWidget) m_pView->OnUpdate();
}

// Draws with (x, y) as the top left corner of the line, y being its top and not its baseline.
// Parts outside the picture are clipped, and text wholly outside changes nothing.
void CQtDocHost::DrawPictureText(CIntensityBitmap& image, int x, int y, const std::string& text,
                                 unsigned rgb) {
    if (!image.HasBitmap()) return;
    CPictureLock lock = image.GetMemoryDC();
    const CImageRows<uint32_t> rows = lock.Rows();
    if (!rows || rows.Width() <= 0 || rows.Height() <= 0) return;
    const QFont font;
    const QFontMetrics metrics(font);
    const QString line = QString::fromStdString(text);
    // The picture keeps its rows bottom row first, which no QImage describes, so the text is
    // drawn into a top-down copy of the part it covers (its ink and its advance, with a margin
    // for antialiasing), which then goes back row by row.
    const QRect ink = metrics.boundingRect(line).translated(x, y + metrics.ascent());
    const QRect box = ink.united(QRect(x, y, metrics.horizontalAdvance(line), metrics.height()))
                          .adjusted(-2, -2, 2, 2)
                          .intersected(QRect(0, 0, rows.Width(), rows.Height()));
    if (box.isEmpty()) return;
    QImage part(box.size(), QImage::Format_RGB32);
    for (int r = 0; r < box.height(); ++r) {
        // Both sides hold four bytes a pixel. The existing pixels are copied in first so that
        // antialiased edges blend with the picture and not with uninitialised memory.
        std::memcpy(part.scanLine(r), rows.Row(box.top() + r) + box.left(),
                    static_cast<size_t>(box.width()) * 4);
    }
    {
        // The painter has its own scope so that it has finished with the image before the pixels
        // are read back.
        QPainter painter(&part);
        painter.setFont(font);
        painter.setPen(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        // The position is relative to the copied part: with x = 10 and box.left() = 8, the text
        // starts at column 2 of the copy.
        painter.drawText(x - box.left(), y - box.top() + metrics.ascent(), line);
    }
    // Qt writes 0xFF into the unused top byte; the picture keeps it zero, as its DIBs do.
    for (int r = 0; r < box.height(); ++r) {
        const auto* from = reinterpret_cast<const uint32_t*>(part.constScanLine(r));
        uint32_t* to = rows.Row(box.top() + r) + box.left();
        for (int c = 0; c < box.width(); ++c) to[c] = from[c] & 0x00FFFFFFu;
    }
}

// A DIB that cannot be converted leaves the clipboard's present content in place.
void CQtDocHost::SetClipboardDib(const std::vector<uint8_t>& dib) {
    const QImage image = ImageFromPackedDib(dib);
    if (image.isNull()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}

// ---------------------------------------------------------------------------------------------
// Manual axes

namespace {

QString Mm(double v) { return QString::number(v, 'f', 4); }

}  // namespace

// Shows the prompt modally and returns its answer as an int, since the header only
// forward-declares the dialog class and cannot name its nested enum. The callers cast it back.
int CQtDocHost::RunPrompt(CManualPromptDlg& dialog, bool inTest) {
    if (inTest && m_pFrame) {
        CMainFrame* frame = m_pFrame;
        dialog.SetTimeSource([frame] {
            const CStatusPanel* status = frame->Status();
            return status->TestText() + "  \u00b7  " + status->TimeLabel()->text();
        });
        dialog.SetPauseHandler([frame](bool paused) {
            if (frame) frame->Status()->SetPaused(paused);
        });
    }
    if (m_onPromptShown) {
        auto hook = m_onPromptShown;
        // A zero timer fires once exec() runs its event loop, so the hook sees a dialog that is
        // already up. With the dialog as context, the call is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(0, &dialog, [hook, &dialog] { hook(dialog); });
    }
    dialog.exec();
    if (inTest && m_pFrame) m_pFrame->Status()->AddHandTime(dialog.WorkedSeconds());
    // The abort reaches the document only after the prompt has closed; the callers then see an
    // answer other than Done and do not make the move.
    if (dialog.Answer() == CManualPromptDlg::EAnswer::Aborted && m_pDoc) m_pDoc->OnAbortTest();
    if (m_pFrame) m_pFrame->RefreshPanes();
    return static_cast<int>(dialog.Answer());
}

// A positive distance means away from the mirror for the ROC axis and out of the beam for the
// knife. Returns true only if the move was confirmed, or at once when unattended; the stand hand,
// if there is one, moves only in those cases.
bool CQtDocHost::OnManualMove(const SManualMove& move) {
    const bool inTest = m_pDoc && m_pDoc->m_bTestRunning;
    auto carryOut = [&] {
        if (m_pHand) (move.bRoc ? m_pHand->MoveRocByHand(move.dDistance) : m_pHand->MoveKnifeByHand(move.dDistance));
    };
    if (m_bUnattended) {
        std::fprintf(stderr, "zonalyze: %s\n", move.strPrompt.c_str());
        carryOut();
        return true;
    }
    if (m_pFrame) m_pFrame->RefreshPanes();
    const double d = move.dDistance;
    QString way;
    if (move.bRoc) way = d > 0 ? "away from the mirror" : "nearer to the mirror";
    else way = d > 0 ? "out of the beam (brighter)" : "into the beam (darker)";
    const QString heading = QString("Move the %1 %2 mm %3, then press Done.")
                                .arg(move.bRoc ? "ROC axis" : "knife", Mm(std::abs(d)), way);
    // dPosition is where the axis ends, so the present position is found by subtraction: ending at
    // 12.5 after a move of 0.5 shows "now 12.0000 mm".
    QString detail = QString("It then stands at %1 mm on the %2 scale (now %3 mm).")
                         .arg(Mm(move.dPosition), move.bRoc ? "ROC axis's" : "knife's",
                              Mm(move.dPosition - d));
    if (m_pHand) detail += " The virtual stand makes the move when you press Done.";
    CManualPromptDlg dialog(heading, detail, inTest, m_pParent);
    const auto answer = static_cast<CManualPromptDlg::EAnswer>(RunPrompt(dialog, inTest));
    if (answer != CManualPromptDlg::EAnswer::Done) return false;
    carryOut();
    return true;
}

// Null when there is no view, no source or no ready frame. As a side effect the frame is also put
// into the document's image, so each meter reading refreshes the picture.
const BITMAPINFOHEADER* CQtDocHost::LiveFrame() {
    CFrameSource* source = m_pView ? m_pView->GetFrameSource() : nullptr;
    if (!source || !source->IsReady()) return nullptr;
    const BITMAPINFOHEADER* frame = source->GetFrame();
    // The main window shows the knife's shadow as it moves; the next sample replaces it.
    if (frame && m_pDoc && m_pDoc->m_image.SetFromDib(frame) && m_pViewWidget) m_pViewWidget->update();
    return frame;
}

// Returns NotOffered without a document, Refused when the prompt ends in anything but Done, and
// Done otherwise.
EHandAnswer CQtDocHost::SetKnifeByHand(const SKnifeByHand& request) {
    if (!m_pDoc) return EHandAnswer::NotOffered;
    CLumetryDoc& doc = *m_pDoc;
    const int low = request.nLow, high = request.nHigh;
    auto read = [this, &doc]() -> std::optional<int> {
        const BITMAPINFOHEADER* frame = LiveFrame();
        return frame ? doc.FrameBrightness(frame) : std::nullopt;
    };
    // The virtual stand's hand: knife steps towards the band until the brightness is in it.
    auto setIntoBand = [&] {
        if (!m_pHand) return;
        // The band includes both ends. With a band of 100 to 120, a reading of 130 steps the knife
        // by -kKnifeStep into the beam, and 90 steps it outwards. The step limit ends the loop if
        // the band is never met, and an unreadable frame ends it at once.
        for (int i = 0; i < kMaxKnifeSteps; ++i) {
            const auto b = read();
            if (!b || (*b >= low && *b <= high)) return;
            m_pHand->MoveKnifeByHand(*b > high ? -kKnifeStep : +kKnifeStep);
        }
    };
    if (m_bUnattended) {
        std::fprintf(stderr, "zonalyze: the knife set by hand at ROC step %d of %d\n", request.nStep,
                     request.nSteps);
        setIntoBand();
        return EHandAnswer::Done;
    }
    if (m_pFrame) m_pFrame->RefreshPanes();
    const QString heading =
        QString("Set the knife by hand for ROC step %1 of %2, then press Done.").arg(request.nStep).arg(request.nSteps);
    QString detail = QString("The test records this ROC position once the mean brightness "
                             "inside the mirror frame lies in the band %1 to %2 grey levels; "
                             "the last sample read %3.")
                         .arg(low)
                         .arg(high)
                         .arg(request.nBrightness);
    if (m_pHand)
        detail += " On the virtual stand the buttons below turn the knife; Done sets it into "
                  "the band if it is not there yet.";
    CManualPromptDlg dialog(heading, detail, true, m_pParent);
    // The meter calls read repeatedly while the dialog is open; the second function turns each
    // reading, or the lack of one, into the instruction shown.
    dialog.AddMeter(low, high, read, [low, high](std::optional<int> b) {
        if (!b) return QString("No picture from the camera: the brightness cannot be read.");
        const QString now = QString("Brightness %1 (band %2 to %3). ").arg(*b).arg(low).arg(high);
        if (*b > high)
            return now + "Move the knife into the beam (IN, darker) until the bar is green, then press Done.";
        if (*b < low)
            return now + "Move the knife out of the beam (OUT, brighter) until the bar is green, then press Done.";
        return now + "In the band: press Done.";
    });
    if (m_pHand) {
        CStandHand* hand = m_pHand;
        dialog.AddKnifeWheel([hand](double mm) { hand->MoveKnifeByHand(mm); });
    }
    const auto answer = static_cast<CManualPromptDlg::EAnswer>(RunPrompt(dialog, true));
    if (answer != CManualPromptDlg::EAnswer::Done) return EHandAnswer::Refused;
    // Does nothing without a stand hand, or when the user has already brought the brightness into
    // the band.
    setIntoBand();
    return EHandAnswer::Done;
}
