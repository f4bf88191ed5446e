// File > New from Readings: readings typed or pasted by hand, a Couder-mask session read by
// eye, reduced as they are typed. The mirror on the left (diameter, obstruction, ROC, tester,
// zones by edges or radii with the zone-radius rule, mm or inches), a row per zone with one or
// more readings beneath, and the results window beside them recomputing at every change.
#pragma once

#include <string>

#include <QWidget>

#include "formats/HandReadings.h"
#include "view/OutputCheck.h"

class CDocHost;
class CNumberBox;
class CResultsWindow;
class QComboBox;
class QSettings;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

class CReadingsEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReadingColumns = 6;

    // settings keep the unit lengths are shown in (null: mm, not kept).
    CReadingsEditor(CDocHost& host, QSettings* settings, QWidget* parent = nullptr);

    // The session as it stands in the widgets (lengths in the unit shown).
    SHandSession Session() const;
    // Puts a session into the widgets (its unit becomes the one shown) and reduces it.
    void SetSession(const SHandSession& session, const QString& name);
    // Pastes rows of text (from a spreadsheet) from the current row on; false with the reason.
    bool PasteRows(const QString& text, std::string* error);
    // The zones' edges of an equal-area Couder mask of `zones` zones for the mirror as typed.
    void FillMaskEdges(int zones);
    // Shows lengths in this unit; every length typed so far is converted.
    void SetUnit(ELengthUnit unit);
    // A Foucault2 mirror file's last measure into the editor, or the session out as one; false
    // with the reason, the editor (or the old file) unchanged.
    bool OpenFoucault2(const std::string& path, std::string* error);
    bool SaveFoucault2(const std::string& path, std::string* error) const;
    // Asked before the editor or its results window writes a file: the program's open inputs
    // (its test data file, the mirror file) are no place for them. The Foucault2 file opened
    // here may be saved again; the results window's pictures never go over it.
    void SetOutputCheck(OutputCheck check);

    CResultsWindow* Results() const { return m_pResults; }
    QTableWidget* Table() const { return m_pTable; }
    QLabel* ProblemLabel() const { return m_pProblem; }
    CNumberBox* DiameterBox() const { return m_pDiameter; }
    CNumberBox* RocBox() const { return m_pRoc; }

    QSize sizeHint() const override { return {1640, 900}; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Recompute();
    void UpdateHeaders();
    void SetRowCount(int rows);

    CDocHost& m_host;
    QSettings* m_pSettings;
    OutputCheck m_outputCheck;
    std::string m_strOpened;  // the Foucault2 file last opened, an input of the results shown
    ELengthUnit m_eUnit = ELengthUnit::kMillimetre;
    bool m_bFilling = false;  // widgets being set: no recompute per field
    QLineEdit* m_pName = nullptr;
    QComboBox* m_pUnit = nullptr;
    CNumberBox* m_pDiameter = nullptr;
    CNumberBox* m_pObstruction = nullptr;
    CNumberBox* m_pRoc = nullptr;
    QComboBox* m_pTester = nullptr;
    QComboBox* m_pZonesBy = nullptr;
    QComboBox* m_pRule = nullptr;
    CNumberBox* m_pConic = nullptr;
    CNumberBox* m_pWavelength = nullptr;
    QSpinBox* m_pMaskZones = nullptr;
    QLabel* m_pTableCaption = nullptr;
    QTableWidget* m_pTable = nullptr;
    QLabel* m_pProblem = nullptr;
    CResultsWindow* m_pResults = nullptr;
};
