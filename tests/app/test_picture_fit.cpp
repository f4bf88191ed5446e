// The picture and the window: the window opens within the screen's available area for any
// camera up to 4K, the picture scales down to the room it has and never up, a fixed zoom
// shows it sharp at 1:1 and 2:1, and the mirror frame and its keys keep to picture pixels.
#include <QDockWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QChart>
#include <QValueAxis>
#include <QtTest>

#include <set>

#include "ScriptedHost.h"
#include "TestFrames.h"
#include "app/MainFrame.h"
#include "capture/FrameSource.h"
#include "doc/LumetryDoc.h"
#include "view/BrightnessCurves.h"
#include "view/LumetryView.h"
#include "ViewRender.h"

namespace {

// A camera of any size showing a bright disc in its middle.
class CDiscCamera : public CFrameSource {
public:
    CDiscCamera(int width, int height)
        : CDiscCamera(width, height, width / 2, height / 2, std::min(width, height) / 4) {}
    // The disc of radius r centred at (cx, cy), counted from the picture's top left.
    CDiscCamera(int width, int height, int cx, int cy, int r)
        : m_frame(DiscFrame(width, height, cx, cy, r, 200, 20)), m_size{width, height} {}
    bool IsReady() const override { return true; }
    const BITMAPINFOHEADER* GetFrame() override { return m_frame.Header(); }
    CSize GetFrameSize() const override { return m_size; }

private:
    CTestFrame m_frame;
    CSize m_size;
};


}  // namespace

class TestPictureFit : public QObject {
    Q_OBJECT

private slots:
    void windowWithinTheScreenForAnyCamera_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("640x480") << 640 << 480;
        QTest::newRow("1920x1080") << 1920 << 1080;
        QTest::newRow("3840x2160") << 3840 << 2160;
    }

    void windowWithinTheScreenForAnyCamera() {
        QFETCH(int, width);
        QFETCH(int, height);
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        CDiscCamera camera(width, height);
        frame.View()->SetFrameSource(&camera);
        frame.View()->OnInitialUpdate();  // as the program starts: fitted, then shown
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.View()->OnTimer();  // the first frame makes the picture
        QCoreApplication::processEvents();

        const QRect available = frame.screen()->availableGeometry();
        QVERIFY2(available.contains(frame.frameGeometry()),
                 qPrintable(QString("window %1x%2 at %3,%4 on a screen of %5x%6")
                                .arg(frame.frameGeometry().width()).arg(frame.frameGeometry().height())
                                .arg(frame.x()).arg(frame.y())
                                .arg(available.width()).arg(available.height())));
        // The status bar is on screen, and the whole picture is in the view.
        const QRect status(frame.statusBar()->mapToGlobal(QPoint(0, 0)), frame.statusBar()->size());
        QVERIFY(available.contains(status));
        CLumetryView* view = frame.View();
        QVERIFY(view->Scale() * width <= view->width() + 1);
        QVERIFY(view->Scale() * height <= view->height() + 1);
        QVERIFY(view->Scale() <= 1.0);
        if (width + 40 < available.width() && height + 120 < available.height())
            QCOMPARE(view->Scale(), 1.0);  // a picture that fits is shown 1:1

        // The curves pane takes its room within the screen too, and can be closed again.
        frame.CurvesPane()->show();
        QCoreApplication::processEvents();
        QVERIFY(available.contains(frame.frameGeometry()));
        QVERIFY(frame.CurvesPane()->features() & QDockWidget::DockWidgetClosable);
        QVERIFY(frame.StandLogPane()->features() & QDockWidget::DockWidgetClosable);
        QVERIFY(frame.View()->Scale() * width <= frame.View()->width() + 1);
    }

    // Fit scales down and never up; the frame follows the picture; 2:1 is whole pixels.
    void zoomKeepsTheFrameInPicturePixels() {
        CDocHost host;
        CLumetryDoc doc(host);
        CDiscCamera camera(200, 200);  // disc of radius 50 at (100, 100)
        CLumetryView view(doc);
        view.SetFrameSource(&camera);
        view.OnTimer();
        view.resize(200, 200);
        doc.m_bMirrorFound = true;
        doc.m_bShowFrame = true;
        doc.m_nCenterX = 100;
        doc.m_nCenterY = 100;
        doc.m_nRadiusPx = 50;

        view.SetZoom(2.0);
        QCOMPARE(view.size(), QSize(400, 400));
        QCOMPARE(view.Scale(), 2.0);
        QImage img = Render(view);
        // The outline of picture pixels 50 .. 149 in view pixels 100 .. 299.
        QCOMPARE(At(img, 100, 120), kWhite);
        QCOMPARE(At(img, 299, 120), kWhite);
        QCOMPARE(At(img, 300, 120), Grey(20));
        // Sharp: only the picture's own two greys and the white of the frame below the texts.
        std::set<QRgb> colours;
        for (int y = 120; y < 400; ++y)
            for (int x = 0; x < 400; ++x) colours.insert(At(img, x, y));
        QCOMPARE(colours, (std::set<QRgb>{Grey(20), Grey(200), kWhite}));
        // A key moves the frame by one picture pixel: two view pixels.
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(doc.m_nCenterX, 101);
        img = Render(view);
        QCOMPARE(At(img, 102, 120), kWhite);
        QCOMPARE(At(img, 100, 120), Grey(20));

        view.SetZoom(0.5);
        QCOMPARE(view.size(), QSize(100, 100));
        QCOMPARE(view.Scale(), 0.5);
        img = Render(view);
        QCOMPARE(At(img, 25, 70), kWhite);  // picture column 51 at half scale
        QCOMPARE(At(img, 60, 68), Grey(200));  // inside the disc, below the texts

        // Fit: the picture scales down into a smaller view and keeps its aspect ratio...
        view.SetZoom(std::nullopt);
        view.resize(100, 160);
        QCOMPARE(view.Scale(), 0.5);
        // ...and is never enlarged in a larger one.
        view.resize(500, 400);
        QCOMPARE(view.Scale(), 1.0);
    }

    // The picture's rows are stored bottom row first: zoomed in or out it stays the right way up.
    void zoomedPictureStaysTheRightWayUp() {
        CDocHost host;
        CLumetryDoc doc(host);
        CDiscCamera camera(200, 200, 150, 150, 30);  // a disc in the lower right only
        CLumetryView view(doc);
        view.SetFrameSource(&camera);
        view.OnTimer();
        view.resize(200, 200);
        for (const double zoom : {2.0, 0.5}) {
            view.SetZoom(zoom);
            const QImage img = Render(view);
            const auto at = [&](int x, int y) {
                return At(img, static_cast<int>(x * zoom), static_cast<int>(y * zoom));
            };
            QCOMPARE(at(150, 150), Grey(200));  // the disc, where the camera has it
            QCOMPARE(at(150, 90), Grey(20));    // above it, where a flipped picture has it
        }
    }

    // The figures over the picture say what they are, in a tooltip where the pointer rests.
    void figuresExplainThemselves() {
        CDocHost host;
        CLumetryDoc doc(host);
        CDiscCamera camera(200, 200);
        CLumetryView view(doc);
        view.SetFrameSource(&camera);
        view.OnTimer();
        view.resize(200, 200);
        QVERIFY(view.ExplainAt(QPoint(30, 26)).contains("in mm"));  // "ROC: 0.000"
        QVERIFY(view.ExplainAt(QPoint(30, 56)).isEmpty());          // no frame, no Avg
        doc.m_bMirrorFound = doc.m_bShowFrame = true;
        doc.m_nCenterX = doc.m_nCenterY = 100;
        doc.m_nRadiusPx = 50;
        const QString avg = view.ExplainAt(QPoint(28, 56));
        QVERIFY2(avg.contains("grey levels") && avg.contains("127 \u00b1 5"), qPrintable(avg));
        QVERIFY(view.ExplainAt(QPoint(130, 130)).contains("mirror frame"));
        doc.m_bShowGraph = true;
        QVERIFY(view.ExplainAt(QPoint(130, 130)).contains("right half of its circle minus the left half"));

        // The curves' axis has its unit, and the pane explains itself.
        CBrightnessCurves curves(doc);
        QVERIFY(curves.Chart()->axes(Qt::Vertical).front()->titleText().contains("grey levels"));
        QVERIFY(!curves.toolTip().isEmpty());
    }

    // In the main window the view sits in a scroll area: at 200 % of a big camera the window
    // stays within the screen and the picture scrolls.
    void fixedZoomScrollsInTheWindow() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CMainFrame frame(doc, host, nullptr);
        CDiscCamera camera(1920, 1080);
        frame.View()->SetFrameSource(&camera);
        frame.View()->OnInitialUpdate();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.View()->OnTimer();
        QCOMPARE(frame.ZoomActions().size(), size_t(4));
        QVERIFY(frame.ZoomActions()[0]->isChecked());  // Fit
        frame.ZoomActions()[3]->trigger();             // 200 %
        QCoreApplication::processEvents();
        QCOMPARE(frame.View()->Zoom(), std::optional<double>(2.0));
        QCOMPARE(frame.View()->size(), QSize(3840, 2160));
        QVERIFY(frame.screen()->availableGeometry().contains(frame.frameGeometry()));
        auto* area = frame.findChild<QScrollArea*>("pictureArea");
        QVERIFY(area);
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);
        frame.ZoomActions()[0]->trigger();
        QCoreApplication::processEvents();
        QVERIFY(frame.View()->Scale() < 1.0);
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    }
};

QTEST_MAIN(TestPictureFit)
#include "test_picture_fit.moc"
