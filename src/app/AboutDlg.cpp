#include "AboutDlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The build passes both; a build that does not still shows sensible lines.
#ifndef ZONALYZE_VERSION
#define ZONALYZE_VERSION "1.0.0"
#endif
#ifndef ZONALYZE_LIBV4L2_VERSION
#define ZONALYZE_LIBV4L2_VERSION ""
#endif

namespace {
// The pixel sizes drawn for the desktop's icon theme; the resources hold the same files.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kAboutIconSize = 64;
}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : kIconSizes) {
        const QString file = QString(":/icons/zonalyze-%1.png").arg(size);
        if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Zonalyze");
    auto* icon = new QLabel(this);
    icon->setObjectName("programIcon");
    icon->setPixmap(ProgramIcon().pixmap(kAboutIconSize, kAboutIconSize));
    // Frames come through libv4l2, which turns every camera's format into the RGB the
    // analysis takes: the box credits it as the frame grabber.
    const QString lines[] = {
        "Automated Lumetry Test",
        "Version " ZONALYZE_VERSION,
        "Written by the Zonalyze developers",
        "Framegrabber Software taken from:",
        QString("libv4l2 %1 (Video4Linux2)").arg(ZONALYZE_LIBV4L2_VERSION).simplified(),
        "by the LinuxTV developers (v4l-utils)",
    };
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    for (const QString& line : lines) {
        // The credits for the frame grabbing stand apart from the program's own lines.
        if (line == lines[3]) text->addSpacing(10);
        text->addWidget(new QLabel(line, this));
    }
    text->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addLayout(text, 0, 1);
    grid->addWidget(buttons, 0, 2, Qt::AlignTop);
}
