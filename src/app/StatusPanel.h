// The main window's status bar: the running test (step, phase, a progress bar, time gone and
// left) or how the last one ended, the stand's serial line and the camera.
#pragma once

#include <functional>
#include <string>

#include <QDateTime>
#include <QObject>

#include "doc/DocProgress.h"

class CLumetryDoc;
class CLumetryView;
class QLabel;
class QProgressBar;
class QStatusBar;

class CStatusPanel : public QObject {
    Q_OBJECT
public:
    enum class EOutcome { Completed, Aborted, Stopped };

    CStatusPanel(CLumetryDoc& doc, CLumetryView& view, QStatusBar& bar);

    // Shows the document's state now.
    void Refresh();
    // The test has started: its clock runs from here.
    void TestStarted();
    // The test has ended; the text stays until the next test. reason: why it stopped.
    void TestEnded(EOutcome outcome, const std::string& reason = {});

    // Seconds of a monotonic clock; the tests set their own.
    void SetClock(std::function<double()> seconds) { m_clock = std::move(seconds); }
    // Seconds the test has run, without the time it was paused.
    double Elapsed() const;
    // A prompt paused the test: its clock stops until it resumes.
    void SetPaused(bool paused);
    bool Paused() const { return m_dPausedAt >= 0; }
    // A manual prompt of the running test was answered after `seconds` of the user's time.
    void AddHandTime(double seconds);
    const SHandPace& HandPace() const { return m_hand; }

    // The test's line in full; the label shows as much of it as fits, and all of it as its
    // tooltip when it does not.
    const QString& TestText() const { return m_strTest; }
    QLabel* TestLabel() const { return m_pTest; }
    QLabel* TimeLabel() const { return m_pTime; }
    QProgressBar* ProgressBar() const { return m_pBar; }
    QLabel* StandLabel() const { return m_pStand; }
    QLabel* CameraLabel() const { return m_pCamera; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // tip: what the tooltip says beyond the text; empty for the text itself when it is cut.
    void ShowTest(const std::string& text, bool ok, const std::string& tip = {});
    void FitTestText();

    CLumetryDoc& m_doc;
    CLumetryView& m_view;
    QLabel* m_pTest = nullptr;
    QProgressBar* m_pBar = nullptr;
    QLabel* m_pTime = nullptr;
    QLabel* m_pStand = nullptr;
    QLabel* m_pCamera = nullptr;
    std::function<double()> m_clock;
    double m_dStart = 0.0;
    double m_dPaused = 0.0;     // seconds of the running test spent paused
    double m_dPausedAt = -1.0;  // when the pause began; negative while not paused
    SHandPace m_hand;
    QDateTime m_started;
    bool m_bShowingTest = false;  // a test runs, as far as the panel has been told
    bool m_bOutcomeShown = false;  // the line tells how the last test ended
    QString m_strTest;
    QString m_strTestTip;
};
