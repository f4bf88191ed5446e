#include "view/LumetryView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QScrollArea>
#include <QToolTip>

#include "capture/FrameSource.h"
#include "doc/LumetryDoc.h"
#include "view/CaptureHost.h"

bool CLumetryView::s_bInTimer = false;
bool CLumetryView::s_bSampleLoaded = false;

namespace {

constexpr const char* kNotReadyText = "Capture device not ready or not found";
// The smallest the view goes at Fit; the picture scales down into whatever it has.
constexpr QSize kFitMinimum(80, 60);

// Overlay coordinates come from document members that nothing bounds (a centre moved far off by
// the keys, a difference of any size); they are held to a range the painter handles exactly.
constexpr int64_t kCoordLimit = 1 << 24;

int Coord(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit));
}

// r × a / b in floating point, truncated toward zero; nothing when the quotient is not a
// number of pixels (a mirror radius of 0, or values beyond any picture).
std::optional<int64_t> ScaledPixels(int r, double a, double b) {
    const double v = static_cast<double>(r) * a / b;
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(kCoordLimit)) return std::nullopt;
    return static_cast<int64_t>(v);
}

// The outline a one-pixel pen gives a rectangle whose right and bottom edges are exclusive:
// pixels left .. right − 1 and top .. bottom − 1. An empty rectangle draws nothing.
void FrameRectangle(QPainter& painter, const QColor& colour, int64_t left, int64_t top,
                    int64_t right, int64_t bottom) {
    if (right - left < 1 || bottom - top < 1) return;
    const int l = Coord(left), t = Coord(top), r = Coord(right), b = Coord(bottom);
    const int w = r - l, h = b - t;
    painter.fillRect(QRect(l, t, w, 1), colour);
    painter.fillRect(QRect(l, b - 1, w, 1), colour);
    painter.fillRect(QRect(l, t, 1, h), colour);
    painter.fillRect(QRect(r - 1, t, 1, h), colour);
}

// Rounds a / n to the nearest integer, halves away from zero; n > 0.
int64_t RoundDiv(int64_t a, int64_t n) {
    return a >= 0 ? (2 * a + n) / (2 * n) : -((-2 * a + n) / (2 * n));
}

// The pixels a one-pixel pen sets for a line from (x0, y0) to (x1, y1): one per step along the
// longer axis, the end point itself left out so that joined segments meet without overlap.
// Only the steps that fall inside clip are produced, so a line reaching far beyond the picture
// costs no more than its visible part.
void AppendLine(QPolygon& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const QRect& clip) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = alongX ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    // Steps t in [0, n) whose coordinate on the longer axis lies in [lo, hi].
    const int64_t start = alongX ? x0 : y0;
    const int64_t dir = (alongX ? dx : dy) > 0 ? 1 : -1;
    const int64_t lo = alongX ? clip.left() : clip.top();
    const int64_t hi = alongX ? clip.right() : clip.bottom();
    int64_t tMin = 0, tMax = n - 1;
    if (dir > 0) {
        tMin = std::max(tMin, lo - start);
        tMax = std::min(tMax, hi - start);
    } else {
        tMin = std::max(tMin, start - hi);
        tMax = std::min(tMax, start - lo);
    }
    for (int64_t t = tMin; t <= tMax; ++t) {
        const int64_t major = start + dir * t;
        const int64_t minor = (alongX ? y0 : x0) + RoundDiv((alongX ? dy : dx) * t, n);
        const int64_t x = alongX ? major : minor, y = alongX ? minor : major;
        if (x < clip.left() || x > clip.right() || y < clip.top() || y > clip.bottom()) continue;
        out << QPoint(static_cast<int>(x), static_cast<int>(y));
    }
}

}  // namespace

CLumetryView::CLumetryView(CLumetryDoc& doc, QWidget* parent) : QWidget(parent), m_pDoc(&doc) {
    setFocusPolicy(Qt::StrongFocus);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CLumetryView::OnTimer);
    SyncEraseMode();
}

void CLumetryView::SetFrameSource(CFrameSource* source) {
    m_pSource = source;
    SyncEraseMode();
}

CFrameSource* CLumetryView::GetFrameSource() const { return m_pSource; }

void CLumetryView::SetTickInterval(int ms) {
    m_nSecondMs = std::max(ms, 1);
    FollowSamplingPlan();
}

void CLumetryView::FollowSamplingPlan() {
    const double seconds = m_pDoc->m_sampling.TickSeconds();
    const int ms = std::max(1, static_cast<int>(std::lround(m_nSecondMs * seconds)));
    if (m_timer.interval() != ms) m_timer.setInterval(ms);
}

int CLumetryView::TickInterval() const { return m_timer.interval(); }

void CLumetryView::SetSampleFileName(const std::string& name) { m_strSampleFile = name; }

bool CLumetryView::CaptureExists() const { return m_pSource != nullptr && m_pSource->IsReady(); }

bool CLumetryView::SourceCanBeChosen() const {
    return CaptureExists() ||
           (m_pSource != nullptr && m_pCaptureHost && m_pCaptureHost->CanChooseSource(*m_pSource));
}

void CLumetryView::SyncEraseMode() {
    // With a camera the picture covers the whole client area, so the background is not erased
    // and the once-a-second redraw does not flicker.
    setAttribute(Qt::WA_OpaquePaintEvent, CaptureExists());
}

// ---------------------------------------------------------------------------------------------
// Timer and updates

void CLumetryView::OnInitialUpdate() {
    // A new or opened document fits the window to whatever picture is known, the sample
    // picture included (it has no accumulator, which OnUpdate asks for without a camera).
    const QSize size = PictureSize(true);
    if (!size.isEmpty() && size != m_fittedPicture) FitToPicture(size);
    OnUpdate();
    m_timer.start();
}

void CLumetryView::OnUpdate() {
    SyncEraseMode();
    const QSize size = PictureSize(false);
    if (!size.isValid()) return;  // no camera and no accumulator: nothing to fit, no repaint
    if (size.width() > 0 && size.height() > 0 && size != m_fittedPicture) FitToPicture(size);
    update();
}

void CLumetryView::FitWindow() {
    const QSize size = PictureSize(true);
    if (!size.isEmpty()) FitToPicture(size);
}

void CLumetryView::SetZoom(std::optional<double> zoom) {
    if (zoom && !(*zoom > 0)) zoom.reset();
    m_zoom = zoom;
    FitWindow();
    update();
}

double CLumetryView::Scale() const {
    if (m_zoom) return *m_zoom;
    const QSize picture = PictureSize(true);
    if (picture.isEmpty()) return 1.0;
    const double fit = std::min(static_cast<double>(width()) / picture.width(),
                                static_cast<double>(height()) / picture.height());
    return std::clamp(fit, 1e-3, 1.0);
}

void CLumetryView::OnTimer() {
    // The accumulator passes and the document's message boxes process events, so a tick can
    // arrive while one runs; it is dropped, not postponed.
    if (s_bInTimer) return;
    s_bInTimer = true;
    SyncEraseMode();

    CLumetryDoc& doc = *m_pDoc;
    if (doc.m_image.HasBitmap()) {
        doc.OnNewFrame(m_pSource != nullptr ? m_pSource->GetFrame() : nullptr);
        CheckSourceDuringTest();
    } else if (CaptureExists()) {
        doc.m_image.SetFromDib(m_pSource->GetFrame());
        update();
    } else {
        // The sample picture is tried once a program run, found or not.
        if (!s_bSampleLoaded) {
            doc.m_image.LoadBmp(m_strSampleFile);
            s_bSampleLoaded = true;
        }
        update();
    }

    s_bInTimer = false;
    FollowSamplingPlan();
    emit Ticked();
}

void CLumetryView::CheckSourceDuringTest() {
    CLumetryDoc& doc = *m_pDoc;
    if (!m_pSource || !doc.m_bTestRunning) return;
    // A camera whose server went away delivers nothing more: the test cannot go on.
    if (const std::string failure = m_pSource->Failure(); !failure.empty()) {
        doc.OnSourceFailed(failure);
        return;
    }
    // Automatic exposure (or gain, white balance, a frame rate that stretches the exposure)
    // changes the very brightness the test regulates: said once a test, naming the controls.
    if (m_nAutomaticsCheckedRun == doc.m_test.nStarted) return;
    m_nAutomaticsCheckedRun = doc.m_test.nStarted;
    const std::vector<std::string> on = m_pSource->AutomaticsOn();
    if (on.empty()) return;
    std::string list;
    for (const std::string& name : on) list += (list.empty() ? "" : ", ") + name;
    doc.Host().MessageBox("The camera runs with automatic controls during the test: " + list +
                          ". They change the brightness the test holds by the knife, so the "
                          "readings may be wrong. File > Source... > Fix Exposure switches them "
                          "off; the ones listed could not be locked.");
}

QSize CLumetryView::sizeHint() const {
    const QSize picture = PictureSize(true);
    if (picture.isEmpty()) return QSize(640, 480);
    return m_zoom ? picture * *m_zoom : picture;
}

QSize CLumetryView::PictureSize(bool pictureWithoutSums) const {
    if (CaptureExists()) {
        const CSize s = m_pSource->GetFrameSize();
        return {std::max(s.cx, 0), std::max(s.cy, 0)};
    }
    const CIntensityBitmap& image = m_pDoc->m_image;
    if (!image.HasSums() && !(pictureWithoutSums && image.HasBitmap())) return {};
    const CSize s = image.GetSize();
    return {std::max(s.cx, 0), std::max(s.cy, 0)};
}

void CLumetryView::FitToPicture(const QSize& size) {
    m_fittedPicture = size;
    const QSize want = m_zoom ? size * *m_zoom : size;
    // At a fixed zoom the view keeps the picture's size and its window scrolls it; at Fit it
    // takes whatever room it has.
    setMinimumSize(m_zoom ? want : size.boundedTo(kFitMinimum));
    QWidget* frame = window();
    // Inside the main window the view sits in a scroll area: that is what the window sizes.
    auto* scroller = parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget())
                                    : nullptr;
    QWidget* outer = scroller ? static_cast<QWidget*>(scroller) : this;
    // The frame's extra (menu bar, status bar, panes) is what it measures beyond the view now;
    // the frame keeps it around the resized view.
    QSize extra;
    if (frame != this) {
        // A frame not yet shown has not placed the view; its layout does that now, so the
        // view's size is the frame's client area before it is measured.
        if (QLayout* layout = frame->layout()) {
            layout->invalidate();
            layout->activate();
        }
        extra = (frame->size() - outer->size()).expandedTo(QSize(0, 0));
    }
    // Within the screen's available area, whatever the camera: the picture scales down
    // into the room there is (a 4K camera on a full-HD screen).
    QSize target = want + extra;
    QRect available;
    if (QScreen* screen = frame->screen()) {
        available = screen->availableGeometry();
        const QSize decoration =
            frame->isVisible() ? (frame->frameGeometry().size() - frame->size()).expandedTo(QSize(0, 0))
                               : QSize();
        target = target.boundedTo(available.size() - decoration)
                     .expandedTo(frame->minimumSizeHint().boundedTo(available.size()));
    }
    const QSize inner = (target - extra).expandedTo(QSize(1, 1));
    if (frame != this) {
        outer->resize(inner);
        if (scroller) resize(m_zoom ? want.expandedTo(inner) : inner);
    }
    updateGeometry();
    if (frame == this) {
        resize(inner);
    } else {
        frame->resize(target);
    }
    // A window reaching past the available area comes back into it.
    if (available.isValid() && frame->isVisible()) {
        QRect g = frame->frameGeometry();
        if (g.right() > available.right()) g.moveRight(available.right());
        if (g.bottom() > available.bottom()) g.moveBottom(available.bottom());
        if (g.left() < available.left()) g.moveLeft(available.left());
        if (g.top() < available.top()) g.moveTop(available.top());
        if (g.topLeft() != frame->frameGeometry().topLeft()) frame->move(g.topLeft());
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CLumetryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter);
}

void CLumetryView::Draw(QPainter& painter) {
    const CLumetryDoc& doc = *m_pDoc;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);

    if (!CaptureExists()) {
        // The erase of a view without camera: the window background (QPalette::Base, the
        // system's window colour), then the message in the button-shadow colour, which Qt
        // keeps in QPalette::Dark.
        painter.fillRect(rect(), palette().color(QPalette::Base));
        const QFont previous = painter.font();
        QFont font(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(24);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromLatin1(kNotReadyText));
        // Below it, in smaller type: which device was tried, why it failed, what helps.
        const std::string detail =
            m_pCaptureHost ? m_pCaptureHost->NotReadyDetail(m_pSource) : std::string();
        if (!detail.empty()) {
            QFont small = font;
            small.setPixelSize(13);
            painter.setFont(small);
            const QRect below(rect().left() + 16, rect().center().y() + 24, rect().width() - 32,
                              rect().height() / 2 - 24);
            painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                             QString::fromStdString(detail));
        }
        // The font goes back; the colour and the transparent background stay for the texts
        // over the picture.
        painter.setFont(previous);
    } else {
        // A fresh paint context: black text on a white, opaque text background.
        painter.setPen(QPen(Qt::black));
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
    }

    const CIntensityBitmap& image = doc.m_image;
    if (!image.HasBitmap()) return;

    const CSize size = image.GetSize();
    const double s = Scale();
    // Picture pixels to view pixels; at 1:1 the very coordinates.
    const auto P = [s](int64_t v) -> int64_t {
        return s == 1.0 ? v : static_cast<int64_t>(std::floor(static_cast<double>(v) * s));
    };
    if (const CImageRows<const uint32_t> rows = image.PictureRows()) {
        // The picture's words are 0x00RRGGBB (RGB32 ignores the top byte), its rows stored
        // bottom row first, which no QImage describes.
        const qsizetype stride = static_cast<qsizetype>(rows.Width()) * 4;
        if (s == 1.0) {
            // At 1:1 a row at a time, each a plain copy (a flipped drawing of the whole went
            // through Qt's scaling, 2.5 times slower); only the rows the painter may touch.
            int first = 0, last = rows.Height() - 1;
            if (painter.hasClipping()) {
                const QRect clip = painter.clipBoundingRect().toAlignedRect();
                first = std::max(first, clip.top());
                last = std::min(last, clip.bottom());
            }
            for (int y = first; y <= last; ++y) {
                const QImage row(reinterpret_cast<const uchar*>(rows.Row(y)), rows.Width(), 1,
                                 stride, QImage::Format_RGB32);
                painter.drawImage(QPoint(0, y), row);
            }
        } else {
            // Scaled, it goes through Qt's scaling anyway: the stored rows drawn upside down.
            // Scaled down smoothly; enlarged by whole pixels, so 2:1 stays sharp.
            const QImage stored(reinterpret_cast<const uchar*>(rows.Storage()), rows.Width(),
                                rows.Height(), stride, QImage::Format_RGB32);
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, s < 1.0);
            painter.translate(0.0, size.cy * s);
            painter.scale(s, -s);
            painter.drawImage(QPoint(0, 0), stored);
            painter.restore();
        }
        // Beside and below a picture smaller than the view, the view's own dark grey, so the
        // picture's edge shows.
        const QRect shown(0, 0, static_cast<int>(P(size.cx)), static_cast<int>(P(size.cy)));
        const QColor around(48, 48, 48);
        if (shown.right() + 1 < width())
            painter.fillRect(QRect(shown.right() + 1, 0, width() - shown.width(), height()), around);
        if (shown.bottom() + 1 < height())
            painter.fillRect(QRect(0, shown.bottom() + 1, shown.width(), height() - shown.height()), around);
    }

    // Texts are placed by their top-left corner.
    const auto textOut = [&painter](int x, int y, const QString& text) {
        painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    };

    const double roc = doc.m_pStage ? doc.m_pStage->m_dRocPos : 0.0;
    textOut(20, 20, QString::asprintf("ROC: %5.3f", roc));
    if (doc.m_nMode == kModeSampling) {
        const int frames = doc.m_sampling.FramesPerSample();
        const QString text = QString::asprintf("Sampling frame %d of %d ...",
                                               frames + 1 - doc.m_nFramesLeft, frames);
        // At its place over a picture of 640 pixels or more; over a smaller one it keeps
        // inside the picture.
        const int shown = static_cast<int>(P(size.cx));
        const int x = shown >= 640
                          ? 460
                          : std::max(20, shown - painter.fontMetrics().horizontalAdvance(text) - 20);
        textOut(x, 20, text);
    }

    const int64_t cx = doc.m_nCenterX;
    const int64_t cy = doc.m_nCenterY;
    const int r = doc.m_nRadiusPx;
    if (doc.m_bShowFrame) {
        painter.setBrush(Qt::NoBrush);  // hollow
        FrameRectangle(painter, Qt::white, P(cx - r), P(cy - r), P(cx + r), P(cy + r));
        if (const auto ro = ScaledPixels(r, doc.m_dObstructionRadius, doc.m_dMirrorRadius))
            FrameRectangle(painter, Qt::white, P(cx - *ro), P(cy - *ro), P(cx + *ro), P(cy + *ro));
        textOut(20, 50, QString::asprintf("Avg:%d", doc.m_nBrightness));
    }

    if (doc.m_bShowGraph) {
        const QRect clip(0, 0, painter.device()->width(), painter.device()->height());
        QPolygon pixels;
        AppendLine(pixels, P(cx - r), P(cy), P(cx + r), P(cy), clip);  // the axis

        // The arrays hold one entry a zone; the outermost zone is not part of the graph.
        const int n = std::clamp(doc.m_nZones, 0, kMaxZones);
        if (n >= 2 && doc.m_pZoneDiff && doc.m_pZoneRadius) {
            int64_t prevX = 0, prevD = 0;
            for (int i = 0; i <= n - 2; ++i) {
                const auto x = ScaledPixels(r, doc.m_pZoneRadius[i], doc.m_dMirrorRadius);
                if (!x) break;
                const int64_t d = doc.m_pZoneDiff[i];
                if (i > 0) {
                    // Right half: a brighter right side is plotted above the axis; the left
                    // half is the same curve turned about the centre.
                    AppendLine(pixels, P(cx + prevX), P(cy - prevD), P(cx + *x), P(cy - d), clip);
                    AppendLine(pixels, P(cx - prevX), P(cy + prevD), P(cx - *x), P(cy + d), clip);
                }
                prevX = *x;
                prevD = d;
            }
        }
        painter.setPen(QPen(Qt::white, 0));
        painter.drawPoints(pixels);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands and keys

void CLumetryView::OnCaptureFormat() {
    if (!CaptureExists()) return;
    // The program's dialog for this kind of source.
    if (m_pCaptureHost) m_pCaptureHost->ShowFormatDialog(*m_pSource, this);
    // The dialog may have changed the frame size.
    OnUpdate();
}

void CLumetryView::OnCaptureSource() {
    // Without a ready camera the dialog can still pick another one.
    if (!SourceCanBeChosen()) return;
    if (m_pCaptureHost) m_pCaptureHost->ShowSourceDialog(*m_pSource, this);
    // The dialog may have changed the frame size, or set a camera up.
    OnUpdate();
}

void CLumetryView::AdjustMirror(int dx, int dy, int dr) {
    // The document re-measures the brightness inside the moved disc.
    m_pDoc->AdjustMirror(dx, dy, dr);
    update();
}

void CLumetryView::OnMirrorBigger() { AdjustMirror(0, 0, 1); }
void CLumetryView::OnMirrorSmaller() { AdjustMirror(0, 0, -1); }
void CLumetryView::OnMirrorUp() { AdjustMirror(0, -1, 0); }
void CLumetryView::OnMirrorDown() { AdjustMirror(0, 1, 0); }
void CLumetryView::OnMirrorLeft() { AdjustMirror(-1, 0, 0); }
void CLumetryView::OnMirrorRight() { AdjustMirror(1, 0, 0); }

void CLumetryView::keyPressEvent(QKeyEvent* event) {
    // Until the mirror is found every key is swallowed.
    if (!m_pDoc->m_bMirrorFound) {
        event->accept();
        return;
    }
    // Each key press (auto-repeat included) moves by one pixel.
    switch (event->key()) {
    case Qt::Key_PageUp: OnMirrorBigger(); break;
    case Qt::Key_PageDown: OnMirrorSmaller(); break;
    case Qt::Key_Up: OnMirrorUp(); break;
    case Qt::Key_Down: OnMirrorDown(); break;
    case Qt::Key_Left: OnMirrorLeft(); break;
    case Qt::Key_Right: OnMirrorRight(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// What the figures over the picture mean

QString CLumetryView::ExplainAt(const QPoint& pos) const {
    const CLumetryDoc& doc = *m_pDoc;
    if (!doc.m_image.HasBitmap()) return {};
    const QFontMetrics metrics(font());
    const auto textRect = [&metrics](int x, int y, const QString& text) {
        return QRect(x, y, metrics.horizontalAdvance(text), metrics.height()).adjusted(-4, -4, 4, 4);
    };
    const double roc = doc.m_pStage ? doc.m_pStage->m_dRocPos : 0.0;
    if (textRect(20, 20, QString::asprintf("ROC: %5.3f", roc)).contains(pos))
        return QStringLiteral(
            "ROC: where the ROC axis stands, in mm on the stand's own scale. ROC > Adjust tells "
            "the program where it stands; a test moves it by the ROC increment.");
    if (doc.m_bShowFrame && textRect(20, 50, QString::asprintf("Avg:%d", doc.m_nBrightness)).contains(pos))
        return QStringLiteral(
                   "Avg: the mean brightness inside the mirror frame, in grey levels from 0 "
                   "(black) to 255 (white), the mean of blue, green and red. A test holds it at "
                   "%1 \u00b1 %2 with the knife.")
            .arg(doc.m_nTargetBrightness)
            .arg(doc.m_nTolerance);
    const double s = Scale();
    const QPointF p(pos.x() / s, pos.y() / s);  // in picture pixels
    const double cx = doc.m_nCenterX, cy = doc.m_nCenterY, r = doc.m_nRadiusPx;
    const bool overMirror = std::abs(p.x() - cx) <= r + 4 && std::abs(p.y() - cy) <= r + 4;
    if (doc.m_bShowGraph && overMirror)
        return QStringLiteral(
            "The intensity graph: each zone's brightness difference, the right half of its "
            "circle minus the left half, in grey levels, one picture pixel a level. It is drawn "
            "at the zone's radius: right of the centre above the white axis when the right side "
            "is brighter, and turned about the centre to the left. A zone whose point lies on "
            "the axis is at its null.");
    if (doc.m_bShowFrame && overMirror)
        return QStringLiteral(
            "The mirror frame, as Mirror > Find Mirror found it; Page Up and Page Down make it "
            "bigger and smaller, the cursor keys move it, one picture pixel a key. The inner "
            "square marks the central obstruction.");
    return {};
}

bool CLumetryView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ExplainAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Long enough to be read: the tooltip stays while the pointer rests on the figure.
            QToolTip::showText(help->globalPos(), text, this, QRect(), 30000);
        }
        return true;
    }
    return QWidget::event(event);
}
