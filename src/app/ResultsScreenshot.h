// `zonalyze --simulate --screenshot-results FILE`: a whole test on the virtual stand, driven
// through the window's own commands at the pace of the view's ticks as a user would run it
// (Collect Samples, Find Mirror, both axes Automatic, Start Test), then the results window
// that the completed test opened, saved as FILE.
#pragma once

#include <string>

#include <QObject>

class CMainFrame;

class CResultsScreenshot : public QObject {
    Q_OBJECT
public:
    CResultsScreenshot(CMainFrame& frame, std::string path, QObject* parent = nullptr);

    // Starts with the first sample; Finished follows when the picture is saved or cannot be.
    void Start();

signals:
    // 0 with the picture saved; 1 when the test did not complete or nothing was written (the
    // reason went to standard error).
    void Finished(int exitCode);

private:
    enum class EPhase { kIdle, kSampling, kTesting, kDone };

    void OnTick();
    void StartTest();
    void Save();
    void Fail(const std::string& why);

    CMainFrame& m_frame;
    std::string m_strPath;
    EPhase m_ePhase = EPhase::kIdle;
};
