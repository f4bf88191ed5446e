// The program's icon from its resources and from its SVG, and the About box's lines in their
// order: the heading, the version, the author, then the capture library it takes frames through.
#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include "app/AboutDlg.h"

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    void programIconHasEveryThemeSize() {
        const QIcon icon = ProgramIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            // The picture of that size itself, not one scaled from another.
            const QImage picture = icon.pixmap(size, size).toImage();
            QCOMPARE(picture.size(), QSize(size, size));
            QVERIFY(picture.hasAlphaChannel());
        }
    }

    // The PNGs are kept in the sources; one left behind after a change to the SVG shows here.
    void themePicturesAreThoseOfTheSvg() {
        if (QStandardPaths::findExecutable("rsvg-convert").isEmpty())
            QSKIP("rsvg-convert is not installed (Debian package librsvg2-bin)");
        const QString icons = ZONALYZE_SOURCE_DIR "/src/res/icons";
        QTemporaryDir scratch;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString n = QString::number(size), rendered = scratch.filePath(n + ".png");
            QCOMPARE(QProcess::execute("rsvg-convert", {"-w", n, "-h", n, "-o", rendered,
                                                        icons + "/zonalyze.svg"}),
                     0);
            const QImage fresh = QImage(rendered).convertToFormat(QImage::Format_ARGB32);
            const QImage kept =
                QImage(icons + "/zonalyze-" + n + ".png").convertToFormat(QImage::Format_ARGB32);
            const QByteArray stale = ("src/res/icons/zonalyze-" + n +
                                      ".png is not what zonalyze.svg renders to: "
                                      "cmake --build build --target zonalyze-icons")
                                         .toUtf8();
            QVERIFY2(kept.size() == fresh.size(), stale.constData());
            int worst = 0;
            for (int y = 0; y < kept.height(); ++y) {
                for (int x = 0; x < kept.width(); ++x) {
                    const QRgb a = kept.pixel(x, y), b = fresh.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                      std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)),
                                      std::abs(qAlpha(a) - qAlpha(b))});
                }
            }
            // Another renderer's release may round an edge differently, never redraw it.
            QVERIFY2(worst <= 8, stale.constData());
        }
    }

    void linesFollowTheHeadingInOrder() {
        CAboutDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("About Zonalyze"));

        QList<QLabel*> lines;
        QLabel* icon = nullptr;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) icon = label;
            else lines.append(label);
        }
        std::sort(lines.begin(), lines.end(),
                  [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        QStringList texts;
        for (QLabel* l : lines) texts << l->text();
        QCOMPARE(texts.size(), 6);
        QCOMPARE(texts[0], QString("Automated Lumetry Test"));
        QCOMPARE(texts[1], QString("Version " ZONALYZE_VERSION));
        QVERIFY(!texts[2].isEmpty());  // the program's author
        QCOMPARE(texts[3], QString("Framegrabber Software taken from:"));
        // The capture library's name and version, then its authors.
        QVERIFY2(texts[4].contains("libv4l2") && texts[4].contains("Video4Linux2") &&
                     texts[4].contains(ZONALYZE_LIBV4L2_VERSION),
                 qPrintable(texts[4]));
        QVERIFY(!texts[5].isEmpty());

        // The icon top left, the lines to its right, OK the default button at the top right.
        QVERIFY(icon);
        QVERIFY(!icon->pixmap().isNull());
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        QVERIFY(ok && ok->isDefault());
        const QRect iconRect = icon->geometry();
        const QRect okRect(ok->mapTo(&dialog, QPoint(0, 0)), ok->size());
        for (QLabel* l : lines) {
            QVERIFY(l->x() >= iconRect.right());
            QVERIFY(l->geometry().right() <= okRect.left());
        }
        QVERIFY(iconRect.top() <= lines.first()->y());
        QVERIFY(okRect.top() <= lines[1]->y());

        QTest::keyClick(&dialog, Qt::Key_Return);  // the default button closes it
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
