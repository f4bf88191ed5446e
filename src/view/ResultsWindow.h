// The results window: what the last test found and what it means for the mirror. The figures
// of the verdict in large type, a table per zone, the three plots, the wavelength, target
// conic and radius of curvature they are computed with (a change recomputes at once), and
// Save as PNG / PDF.
#pragma once

#include "OutputCheck.h"
#include <vector>

#include <QTimer>
#include <QWidget>

#include "view/ResultsCharts.h"
#include "view/ResultsModel.h"

class CDocHost;
class CLumetryDoc;
class CResultsTable;
class QChartView;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

class CResultsWindow : public QWidget {
    Q_OBJECT
public:
    // host: asks for the file names and tells of a failed save (not owned).
    explicit CResultsWindow(CDocHost& host, QWidget* parent = nullptr);

    // Takes the document's results (or why there are none) and shows them.
    void Load(const CLumetryDoc& doc);
    // Takes readings from outside a test (the readings editor, another program's file).
    void LoadReadings(const SReductionInput& readings, const std::string& title);
    // Reads an interferometer's wavefront (.wft or numpy .npz) and compares every reduction
    // with it from now on; false with the reason, the window unchanged.
    bool ImportWavefront(const std::string& path, std::string* error);
    // The button's command: asks for the file, imports it, tells of a failure.
    void OnImportWavefront();
    QLabel* WavefrontLabel() const { return m_pWavefront; }
    // The test shown belongs to this mirror's notebook, with this note: the report says so.
    // Forgotten once another test is loaded.
    void SetMirrorContext(const CLumetryDoc& doc, const std::string& mirror, const std::string& note);

    // The settings' boxes; setting one recomputes as the user's typing does.
    QDoubleSpinBox* WavelengthBox() const { return m_pWavelength; }
    QDoubleSpinBox* ConicBox() const { return m_pConic; }
    QDoubleSpinBox* RocBox() const { return m_pRoc; }
    QCheckBox* AcceptPartialBox() const { return m_pAcceptPartial; }
    // Lengths shown (and the ROC typed) in mm or inches; the figures stay the same.
    void SetUnit(ELengthUnit unit);
    QComboBox* UnitBox() const { return m_pUnit; }
    // While a setting changes, the σ figures come from a few draws; this finishes the full
    // count now instead of after the pause (saving does it first).
    void FinishRecompute();
    bool RecomputePending() const { return m_fullTimer.isActive(); }

    // Saves without asking; false with the reason (the old file is then whole).
    bool SavePng(const std::string& path, std::string* error);
    bool SavePdf(const std::string& path, std::string* error);
    // The buttons' commands: ask for a name, save, tell of a failure.
    void OnSavePng();
    void OnSavePdf();
    // Asked about every name the user chooses before anything is written (none: any name).
    void SetOutputCheck(OutputCheck check) { m_outputCheck = std::move(check); }

    const CResultsModel& Model() const { return m_model; }
    const CResultsCharts& Charts() const { return m_charts; }
    CResultsTable* Table() const { return m_pTable; }
    QLabel* ProblemLabel() const { return m_pProblem; }
    QLabel* VerdictLabel() const { return m_pVerdict; }
    // The value shown under a figure's caption ("P-V wavefront"); null for none of that name.
    QLabel* FigureValue(const QString& caption) const;
    QLabel* FigureDetail(const QString& caption) const;

    QSize sizeHint() const override { return {1000, 760}; }

signals:
    // The user chose another unit for the lengths.
    void UnitChanged(ELengthUnit unit);

private:
    // The test the mirror context belongs to: its file and the test run it came from.
    std::string m_strContextPath;
    int m_nContextRun = -1;
    struct SFigureLabels {
        QWidget* pBox = nullptr;
        QLabel* pCaption = nullptr;
        QLabel* pValue = nullptr;
        QLabel* pDetail = nullptr;
    };

    void BuildFigures(QWidget* parent);
    void OnSettingChanged();
    void Show();  // the model's state into the widgets
    void Save(const char* ext, const char* filter, bool pdf);

    CDocHost& m_host;
    OutputCheck m_outputCheck;
    CResultsModel m_model;
    CResultsCharts m_charts;
    QTimer m_fullTimer;
    QLabel* m_pHeading = nullptr;
    QLabel* m_pMirror = nullptr;
    QDoubleSpinBox* m_pWavelength = nullptr;
    QDoubleSpinBox* m_pConic = nullptr;
    QDoubleSpinBox* m_pRoc = nullptr;
    QCheckBox* m_pAcceptPartial = nullptr;
    QComboBox* m_pUnit = nullptr;
    SResultsSettings SettingsOfBoxes() const;
    QPushButton* m_pSavePng = nullptr;
    QPushButton* m_pSavePdf = nullptr;
    QWidget* m_pFigures = nullptr;
    std::vector<SFigureLabels> m_figures;
    QLabel* m_pVerdict = nullptr;
    QLabel* m_pProblem = nullptr;
    QLabel* m_pWavefront = nullptr;
    QPushButton* m_pImport = nullptr;
    CResultsTable* m_pTable = nullptr;
    std::vector<QChartView*> m_chartViews;
};
