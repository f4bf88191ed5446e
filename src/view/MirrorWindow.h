// The mirror window: the notebook of one mirror. Its tests in a table (date, orientation,
// P-V, RMS, Strehl, K, note), the surfaces laid over each other, what changed between two
// tests, the trend, both halves of a test, the astigmatism of the turned tests with its σ, and
// the surface in two dimensions as a false-colour map with a profile along any diameter.
// Saved as PNG or as a PDF report the way the results window saves its own.
#pragma once

#include "OutputCheck.h"
#include <string>
#include <vector>

#include <QWidget>

#include "mirror/MirrorAnalysis.h"
#include "mirror/MirrorNotebook.h"
#include "view/MirrorCharts.h"

class CDocHost;
class CSurfaceMapView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class CMirrorWindow : public QWidget {
    Q_OBJECT
public:
    explicit CMirrorWindow(CDocHost& host, QWidget* parent = nullptr);

    // A mirror file read and shown; false with the reason, the window as it was.
    bool Open(const std::string& path, std::string* error);
    // A new mirror file made (never over an existing one) and shown.
    bool Create(const std::string& path, const SMirrorInfo& mirror, std::string* error);
    bool IsOpen() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }
    const SMirrorNotebook& Notebook() const { return m_notebook; }
    const SMirrorAnalysis& Analysis() const { return m_analysis; }

    // A test's .lum content added at the end and the file saved; false with the reason, the
    // file and the window unchanged.
    bool AddTest(const std::vector<uint8_t>& lum, double orientationDeg, const std::string& note,
                 std::string* error);

    bool SavePng(const std::string& path, std::string* error);
    bool SavePdf(const std::string& path, std::string* error);
    // The buttons' command: asks for a name and saves there, unless the name is one of the
    // window's own inputs (the mirror file, the tests it names) or the check refuses it.
    void OnSave(bool pdf);
    void SetOutputCheck(OutputCheck check) { m_outputCheck = std::move(check); }

    // For the tests and the screenshot.
    QTableWidget* Table() const { return m_pTable; }
    QLabel* AstigmatismLabel() const { return m_pAstigmatism; }
    const CMirrorCharts& Charts() const { return m_charts; }
    CSurfaceMapView* Map() const { return m_pMap; }
    QSpinBox* AngleBox() const { return m_pAngle; }
    QPushButton* AddButton() const { return m_pAdd; }

    QSize sizeHint() const override { return {1400, 900}; }

signals:
    // The "Add Current Test" button: the host adds the program's test with AddTest.
    void AddCurrentTestRequested();

private:
    void Refresh();
    void FillTable();
    void UpdateCharts();
    bool Store(const SMirrorNotebook& notebook, std::string* error);

    CDocHost& m_host;
    OutputCheck m_outputCheck;
    std::string m_strPath;
    SMirrorNotebook m_notebook;
    SMirrorAnalysis m_analysis;
    CMirrorCharts m_charts;
    QLabel* m_pTitle = nullptr;
    QLabel* m_pAstigmatism = nullptr;
    QTableWidget* m_pTable = nullptr;
    QComboBox* m_pFrom = nullptr;
    QComboBox* m_pTo = nullptr;
    QComboBox* m_pHalvesOf = nullptr;
    QSpinBox* m_pAngle = nullptr;
    CSurfaceMapView* m_pMap = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pExclude = nullptr;
    QPushButton* m_pSavePng = nullptr;
    QPushButton* m_pSavePdf = nullptr;
};
