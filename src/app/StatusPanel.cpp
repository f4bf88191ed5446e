#include "StatusPanel.h"

#include <memory>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "AppCaptureHost.h"
#include "doc/LumetryDoc.h"
#include "view/LumetryView.h"

namespace {

constexpr int kBarSteps = 1000;

void ShowState(QLabel* label, const std::string& text, bool ok) {
    label->setText(QString::fromStdString(text));
    // A failure is to be seen at a glance.
    label->setStyleSheet(ok ? QString() : QStringLiteral("color: #c00000; font-weight: bold;"));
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

double CStatusPanel::Elapsed() const { return m_clock() - m_dStart; }

void CStatusPanel::TestStarted() {
    m_dStart = m_clock();
    m_started = QDateTime::currentDateTime();
    m_bShowingTest = true;
    Refresh();
}

void CStatusPanel::TestEnded(EOutcome outcome, const std::string& reason) {
    m_bShowingTest = false;
    const STestProgress p = TestProgress(m_doc);
    const std::string took = FormatDuration(Elapsed());
    std::string text;
    bool ok = true;
    switch (outcome) {
    case EOutcome::Completed: {
        text = "Test completed: " + std::to_string(p.nRecorded) + " steps in " + took;
        // The sequence writes the report into the working directory; it is named only when it
        // is really there from this test.
        const QFileInfo report(QString::fromUtf8(kReportFileName));
        if (report.exists() && report.lastModified() >= m_started.addSecs(-2))
            text += ". Report: " + report.absoluteFilePath().toStdString();
        else
            text += ". The report could not be written";
        break;
    }
    case EOutcome::Aborted:
        text = "Test aborted after " + took + ", " + Recorded(p);
        break;
    case EOutcome::Stopped:
        text = "Test stopped after " + took + ", " + Recorded(p) + ": " + reason;
        ok = false;
        break;
    }
    m_pBar->setVisible(false);
    m_pTime->clear();
    ShowState(m_pTest, text, ok);
    m_pTest->setToolTip(QString::fromStdString(text));
    Refresh();
}

void CStatusPanel::Refresh() {
    const SStandStatus stand = StandStatus(*m_doc.m_pStage);
    ShowState(m_pStand, stand.text, stand.bOk);
    m_pStand->setToolTip(QString::fromStdString(stand.detail));
    bool cameraOk = false;
    std::string why;
    const std::string camera = CAppCaptureHost::SourceStatus(m_view.GetFrameSource(), &cameraOk, &why);
    ShowState(m_pCamera, camera, cameraOk);
    m_pCamera->setToolTip(QString::fromStdString(why));

    const STestProgress p = TestProgress(m_doc);
    if (!p.bRunning || !m_bShowingTest) return;
    ShowState(m_pTest, TestStepText(p) + ": " + TestPhaseText(p), true);
    m_pTest->setToolTip(QString());
    m_pBar->setVisible(true);
    m_pBar->setValue(static_cast<int>(p.dFraction * kBarSteps));
    const double elapsed = Elapsed();
    std::string time = FormatDuration(elapsed);
    if (const auto left = EstimateSecondsLeft(p, elapsed, m_view.TickInterval() / 1000.0))
        time += ", about " + FormatDuration(*left) + " left";
    m_pTime->setText(QString::fromStdString(time));
}
