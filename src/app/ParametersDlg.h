// "Mirror and Test Parameters": the widgets over the core's parameter form. OK validates the
// form; a refused field keeps the dialog open with the focus on it.
#pragma once

#include <functional>
#include <map>

#include <QDialog>
#include <QString>

class CParametersForm;
class QCheckBox;
class QLineEdit;
class QWidget;

class CSweepPlanBox;

class CParametersDlg : public QDialog {
    Q_OBJECT
public:
    // readOnly: the parameters of a test whose results were kept, shown to look at only; the
    // dialog has a Close button and stores nothing.
    CParametersDlg(CParametersForm& form, QWidget* parent = nullptr, bool readOnly = false);
    bool ReadOnly() const { return m_bReadOnly; }

    // The control of a field by its resource id (a QLineEdit or the QCheckBox); null if unknown.
    QWidget* Control(int id) const;
    QLineEdit* Edit(int id) const;
    QCheckBox* Check() const { return m_pCheck; }
    CSweepPlanBox* PlanBox() const { return m_pPlan; }

    // Shows a refused field's message; a message box unless replaced (the tests record it).
    std::function<void(const QString&)> m_onError;

public slots:
    void accept() override;

private:
    CParametersForm& m_form;
    std::map<int, QLineEdit*> m_edits;
    QCheckBox* m_pCheck = nullptr;
    CSweepPlanBox* m_pPlan = nullptr;
    bool m_bReadOnly = false;
};
