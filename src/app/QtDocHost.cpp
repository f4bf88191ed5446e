#include "QtDocHost.h"

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QStringList>

#include "MainFrame.h"
#include "ParametersDlg.h"
#include "RocInputDlg.h"
#include "doc/ParametersForm.h"
#include "imaging/DibTypes.h"
#include "imaging/IntensityBitmap.h"
#include "view/LumetryView.h"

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
    if (h.biSize < kInfoHeaderSize || h.biSize > dib.size()) return {};
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32)) return {};
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 || h.biHeight > 65535 ||
        h.biHeight < -65535)
        return {};
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool bottomUp = h.biHeight > 0;
    const size_t table = static_cast<size_t>(h.biClrUsed) * 4;
    const size_t stride = static_cast<size_t>(DibStride(width, h.biBitCount));
    const size_t offset = h.biSize + table;
    if (table > dib.size() || offset > dib.size() ||
        (dib.size() - offset) / stride < static_cast<size_t>(height))
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    const int bytes = h.biBitCount / 8;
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

void CQtDocHost::OnTestStopped(const std::string& reason) {
    if (m_pFrame && !m_bUnattended) m_pFrame->OnTestStopped(reason);
    else CDocHost::OnTestStopped(reason);
}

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
    const QString path = WithDefaultExtension(dialog.selectedFiles().first(), request.defaultExt);
    if (request.chosenFilter)
        *request.chosenFilter = std::max<int>(0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    return path.toStdString();
}

bool CQtDocHost::EditParameters(CParametersForm& form) {
    if (m_bUnattended) return false;
    CParametersDlg dialog(form, m_pParent);
    return dialog.exec() == QDialog::Accepted;
}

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

void CQtDocHost::SetView(CLumetryView* view) {
    m_pView = view;
    m_pViewWidget = view;
}

void CQtDocHost::UpdateAllViews() {
    if (m_pView && m_pViewWidget) m_pView->OnUpdate();
}

void CQtDocHost::DrawPictureText(CIntensityBitmap& image, int x, int y, const std::string& text,
                                 unsigned rgb) {
    if (!image.HasBitmap()) return;
    CPictureLock lock = image.GetMemoryDC();
    if (!lock.Bits() || lock.Width() <= 0 || lock.Height() <= 0) return;
    {
        // The picture's words are 0x00RRGGBB, top row first: the layout of Format_RGB32.
        QImage picture(reinterpret_cast<uchar*>(lock.Bits()), lock.Width(), lock.Height(),
                       static_cast<qsizetype>(lock.Width()) * 4, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.setFont(QFont());
        painter.setPen(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        const QFontMetrics metrics(painter.font());
        painter.drawText(x, y + metrics.ascent(), QString::fromStdString(text));
    }
    // Qt writes 0xFF into the unused top byte; the picture keeps it zero, as its DIBs do.
    uint32_t* bits = lock.Bits();
    const size_t count = static_cast<size_t>(lock.Width()) * static_cast<size_t>(lock.Height());
    for (size_t i = 0; i < count; ++i) bits[i] &= 0x00FFFFFFu;
}

void CQtDocHost::SetClipboardDib(const std::vector<uint8_t>& dib) {
    const QImage image = ImageFromPackedDib(dib);
    if (image.isNull()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}
