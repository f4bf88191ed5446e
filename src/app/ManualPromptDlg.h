// The prompt of a manual axis: what to move, by how much and which way, in mm; for the knife
// of a running test, a live brightness meter against the band it must reach. During a test
// the prompt can pause the test (its clock stops) and abort it; outside one it can be
// cancelled. On the virtual stand the knife can be turned from the prompt.
#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

// A bar from 0 to 255 grey levels with the band shaded: the brightness green inside it, red
// outside.
class CBrightnessMeter : public QWidget {
    Q_OBJECT
public:
    CBrightnessMeter(int low, int high, QWidget* parent = nullptr);
    void SetValue(std::optional<int> value);
    std::optional<int> Value() const { return m_value; }
    bool InBand() const { return m_value && *m_value >= m_nLow && *m_value <= m_nHigh; }
    QSize sizeHint() const override { return {360, 34}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_nLow, m_nHigh;
    std::optional<int> m_value;
};

class CManualPromptDlg : public QDialog {
    Q_OBJECT
public:
    enum class EAnswer { Done, Aborted, Cancelled };

    // heading: what to do, in a sentence with its units; detail: where the axis ends, the
    // test's step and time. inTest: Pause and Abort (else Cancel).
    CManualPromptDlg(const QString& heading, const QString& detail, bool inTest,
                     QWidget* parent = nullptr);

    // The live meter: `read` gives the brightness of the current frame (nothing when there is
    // none), read every `ms`; `advice` turns it into the instruction under the bar.
    void AddMeter(int low, int high, std::function<std::optional<int>()> read,
                  std::function<QString(std::optional<int>)> advice, int ms = 150);
    // Buttons that turn the knife of a stand the program moves itself: `turn` with the
    // signed distance in mm (positive brighter).
    void AddKnifeWheel(std::function<void(double mm)> turn);
    // The test's time, shown beneath the detail; refreshed while the prompt is open.
    void SetTimeSource(std::function<QString()> time);
    // Called with true when the user pauses, false when the test resumes.
    void SetPauseHandler(std::function<void(bool paused)> pause) { m_pause = std::move(pause); }

    EAnswer Answer() const { return m_eAnswer; }
    // Seconds the prompt was open and not paused: the user's time for this move.
    double WorkedSeconds() const;
    bool Paused() const { return m_bPaused; }

    QPushButton* DoneButton() const { return m_pDone; }
    QPushButton* PauseButton() const { return m_pPause; }
    QPushButton* AbortButton() const { return m_pAbort; }
    CBrightnessMeter* Meter() const { return m_pMeter; }
    QLabel* HeadingLabel() const { return m_pHeading; }
    QLabel* DetailLabel() const { return m_pDetail; }
    QLabel* AdviceLabel() const { return m_pAdvice; }

protected:
    void reject() override;  // Escape and the window's close: Cancel outside a test

private:
    void Finish(EAnswer answer);
    void TogglePause();
    void Poll();

    QLabel* m_pHeading = nullptr;
    QLabel* m_pDetail = nullptr;
    QLabel* m_pTime = nullptr;
    QLabel* m_pAdvice = nullptr;
    CBrightnessMeter* m_pMeter = nullptr;
    QWidget* m_pWheel = nullptr;
    QPushButton* m_pDone = nullptr;
    QPushButton* m_pPause = nullptr;
    QPushButton* m_pAbort = nullptr;
    bool m_bInTest = false;
    bool m_bPaused = false;
    EAnswer m_eAnswer = EAnswer::Cancelled;
    std::function<std::optional<int>()> m_read;
    std::function<QString(std::optional<int>)> m_advice;
    std::function<QString()> m_time;
    std::function<void(bool)> m_pause;
    QTimer m_poll;
    QElapsedTimer m_open;
    qint64 m_nPausedMs = 0;
    qint64 m_nPausedAt = 0;
};
