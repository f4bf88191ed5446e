#include "StatusPanel.h"

#include <cmath>
#include <memory>

#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "AppCaptureHost.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"

namespace {

constexpr int kBarSteps = 1000;

// Every tick refreshes the bar: a label is touched only when it changes, so a tick of 20 ms
// costs no restyling.
void SetAlarm(QLabel* label, bool alarm) {
    // A failure is to be seen at a glance.
    const QString style = alarm ? QStringLiteral("color: #c00000; font-weight: bold;") : QString();
    if (label->styleSheet() != style) label->setStyleSheet(style);
}

void ShowState(QLabel* label, const std::string& text, bool ok) {
    const QString shown = QString::fromStdString(text);
    if (label->text() != shown) label->setText(shown);
    SetAlarm(label, !ok);
}

void SetToolTip(QLabel* label, const std::string& text) {
    const QString tip = QString::fromStdString(text);
    if (label->toolTip() != tip) label->setToolTip(tip);
}

std::string Recorded(const STestProgress& p) {
    return std::to_string(p.nRecorded) + " of " + std::to_string(p.nSteps) + " steps recorded";
}

}  // namespace

CStatusPanel::CStatusPanel(CLumetryDoc& doc, CLumetryView& view, QStatusBar& bar)
    : QObject(&bar), m_doc(doc), m_view(view) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return static_cast<double>(timer->nsecsElapsed()) * 1e-9; };

    m_pTest = new QLabel(&bar);
    m_pTest->setObjectName("testStatus");
    // A long reason must not widen the window: the label gives way, its tooltip keeps it all.
    m_pTest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pTest->installEventFilter(this);
    m_pBar = new QProgressBar(&bar);
    m_pBar->setObjectName("testProgress");
    m_pBar->setRange(0, kBarSteps);
    m_pBar->setMaximumWidth(160);
    m_pBar->setVisible(false);
    m_pTime = new QLabel(&bar);
    m_pTime->setObjectName("testTime");
    m_pStand = new QLabel(&bar);
    m_pStand->setObjectName("standStatus");
    m_pCamera = new QLabel(&bar);
    m_pCamera->setObjectName("cameraStatus");
    bar.addWidget(m_pTest, 1);
    bar.addWidget(m_pBar);
    bar.addWidget(m_pTime);
    bar.addPermanentWidget(m_pStand);
    bar.addPermanentWidget(m_pCamera);
    Refresh();
}

bool CStatusPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pTest && event->type() == QEvent::Resize) FitTestText();
    return QObject::eventFilter(watched, event);
}

void CStatusPanel::ShowTest(const std::string& text, bool ok, const std::string& tip) {
    const QString full = QString::fromStdString(text);
    const QString more = QString::fromStdString(tip);
    SetAlarm(m_pTest, !ok);
    if (full == m_strTest && more == m_strTestTip) return;
    m_strTest = full;
    m_strTestTip = more;
    FitTestText();
}

void CStatusPanel::FitTestText() {
    // Cut at the end with an ellipsis rather than mid-letter; the tooltip keeps it whole.
    const int width = m_pTest->width() - 2 * m_pTest->margin();
    const QString shown = m_pTest->isVisible() && width > 0
                              ? m_pTest->fontMetrics().elidedText(m_strTest, Qt::ElideRight, width)
                              : m_strTest;
    if (m_pTest->text() != shown) m_pTest->setText(shown);
    const QString tip = !m_strTestTip.isEmpty() ? m_strTestTip : shown == m_strTest ? QString() : m_strTest;
    if (m_pTest->toolTip() != tip) m_pTest->setToolTip(tip);
}

double CStatusPanel::Elapsed() const {
    const double now = m_clock();
    return now - m_dStart - m_dPaused - (m_dPausedAt >= 0 ? now - m_dPausedAt : 0.0);
}

void CStatusPanel::SetPaused(bool paused) {
    if (paused == Paused()) return;
    if (paused) {
        m_dPausedAt = m_clock();
    } else {
        m_dPaused += m_clock() - m_dPausedAt;
        m_dPausedAt = -1.0;
    }
    Refresh();
}

void CStatusPanel::AddHandTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    ++m_hand.nAnswered;
    m_hand.dSeconds += seconds;
}

void CStatusPanel::TestStarted() {
    m_dStart = m_clock();
    m_dPaused = 0.0;
    m_dPausedAt = -1.0;
    m_hand = {};
    m_started = QDateTime::currentDateTime();
    m_bShowingTest = true;
    Refresh();
}

void CStatusPanel::TestEnded(EOutcome outcome, const std::string& reason) {
    m_bShowingTest = false;
    m_bOutcomeShown = true;
    const STestProgress p = TestProgress(m_doc);
    const std::string took = FormatDuration(Elapsed());
    std::string text, tip;
    bool ok = true;
    switch (outcome) {
    case EOutcome::Completed: {
        text = "Test completed: " + std::to_string(p.nRecorded) + " steps in " + took;
        // The sequence writes the report into the working directory; it is named only when it
        // is really there from this test.
        const QFileInfo report(QString::fromUtf8(kReportFileName));
        if (report.isFile() && report.lastModified() >= m_started.addSecs(-2))
            text += ". Report: " + report.absoluteFilePath().toStdString();
        else
            text += ". The report could not be written";
        break;
    }
    case EOutcome::Aborted:
        text = "Test aborted after " + took + ", " + Recorded(p);
        break;
    case EOutcome::Stopped:
        // The reason is long (the message and the log have it whole): the tooltip keeps it.
        text = "Test stopped after " + took + ", " + Recorded(p);
        tip = reason;
        ok = false;
        break;
    }
    m_pBar->setVisible(false);
    m_pTime->clear();
    ShowTest(text, ok, tip);
    Refresh();
}

void CStatusPanel::Refresh() {
    const SStandStatus stand = StandStatus(*m_doc.m_pStage);
    ShowState(m_pStand, stand.text, stand.bOk);
    SetToolTip(m_pStand, stand.detail);
    bool cameraOk = false;
    std::string why;
    const std::string camera = CAppCaptureHost::SourceStatus(m_view.GetFrameSource(), &cameraOk, &why);
    ShowState(m_pCamera, camera, cameraOk);
    SetToolTip(m_pCamera, why);
    // Until a test has run, the line says why the camera is not ready (the sample picture may
    // cover the not-ready text in the view).
    if (!m_bShowingTest && !m_bOutcomeShown) {
        // The first line, what failed; all of it, what helps too, in the tooltip.
        if (cameraOk) ShowTest({}, true);
        else ShowTest(why.substr(0, why.find('\n')), false, why);
    }

    const STestProgress p = TestProgress(m_doc);
    if (!p.bRunning || !m_bShowingTest) return;
    ShowTest(TestStepText(p) + ": " + TestPhaseText(p), true);
    m_pBar->setVisible(true);
    m_pBar->setValue(static_cast<int>(p.dFraction * kBarSteps));
    const double elapsed = Elapsed();
    std::string time = FormatDuration(elapsed);
    // Each manual axis asks once a ROC step: the ROC move, and the knife set by hand.
    SHandPace hand = m_hand;
    hand.nPromptsPerStep = (m_doc.m_pStage->m_bRocAuto ? 0 : 1) + (m_doc.m_pStage->m_bKnifeAuto ? 0 : 1);
    if (const auto left = EstimateSecondsLeft(p, elapsed, m_view.TickInterval() / 1000.0, hand))
        time += ", about " + FormatDuration(*left) + " left";
    if (Paused()) time += ", paused";
    if (m_pTime->text() != QString::fromStdString(time)) m_pTime->setText(QString::fromStdString(time));
}
