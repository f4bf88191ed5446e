/*
 * Shows a modal prompt that times a manual move and, when asked, follows it with a live brightness
 * bar. The constructor builds the fixed parts and starts m_open; AddMeter, AddKnifeWheel and
 * SetTimeSource then insert or reveal theirs and may be called in either order. The m_poll timer
 * drives Poll, which passes a reading to the meter and then takes the advice colour from the
 * meter's own band test. The buttons and Escape meet in Finish, which ends a pause, stops the
 * polling and records the answer before the dialog closes.
 */
#include "ManualPromptDlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "QtDocHost.h"

namespace {

const QColor kGreen(40, 160, 60);
const QColor kRed(200, 40, 40);

}  // namespace

CBrightnessMeter::CBrightnessMeter(int low, int high, QWidget* parent)
    : QWidget(parent), m_nLow(low), m_nHigh(high) {
    setMinimumSize(240, 30);
    setToolTip(QString("The mean brightness inside the mirror frame, live, from 0 (black) to 255 "
                       "(white) grey levels; the shaded band, %1 to %2, is where the test "
                       "records.")
                   .arg(low)
                   .arg(high));
}

void CBrightnessMeter::SetValue(std::optional<int> value) {
    // Two empty readings also compare equal, so a meter without a frame is not repainted at every
    // poll.
    if (value == m_value) return;
    m_value = value;
    update();
}

void CBrightnessMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Room either side for the scale's end labels.
    const QRect bar = rect().adjusted(12, 1, -14, -14);
    // Maps a grey level to a pixel in integer steps. At the hinted width of 360 the bar starts at
    // 12 and is 334 wide, so level 128 falls at 12 + 334 * 128 / 255 = 179. The clamp keeps a
    // level outside 0 to 255 at the ends of the scale.
    auto x = [&](int level) { return bar.left() + bar.width() * std::clamp(level, 0, 255) / 255; };
    p.fillRect(bar, QColor(235, 235, 235));
    p.fillRect(QRect(QPoint(x(m_nLow), bar.top()), QPoint(x(m_nHigh), bar.bottom())), QColor(170, 225, 170));
    // Without a reading only the band and the scale are drawn. The value bar leaves a quarter of
    // the height free above and below, so the shaded band stays visible behind it.
    if (m_value) {
        const bool in = InBand();
        p.fillRect(QRect(QPoint(bar.left(), bar.top() + bar.height() / 4),
                         QPoint(x(*m_value), bar.bottom() - bar.height() / 4)),
                   in ? kGreen : kRed);
    }
    p.setPen(Qt::black);
    p.drawRect(bar);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    p.setFont(f);
    for (int level : {0, 64, 128, 192, 255})
        p.drawText(QRect(x(level) - 20, bar.bottom() + 1, 40, 13), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(level));
}

CManualPromptDlg::CManualPromptDlg(const QString& heading, const QString& detail, bool inTest,
                                   QWidget* parent)
    : QDialog(parent), m_bInTest(inTest) {
    setWindowTitle(inTest ? "Move by hand - the test waits" : "Move by hand");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_pHeading = new QLabel(heading, this);
    m_pHeading->setObjectName("promptHeading");
    m_pHeading->setWordWrap(true);
    QFont big = m_pHeading->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    m_pHeading->setFont(big);
    layout->addWidget(m_pHeading);
    m_pDetail = new QLabel(detail, this);
    m_pDetail->setObjectName("promptDetail");
    m_pDetail->setWordWrap(true);
    layout->addWidget(m_pDetail);
    m_pTime = new QLabel(this);
    m_pTime->setObjectName("promptTime");
    m_pTime->setVisible(false);
    layout->addWidget(m_pTime);

    // The dialog connects each button's own click and not the box's accepted and rejected signals,
    // so the roles here only affect how the buttons are arranged.
    auto* buttons = new QDialogButtonBox(this);
    m_pDone = buttons->addButton("Done", QDialogButtonBox::AcceptRole);
    m_pDone->setDefault(true);
    m_pDone->setToolTip("The move is made: the program goes on.");
    connect(m_pDone, &QPushButton::clicked, this, [this] { Finish(EAnswer::Done); });
    if (inTest) {
        m_pPause = buttons->addButton("Pause", QDialogButtonBox::ActionRole);
        m_pPause->setToolTip("Stops the test's clock until you resume; the move waits.");
        connect(m_pPause, &QPushButton::clicked, this, [this] { TogglePause(); });
        m_pAbort = buttons->addButton("Abort Test", QDialogButtonBox::DestructiveRole);
        m_pAbort->setToolTip("Ends the test here; no axis moves.");
        connect(m_pAbort, &QPushButton::clicked, this, [this] { Finish(EAnswer::Aborted); });
    } else {
        m_pAbort = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
        m_pAbort->setToolTip("The move is not made.");
        connect(m_pAbort, &QPushButton::clicked, this, [this] { Finish(EAnswer::Cancelled); });
    }
    layout->addWidget(buttons);
    connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
    // The user's time counts from construction, not from the moment the dialog is shown.
    m_open.start();
}

void CManualPromptDlg::AddMeter(int low, int high, std::function<std::optional<int>()> read,
                                std::function<QString(std::optional<int>)> advice, int ms) {
    m_read = std::move(read);
    m_advice = std::move(advice);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Placing the meter relative to the time label, not at the end, keeps it above the knife wheel
    // and the buttons even when the wheel was added first.
    const int at = layout->indexOf(m_pTime) + 1;
    m_pMeter = new CBrightnessMeter(low, high, this);
    m_pMeter->setObjectName("brightnessMeter");
    layout->insertWidget(at, m_pMeter);
    m_pAdvice = new QLabel(this);
    m_pAdvice->setObjectName("meterAdvice");
    m_pAdvice->setWordWrap(true);
    layout->insertWidget(at + 1, m_pAdvice);
    // This replaces the slower interval if SetTimeSource has already started the timer; in the
    // opposite order SetTimeSource leaves this one alone.
    m_poll.setInterval(ms);
    m_poll.start();
    // Fills the bar and the advice at once, so they are not blank until the first tick.
    Poll();
}

void CManualPromptDlg::AddKnifeWheel(std::function<void(double mm)> turn) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    m_pWheel = new QWidget(this);
    m_pWheel->setObjectName("knifeWheel");
    auto* row = new QHBoxLayout(m_pWheel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel("The virtual knife:", m_pWheel));
    struct SStep {
        const char* label;
        double mm;
        const char* tip;
    };
    for (const SStep& s : {SStep{"<< 1/100 mm IN", -0.01, "into the beam, darker"},
                           SStep{"< 1/400 mm IN", -0.0025, "into the beam, darker"},
                           SStep{"1/400 mm OUT >", +0.0025, "out of the beam, brighter"},
                           SStep{"1/100 mm OUT >>", +0.01, "out of the beam, brighter"}}) {
        auto* b = new QPushButton(s.label, m_pWheel);
        // Push buttons in a dialog are auto-default; without this, one of these would take over
        // the Enter key from Done when it has the focus.
        b->setAutoDefault(false);
        b->setToolTip(QString("Turns the virtual stand's knife %1 mm %2.").arg(std::abs(s.mm)).arg(s.tip));
        const double mm = s.mm;
        connect(b, &QPushButton::clicked, this, [this, turn, mm] {
            turn(mm);
            // Reads the meter straight after the turn instead of waiting for the next tick.
            Poll();
        });
        row->addWidget(b);
    }
    // The button box is the last item of the layout, so count() - 1 puts the wheel just above it.
    layout->insertWidget(layout->count() - 1, m_pWheel);
}

void CManualPromptDlg::SetTimeSource(std::function<QString()> time) {
    m_time = std::move(time);
    // An empty function hides the label again.
    m_pTime->setVisible(static_cast<bool>(m_time));
    if (!m_poll.isActive()) {
        m_poll.setInterval(500);
        m_poll.start();
    }
    Poll();
}

void CManualPromptDlg::Poll() {
    // The time comes before the early return, because a prompt may have a time source and no
    // meter.
    if (m_time) m_pTime->setText(m_time());
    if (!m_pMeter || !m_read) return;
    const std::optional<int> value = m_read();
    m_pMeter->SetValue(value);
    if (m_advice) m_pAdvice->setText(m_advice(value));
    // InBand looks at the value stored by SetValue, so this must follow it. No reading counts as
    // outside the band and gives red.
    m_pAdvice->setStyleSheet(m_pMeter->InBand() ? QString("color: #1e7a32; font-weight: bold;")
                                                : QString("color: #a01e1e; font-weight: bold;"));
}

void CManualPromptDlg::TogglePause() {
    m_bPaused = !m_bPaused;
    if (m_bPaused) {
        m_nPausedAt = m_open.elapsed();
        m_pPause->setText("Resume");
        m_pPause->setToolTip("The test's clock runs again; make the move, then press Done.");
        // A move cannot be confirmed while the test's clock stands still; the user has to resume
        // first.
        m_pDone->setEnabled(false);
        setWindowTitle("Paused - the test waits");
    } else {
        m_nPausedMs += m_open.elapsed() - m_nPausedAt;
        m_pPause->setText("Pause");
        m_pPause->setToolTip("Stops the test's clock until you resume; the move waits.");
        m_pDone->setEnabled(true);
        setWindowTitle("Move by hand - the test waits");
    }
    // Called last, so a handler that asks Paused() or WorkedSeconds() sees the new state.
    if (m_pause) m_pause(m_bPaused);
}

double CManualPromptDlg::WorkedSeconds() const {
    // A pause still running is not in m_nPausedMs yet and is added here. Paused at 10 s and
    // resumed at 25 s, the sum is 15000 ms: asked at 20 s the result is 10, and at 30 s it is 15.
    const qint64 paused = m_nPausedMs + (m_bPaused ? m_open.elapsed() - m_nPausedAt : 0);
    return static_cast<double>(m_open.elapsed() - paused) / 1000.0;
}

void CManualPromptDlg::Finish(EAnswer answer) {
    if (m_bPaused) TogglePause();  // the clock runs again, whatever comes next
    m_poll.stop();
    m_eAnswer = answer;
    if (answer == EAnswer::Done) accept();
    else QDialog::reject();
}

void CManualPromptDlg::reject() {
    // Escape or the window's close: outside a test the move is not made; a test is ended only
    // by its Abort button, never by a stray key.
    if (!m_bInTest) Finish(EAnswer::Cancelled);
}
