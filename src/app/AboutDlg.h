// "About Zonalyze", and the program's icon that it shows.
#pragma once

#include <QDialog>
#include <QIcon>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The program's icon (icon 128) in every size the resources hold: the window's, the About box's.
// Null when the program was linked without its resources.
QIcon ProgramIcon();
