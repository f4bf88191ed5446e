/*
 * Provides two dialogs over one CCaptureWnd: Format picks frame size and rate, Source picks the
 * camera and sets its controls. In Format the lists depend on each other, format filling sizes and
 * size filling rates, and nothing is sent to the camera until accept() calls Apply(). In Source
 * each change goes to the camera at once and the controls are then read back, since one may switch
 * others on or off; m_bRefreshing keeps values being shown from being sent again. A camera of
 * another kind is not opened here: its id is left as a request and the dialog closes.
 */
#include "app/CaptureDialogs.h"

#include "capture/CameraChoices.h"
#include "capture/IndiClient.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "view/NumberInput.h"

namespace {

QString Qs(const std::string& s) { return QString::fromStdString(s); }

QString SizeText(uint32_t w, uint32_t h) {
    return QString("%1 \u00d7 %2").arg(w).arg(h);
}

// Divides by the numerator, which must not be 0.
QString RateText(const SFrameInterval& t) {
    // The interval is seconds per frame; the rate its inverse.
    const double fps = static_cast<double>(t.nDenominator) / t.nNumerator;
    // Four significant digits without trailing zeros: 1/30 s reads "30 frames/s" and 1001/30000 s
    // reads "29.97 frames/s".
    return QString("%1 frames/s").arg(fps, 0, 'g', 4);
}

// Sizes offered for a camera that gives a range rather than a list.
constexpr SFrameSizeOption kCommonSizes[] = {
    {160, 120}, {320, 240}, {640, 480}, {800, 600}, {1024, 768},
    {1280, 720}, {1280, 960}, {1600, 1200}, {1920, 1080},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Format

CCaptureFormatDlg::CCaptureFormatDlg(CCaptureWnd& capture, QWidget* parent)
    : QDialog(parent), m_capture(capture) {
    setWindowTitle("Video Format");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_pFormat = new QComboBox(this);
    m_pFormat->setObjectName("format");
    m_pSize = new QComboBox(this);
    m_pSize->setObjectName("size");
    m_pRate = new QComboBox(this);
    m_pRate->setObjectName("rate");
    form->addRow("Camera format:", m_pFormat);
    form->addRow("Frame size:", m_pSize);
    form->addRow("Frame rate:", m_pRate);
    layout->addLayout(form);
    m_pCurrent = new QLabel(this);
    layout->addWidget(m_pCurrent);
    auto* note = new QLabel(
        "Frames reach the program as 24-bit colour whatever the camera sends; the camera format "
        "chooses the sizes and rates offered.",
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Ok ends in the overridden accept(), which applies the choice first and may keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CCaptureFormatDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCaptureFormatDlg::reject);
    layout->addWidget(buttons);

    const CSize now = m_capture.GetFrameSize();
    m_formats = m_capture.Camera().EnumFormats();
    int chosen = -1;
    for (size_t i = 0; i < m_formats.size(); ++i) {
        const SPixelFormat& f = m_formats[i];
        QString text = Qs(f.strDescription) + " (" + Qs(FourccText(f.nFourcc)) + ")";
        if (f.bCompressed) text += ", compressed";
        if (f.bEmulated) text += ", converted";
        // Items are added in the order of m_formats, one for each entry, so the combo box's index
        // is also the index into m_formats; FillSizes() and FillRates() rely on that.
        m_pFormat->addItem(text, static_cast<uint>(i));
        // Start on the camera's own format that gives the current size.
        if (chosen < 0 && !f.bEmulated) {
            // The first match wins. Only listed sizes are compared, so a format that gives a range
            // is not preselected this way; with no match the box stays on its first entry.
            const SFrameSizes sizes = m_capture.Camera().EnumFrameSizes(f.nFourcc);
            for (const auto& s : sizes.discrete)
                if (static_cast<int>(s.nWidth) == now.cx && static_cast<int>(s.nHeight) == now.cy)
                    chosen = static_cast<int>(i);
        }
    }
    if (chosen >= 0) m_pFormat->setCurrentIndex(chosen);
    // Connected after the preselection above, so that setting the index does not fill the lists
    // early; the direct call below fills them once.
    connect(m_pFormat, &QComboBox::currentIndexChanged, this, [this] { FillSizes(); });
    connect(m_pSize, &QComboBox::currentIndexChanged, this, [this] { FillRates(); });
    FillSizes();
    ShowCurrent();
}

// Rebuilds the sizes for the selected format, keeps the camera's present size selected if it is
// offered, and then rebuilds the rates, which depend on both.
void CCaptureFormatDlg::FillSizes() {
    // Clearing and adding items moves the current index, and each move would run FillRates() on a
    // half-filled list.
    const QSignalBlocker block(m_pSize);
    m_pSize->clear();
    const CSize now = m_capture.GetFrameSize();
    std::vector<SFrameSizeOption> options;
    const int fi = m_pFormat->currentIndex();
    if (fi >= 0 && static_cast<size_t>(fi) < m_formats.size()) {
        const SFrameSizes sizes = m_capture.Camera().EnumFrameSizes(m_formats[fi].nFourcc);
        options = sizes.discrete;
        if (sizes.bStepwise) {
            // A common size is offered if it lies within the range and on the camera's grid,
            // counted from the minimum. With a minimum width of 48 and a step of 32, 640 drops
            // out, because 592 is not a multiple of 32.
            for (const auto& s : kCommonSizes)
                if (s.nWidth >= sizes.nMinWidth && s.nWidth <= sizes.nMaxWidth &&
                    s.nHeight >= sizes.nMinHeight && s.nHeight <= sizes.nMaxHeight &&
                    (s.nWidth - sizes.nMinWidth) % sizes.nStepWidth == 0 &&
                    (s.nHeight - sizes.nMinHeight) % sizes.nStepHeight == 0)
                    options.push_back(s);
            // The largest size is offered even if it is not a common one. When it is, the
            // duplicate is dropped further down.
            options.push_back({sizes.nMaxWidth, sizes.nMaxHeight});
        }
    }
    // A camera that lists no sizes still shows (and keeps) the one it has.
    if (options.empty() && now.cx > 0 && now.cy > 0)
        options.push_back({static_cast<uint32_t>(now.cx), static_cast<uint32_t>(now.cy)});
    // An index into the combo box, not into options, since skipped duplicates make the two differ.
    // It stays at the first entry when the present size is not offered.
    int current = 0;
    for (const auto& s : options) {
        // Sizes are compared through the item data, so one that is both common and the maximum
        // appears once.
        if (m_pSize->findData(QSize(s.nWidth, s.nHeight)) >= 0) continue;
        m_pSize->addItem(SizeText(s.nWidth, s.nHeight), QSize(s.nWidth, s.nHeight));
        if (static_cast<int>(s.nWidth) == now.cx && static_cast<int>(s.nHeight) == now.cy)
            current = m_pSize->count() - 1;
    }
    m_pSize->setCurrentIndex(current);
    // Called directly because the signals of m_pSize are still blocked here and its change of
    // index reaches nobody.
    FillRates();
}

void CCaptureFormatDlg::FillRates() {
    m_pRate->clear();
    // This entry carries no data, so ChosenRate() returns nothing for it and the format is
    // requested without a rate. As the first item added it is also the selection until a matching
    // rate is found.
    m_pRate->addItem("Camera default");
    const auto size = ChosenSize();
    const int fi = m_pFormat->currentIndex();
    if (!size || fi < 0 || static_cast<size_t>(fi) >= m_formats.size()) {
        // Without a size or a format there is nothing to ask the camera about, and "Camera
        // default" remains as the sole entry.
        m_pRate->setEnabled(false);
        return;
    }
    const SFrameIntervals rates = m_capture.Camera().EnumFrameIntervals(
        m_formats[fi].nFourcc, size->nWidth, size->nHeight);
    std::vector<SFrameInterval> options = rates.discrete;
    if (rates.bStepwise) {
        // Of a range just the two ends are offered. They are intervals, so the smallest one is the
        // highest rate.
        options.push_back(rates.min);
        options.push_back(rates.max);
    }
    const auto now = m_capture.FrameInterval();
    for (const auto& t : options) {
        // The fraction travels as a QSize, numerator as width and denominator as height;
        // ChosenRate() unpacks it in the same order. Keeping the exact fraction avoids deriving it
        // again from the rounded text.
        m_pRate->addItem(RateText(t), QVariant::fromValue(QSize(t.nNumerator, t.nDenominator)));
        if (now && *now == t) m_pRate->setCurrentIndex(m_pRate->count() - 1);
    }
    // The count includes "Camera default", so the box is enabled from the first real rate on.
    m_pRate->setEnabled(m_pRate->count() > 1);
}

void CCaptureFormatDlg::ShowCurrent() {
    const CSize now = m_capture.GetFrameSize();
    // A width of 0 or less stands for a camera without a format.
    if (now.cx <= 0) {
        m_pCurrent->setText("Current: no usable format.");
        return;
    }
    QString text = "Current: " + SizeText(now.cx, now.cy);
    if (const auto t = m_capture.FrameInterval()) text += " at " + RateText(*t);
    m_pCurrent->setText(text);
}

std::optional<SFrameSizeOption> CCaptureFormatDlg::ChosenSize() const {
    const QVariant v = m_pSize->currentData();
    // An empty list has no current item and hence no valid data, which Apply() takes as nothing to
    // choose from.
    if (!v.isValid()) return std::nullopt;
    const QSize s = v.toSize();
    return SFrameSizeOption{static_cast<uint32_t>(s.width()), static_cast<uint32_t>(s.height())};
}

std::optional<SFrameInterval> CCaptureFormatDlg::ChosenRate() const {
    const QVariant v = m_pRate->currentData();
    if (!v.isValid()) return std::nullopt;
    const QSize s = v.toSize();
    return SFrameInterval{static_cast<uint32_t>(s.width()), static_cast<uint32_t>(s.height())};
}

// Returns true both when the camera took the format and when there was nothing to do; false comes
// with the reason in *error. The chosen pixel format is not passed on: it merely decides which
// sizes and rates are listed, so changing it alone changes nothing.
bool CCaptureFormatDlg::Apply(std::string* error) {
    const auto size = ChosenSize();
    if (!size) return true;  // nothing to choose from
    const auto rate = ChosenRate();
    const CSize now = m_capture.GetFrameSize();
    const bool sameSize =
        static_cast<int>(size->nWidth) == now.cx && static_cast<int>(size->nHeight) == now.cy;
    // "Camera default" at the present size counts as no change, so the camera is left running as
    // it is.
    if (sameSize && (!rate || rate == m_capture.FrameInterval())) return true;
    // Set before the attempt, so Changed() reports true even if SetFormat() fails.
    m_bChanged = true;
    const bool ok = m_capture.SetFormat({size->nWidth, size->nHeight, rate}, error);
    // Reads the size and rate back from the camera on success and failure alike, so the label
    // shows what is in force rather than what was asked for.
    ShowCurrent();
    return ok;
}

void CCaptureFormatDlg::accept() {
    std::string error;
    if (!Apply(&error)) {
        QMessageBox::warning(this, windowTitle(), Qs(error));
        return;  // the dialog stays open on the format the camera kept
    }
    QDialog::accept();
}

bool ShowCaptureFormatDialog(CCaptureWnd& capture, QWidget* parent) {
    // Without a ready camera no dialog opens, and the caller is told that nothing changed.
    if (!capture.IsReady()) return false;
    CCaptureFormatDlg dlg(capture, parent);
    dlg.exec();
    return dlg.Changed();
}

// ---------------------------------------------------------------------------------------------
// Source

CCaptureSourceDlg::CCaptureSourceDlg(CCaptureWnd& capture, QWidget* parent)
    : QDialog(parent), m_capture(capture) {
    setWindowTitle("Video Source");
    auto* layout = new QVBoxLayout(this);

    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel("Camera:", this));
    m_pDevice = new QComboBox(this);
    m_pDevice->setObjectName("device");
    deviceRow->addWidget(m_pDevice, 1);
    layout->addLayout(deviceRow);

    // First, where nobody can miss it: what a brightness measurement needs of the camera.
    m_pFixedBox = new QGroupBox("Fixed exposure for measuring", this);
    auto* fixedLayout = new QVBoxLayout(m_pFixedBox);
    auto* why = new QLabel("Automatic exposure changes the brightness the test regulates.",
                           m_pFixedBox);
    why->setWordWrap(true);
    fixedLayout->addWidget(why);
    auto* fixRow = new QHBoxLayout;
    m_pFixState = new QLabel(m_pFixedBox);
    m_pFixState->setObjectName("exposureState");
    m_pFixState->setWordWrap(true);
    m_pFix = new QPushButton("Fix exposure and gain", m_pFixedBox);
    m_pFix->setObjectName("fixExposure");
    fixRow->addWidget(m_pFixState, 1);
    fixRow->addWidget(m_pFix);
    fixedLayout->addLayout(fixRow);
    layout->addWidget(m_pFixedBox);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_pControlsHost = new QWidget(scroll);
    m_pControlsLayout = new QVBoxLayout(m_pControlsHost);
    scroll->setWidget(m_pControlsHost);
    layout->addWidget(scroll, 1);

    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("status");
    m_pStatus->setWordWrap(true);
    layout->addWidget(m_pStatus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Changes have already reached the camera by the time the dialog closes, so there is nothing
    // to cancel and Close is treated as accept.
    connect(buttons, &QDialogButtonBox::rejected, this, &CCaptureSourceDlg::accept);
    layout->addWidget(buttons);

    connect(m_pFix, &QPushButton::clicked, this, [this] { OnFixExposure(); });
    // activated fires for the user's picks and not for an index set by code, so refilling the list
    // does not switch cameras.
    connect(m_pDevice, &QComboBox::activated, this, [this](int index) {
        SelectDevice(m_pDevice->itemData(index).toString().toStdString());
    });
    FillDevices();
    BuildControls();
    // Opened because no camera would open: say why, where the choice is made.
    if (!m_capture.IsReady() && !m_capture.LastError().empty()) {
        QString why = Qs(m_capture.LastError());
        if (!why.endsWith('.')) why += '.';
        m_pStatus->setText(why + " Choose a camera above.");
    }
    resize(520, 640);
}

// Fills the box with one entry for each camera, label as text and id as data, and selects current.
// The id in the data is what SelectDevice() later receives, so the label can be reworded freely.
void FillCameraList(QComboBox* box, CV4l2Device& device, const std::string& current) {
    // Keeps listeners from taking the clearing and refilling for a choice; it lasts until the
    // function returns.
    const QSignalBlocker block(box);
    box->clear();
    bool listed = false;
    // A server on this machine answers at once or refuses at once: a short wait suffices.
    for (const SCameraChoice& c :
         ListCameraChoices(device, "localhost", CIndiClient::kDefaultPort, 500)) {
        box->addItem(Qs(c.strLabel), Qs(c.strId));
        listed = listed || c.strId == current;
    }
    // The device in use may not be listed (a path typed on the command line, or one gone).
    if (!listed) box->addItem(Qs(current), Qs(current));
    box->setCurrentIndex(box->findData(Qs(current)));
}

void CCaptureSourceDlg::FillDevices() {
    FillCameraList(m_pDevice, m_capture.Device(), m_capture.DevicePath());
}

// Returns true when the camera was switched or the request was accepted, false when the new device
// could not be used; the reason is then in the status line.
bool CCaptureSourceDlg::SelectDevice(const std::string& path) {
    if (CameraKindOf(path) != ECameraKind::V4l2) {
        // Another kind of camera needs another class of frame source, which this dialog cannot put
        // in place of the m_capture it refers to. It records the id and closes, and the caller
        // makes the switch from RequestedSource().
        m_strRequested = path;
        m_bChanged = true;
        accept();
        return true;
    }
    std::string error;
    // Another V4L2 device is taken over by the same CCaptureWnd, so the dialog can stay open.
    const bool ok = m_capture.SwitchDevice(path, &error);
    if (ok) {
        m_bChanged = true;
        m_pStatus->setText("Using " + Qs(path) + ".");
    } else {
        m_pStatus->setText(Qs(error));
    }
    // Done after a failure too: the list goes back to whatever DevicePath() now gives, and the
    // controls are rebuilt for the camera that is open, if there is one.
    FillDevices();
    BuildControls();
    return ok;
}

void CCaptureSourceDlg::BuildControls() {
    // The rows hold plain pointers to the widgets deleted next, so they have to go first.
    m_rows.clear();
    while (QLayoutItem* item = m_pControlsLayout->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting a
        // group box takes its labels and editors with it; for a stretch, widget() is null and the
        // delete does nothing.
        delete item->widget();
        delete item;
    }
    if (!m_capture.IsReady()) {
        m_pControlsLayout->addWidget(new QLabel("No camera is open.", m_pControlsHost));
        m_pControlsLayout->addStretch(1);
        ShowExposureState();
        return;
    }
    const CV4l2Camera camera = m_capture.Camera();
    const auto classes = camera.EnumControls();
    if (classes.empty())
        m_pControlsLayout->addWidget(new QLabel("The camera offers no controls.", m_pControlsHost));
    for (const SControlClass& g : classes) {
        auto* box = new QGroupBox(Qs(g.strName), m_pControlsHost);
        auto* form = new QFormLayout(box);
        for (const SCameraControl& c : g.controls) {
            SControlRow row;
            row.nId = c.nId;
            row.nType = c.nType;
            row.pLabel = new QLabel(Qs(c.strName) + ":", box);
            // MakeEditor() also fills the row's widget pointers, so it has to run before
            // ShowControl() uses them and before the row is copied into m_rows.
            QWidget* editor = MakeEditor(c, row);
            // The editors are created without a parent; from here on the group box owns them.
            editor->setParent(box);
            form->addRow(row.pLabel, editor);
            // The editor's signals are already connected at this point. ShowControl() raises
            // m_bRefreshing, so displaying the camera's value does not write it back.
            ShowControl(c, row);
            m_rows.push_back(row);
        }
        m_pControlsLayout->addWidget(box);
    }
    m_pControlsLayout->addStretch(1);
    ShowExposureState();
}

// The one mapping from a control's type to its widget: integer -> slider with a spin box,
// boolean -> check box, menu -> combo box, button -> push button.
QWidget* CCaptureSourceDlg::MakeEditor(const SCameraControl& c, SControlRow& row) {
    const uint32_t id = c.nId;
    // The name is built from the control's id, so a widget can be found by id whatever the camera
    // calls the control.
    const QString name = QString("control_%1").arg(id);
    switch (c.nType) {
        case V4L2_CTRL_TYPE_INTEGER: {
            auto* w = new QWidget;
            auto* h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            row.pSlider = new QSlider(Qt::Horizontal, w);
            row.pSlider->setObjectName(name);
            // The ranges are set before the signals are connected: a minimum above 0 moves the
            // value, and that move would otherwise be sent to the camera.
            row.pSlider->setRange(c.nMinimum, c.nMaximum);
            row.pSlider->setSingleStep(c.nStep);
            // A tenth of the range, but at least one step: 0 to 255 with step 1 gives 25, while 0
            // to 5 would give 0 and is raised to 1.
            row.pSlider->setPageStep(std::max(c.nStep, (c.nMaximum - c.nMinimum) / 10));
            row.pSpin = new CIntegerSpinBox(w);
            row.pSpin->setRange(c.nMinimum, c.nMaximum);
            row.pSpin->setSingleStep(c.nStep);
            h->addWidget(row.pSlider, 1);
            h->addWidget(row.pSpin);
            QSpinBox* spin = row.pSpin;
            // The slider drives the spin box, and the spin box alone writes to the camera, so one
            // movement makes one write. A number typed into the spin box reaches the slider
            // through the read-back in SetControl().
            connect(row.pSlider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            connect(spin, &QSpinBox::valueChanged, this, [this, id](int v) { SetControl(id, v); });
            // The slider stands for the whole row in ControlWidget(), while the form receives the
            // outer widget that holds both.
            row.pEditor = row.pSlider;
            return w;
        }
        case V4L2_CTRL_TYPE_BOOLEAN: {
            row.pCheck = new QCheckBox;
            row.pCheck->setObjectName(name);
            // toggled also fires when ShowControl() sets the box, which is why SetControl() checks
            // m_bRefreshing.
            connect(row.pCheck, &QCheckBox::toggled, this,
                    [this, id](bool on) { SetControl(id, on ? 1 : 0); });
            row.pEditor = row.pCheck;
            return row.pCheck;
        }
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU: {
            row.pCombo = new QComboBox;
            row.pCombo->setObjectName(name);
            // The menu's own index is kept as data because it may have gaps: entries 1 and 3 sit
            // at positions 0 and 1 of the box.
            for (const SMenuEntry& e : c.menu) row.pCombo->addItem(Qs(e.strName), e.nIndex);
            QComboBox* combo = row.pCombo;
            connect(combo, &QComboBox::activated, this, [this, id, combo](int i) {
                SetControl(id, combo->itemData(i).toInt());
            });
            row.pEditor = row.pCombo;
            return row.pCombo;
        }
        case V4L2_CTRL_TYPE_BUTTON: {
            auto* b = new QPushButton(Qs(c.strName));
            b->setObjectName(name);
            // A button control has no value to keep; the write itself triggers the action.
            connect(b, &QPushButton::clicked, this, [this, id] { SetControl(id, 1); });
            row.pEditor = b;
            return b;
        }
        default: {
            // Types without an editor still get a row, so the control stays visible though it
            // cannot be set.
            auto* l = new QLabel("(not adjustable here)");
            l->setObjectName(name);
            row.pEditor = l;
            return l;
        }
    }
}

// Puts a control's state into its existing widgets. A control without a value updates just the
// enabled state and leaves the shown value alone.
void CCaptureSourceDlg::ShowControl(const SCameraControl& c, SControlRow& row) {
    // The earlier state is restored at the end instead of false, so a call made while the flag is
    // already up does not lower it too soon.
    const bool wasRefreshing = m_bRefreshing;
    m_bRefreshing = true;
    const bool enabled = c.Editable() && !c.Disabled();
    row.pLabel->setEnabled(enabled);
    if (row.pSlider) {
        row.pSlider->setEnabled(enabled);
        row.pSpin->setEnabled(enabled);
        if (c.value) {
            row.pSlider->setValue(*c.value);
            row.pSpin->setValue(*c.value);
        }
    } else if (row.pCheck) {
        row.pCheck->setEnabled(enabled);
        if (c.value) row.pCheck->setChecked(*c.value != 0);
    } else if (row.pCombo) {
        row.pCombo->setEnabled(enabled);
        // A value missing from the menu gives index -1, which leaves the box without a selection.
        if (c.value) row.pCombo->setCurrentIndex(row.pCombo->findData(*c.value));
    } else if (row.pEditor) {
        row.pEditor->setEnabled(enabled);
    }
    m_bRefreshing = wasRefreshing;
}

// Sends one change and then reads the controls back, also after a refusal, so that a widget
// returns to the value the camera really holds.
void CCaptureSourceDlg::SetControl(uint32_t id, int32_t value) {
    if (m_bRefreshing) return;  // showing a value read from the camera is no change
    std::string error;
    if (m_capture.Camera().SetControl(id, value, &error)) {
        m_bChanged = true;
        m_pStatus->clear();
    } else {
        m_pStatus->setText(Qs(error));
    }
    // Auto exposure and the like switch other controls on or off.
    RefreshControls();
}

// Updates the widgets in place instead of rebuilding them, so the slider the user is dragging
// survives its own change. A control that cannot be queried keeps what it last showed.
void CCaptureSourceDlg::RefreshControls() {
    const CV4l2Camera camera = m_capture.Camera();
    for (SControlRow& row : m_rows)
        if (const auto c = camera.QueryControl(row.nId)) ShowControl(*c, row);
    ShowExposureState();
}

void CCaptureSourceDlg::ShowExposureState() {
    const CV4l2Camera camera = m_capture.Camera();
    // Covers two cases in which there is nothing to fix, no open camera and a camera without
    // automatics; the button is disabled in both.
    if (!m_capture.IsReady() || !camera.HasExposureAutomatics()) {
        m_pFixState->setText(m_capture.IsReady()
                                 ? "This camera has no automatic exposure, gain or white balance."
                                 : "No camera is open.");
        m_pFix->setEnabled(false);
        return;
    }
    const bool fixed = camera.ExposureFixed();
    m_pFixState->setText(fixed ? "Exposure, gain and white balance are fixed."
                               : "Automatic exposure, gain or white balance is on.");
    // Available just while some automatic is still on; once everything is fixed the button goes
    // grey.
    m_pFix->setEnabled(!fixed);
}

void CCaptureSourceDlg::OnFixExposure() {
    std::string report;
    // The report is shown whether or not the call succeeds. The refresh that follows does not
    // touch the status line, so the text stays readable while the rows and the exposure state
    // catch up.
    if (m_capture.Camera().SetFixedExposure(&report)) m_bChanged = true;
    m_pStatus->setText(Qs(report));
    RefreshControls();
}

// Returns null when the camera has no such control. The pointer is good until the next
// BuildControls(), which deletes the editors.
QWidget* CCaptureSourceDlg::ControlWidget(uint32_t id) const {
    for (const SControlRow& row : m_rows)
        if (row.nId == id) return row.pEditor;
    return nullptr;
}

// Unlike the Format dialog, this one opens without a ready camera, because another can be chosen
// in it. Just Changed() is returned; a caller that must act on RequestedSource() has to run the
// dialog itself.
bool ShowCaptureSourceDialog(CCaptureWnd& capture, QWidget* parent) {
    CCaptureSourceDlg dlg(capture, parent);
    dlg.exec();
    return dlg.Changed();
}
