// "ROC Input": where the ROC axis stands now, in mm. The input moves nothing.
#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

class QLineEdit;

class CRocInputDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRocInputDlg(double roc, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_pEdit; }
    // The entered value once the dialog was left with OK.
    std::optional<double> Value() const { return m_value; }

    std::function<void(const QString&)> m_onError;

public slots:
    void accept() override;

private:
    QLineEdit* m_pEdit = nullptr;
    std::optional<double> m_value;
};
