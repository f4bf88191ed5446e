#include "AboutDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Zonalyze");
    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap((appIcon.isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : appIcon)
                        .pixmap(32, 32));
    auto* text = new QVBoxLayout;
    for (const char* line : {"Automated Lumetry Test", "Version 1.0.0",
                             "Written by the Zonalyze developers.",
                             "Frame grabbing on Video4Linux2 through libv4l2,",
                             "which converts any webcam format for the program."})
        text->addWidget(new QLabel(line, this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addLayout(text, 0, 1);
    grid->addWidget(buttons, 0, 2, Qt::AlignTop);
}
