// The main view on the offscreen platform: overlays rendered into an image, keys, fitting the
// window to the picture, the not-ready text, the tick's guard and the sample picture.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "ScriptedHost.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "capture/FrameSource.h"
#include "doc/DocHost.h"
#include "doc/LumetryDoc.h"
#include "imaging/PumpHook.h"
#include "view/CaptureHost.h"
#include "view/LumetryView.h"
#include "ViewRender.h"

namespace {

// A 24-bit frame DIB of one grey level: header, then rows bottom-up padded to 4 bytes.
std::vector<uint8_t> GreyDib(int width, int height, uint8_t grey) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<uint32_t>(DibImageSize(width, height, 24));
    std::vector<uint8_t> dib(sizeof h + h.biSizeImage, 0);
    std::memcpy(dib.data(), &h, sizeof h);
    const int64_t stride = DibStride(width, 24);
    for (int y = 0; y < height; ++y)
        std::memset(dib.data() + sizeof h + y * stride, grey, static_cast<size_t>(width) * 3);
    return dib;
}

// A camera that is ready or not, of a size the test sets; counts the frames asked for.
class CFakeSource : public CFrameSource {
public:
    CFakeSource(int width, int height, uint8_t grey = 0) { SetFormat(width, height, grey); }
    void SetFormat(int width, int height, uint8_t grey = 0) {
        m_size = {width, height};
        m_dib = GreyDib(width, height, grey);
    }
    bool IsReady() const override { return ready; }
    const BITMAPINFOHEADER* GetFrame() override {
        ++frames;
        return reinterpret_cast<const BITMAPINFOHEADER*>(m_dib.data());
    }
    CSize GetFrameSize() const override { return m_size; }
    std::string Failure() const override { return failure; }
    std::vector<std::string> AutomaticsOn() const override { return automatics; }
    bool ready = true;
    int frames = 0;
    std::string failure;
    std::vector<std::string> automatics;

private:
    CSize m_size;
    std::vector<uint8_t> m_dib;
};

// Records the keys that reach it, i.e. the ones the view passed on.
class CKeyRecorder : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

// Answers the view's capture questions as the test sets them, and counts the dialogs.
class CFakeCaptureHost : public CCaptureHost {
public:
    bool ShowFormatDialog(CFrameSource&, QWidget*) override { return ++formats, true; }
    bool ShowSourceDialog(CFrameSource&, QWidget*) override { return ++sources, true; }
    bool CanChooseSource(const CFrameSource&) const override { return choose; }
    std::string NotReadyDetail(const CFrameSource* source) const override {
        return source ? detail : std::string();
    }
    int formats = 0, sources = 0;
    bool choose = true;
    std::string detail;
};


class CChdir {
public:
    explicit CChdir(const QString& dir) {
        char buf[4096];
        if (::getcwd(buf, sizeof buf) != nullptr) m_old = buf;
        QVERIFY2(::chdir(dir.toLocal8Bit().constData()) == 0, "chdir");
    }
    ~CChdir() {
        if (!m_old.empty()) (void)::chdir(m_old.c_str());
    }

private:
    std::string m_old;
};

void WriteBmp24(const std::string& path, int width, int height, uint8_t grey) {
    const std::vector<uint8_t> dib = GreyDib(width, height, grey);
    std::vector<uint8_t> file;
    PutLE16(file, 0x4D42);
    PutLE32(file, static_cast<uint32_t>(kFileHeaderSize + dib.size()));
    PutLE16(file, 0);
    PutLE16(file, 0);
    PutLE32(file, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize));
    file.insert(file.end(), dib.begin(), dib.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

}  // namespace

class TestView : public QObject {
    Q_OBJECT

private slots:
    void init() {
        CLumetryView::s_bInTimer = false;
        CLumetryView::s_bSampleLoaded = false;
        SetPumpPendingMessages(nullptr);
    }

    // During a test the view watches its source: automatics on are named once a test, and a
    // source that failed for good stops the test with its rows kept.
    void testWatchesTheSource() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(64, 64, 100);
        camera.automatics = {"Auto Exposure", "Exposure, Dynamic Framerate"};
        CLumetryView view(doc);
        view.SetFrameSource(&camera);
        view.OnTimer();
        QVERIFY(doc.m_image.HasBitmap());
        view.OnTimer();
        QVERIFY(host.messages.empty());  // no test, no warning
        doc.m_nRocSteps = 4;
        doc.AllocateZoneArrays(false);
        doc.m_bTestRunning = true;
        ++doc.m_test.nStarted;
        view.OnTimer();
        QCOMPARE(host.messages.size(), size_t(1));
        QVERIFY(QString::fromStdString(host.messages[0])
                    .contains("Auto Exposure, Exposure, Dynamic Framerate"));
        view.OnTimer();
        QCOMPARE(host.messages.size(), size_t(1));  // once a test
        camera.failure = "The camera 'CCD Simulator' is gone: the server closed the connection.";
        doc.m_test.nRecordedSteps = 2;
        view.OnTimer();
        QVERIFY(!doc.m_bTestRunning);
        QCOMPARE(host.messages.size(), size_t(2));
        QVERIFY(QString::fromStdString(host.messages[1]).contains("is gone"));
        QVERIFY(QString::fromStdString(host.messages[1]).contains("2 of 4 rows were recorded"));
    }

    // A black 200 × 200 picture from the camera, frame at (100, 100) with r = 50.
    void mirrorSquares() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(200, 200);
        CLumetryView view(doc);
        view.resize(200, 200);
        view.SetFrameSource(&camera);
        view.OnTimer();  // the first frame makes the picture
        QVERIFY(doc.m_image.HasBitmap());
        doc.m_bShowFrame = true;
        doc.m_nCenterX = 100;
        doc.m_nCenterY = 100;
        doc.m_nRadiusPx = 50;

        const QImage img = Render(view);
        // The outer square covers 50 .. 149 both ways (right and bottom edges exclusive).
        for (auto [x, y] : {std::pair{149, 50}, {50, 149}, {149, 149}, {50, 100}, {149, 100},
                            {100, 50}, {100, 149}})
            QVERIFY2(At(img, x, y) == kWhite, qPrintable(QString("(%1,%2)").arg(x).arg(y)));
        for (auto [x, y] : {std::pair{150, 100}, {100, 150}, {49, 100}, {51, 120}, {148, 120}})
            QVERIFY2(At(img, x, y) == 0, qPrintable(QString("(%1,%2)").arg(x).arg(y)));
        // Obstruction square: 50 × 10 / 75 = 6.67, truncated to 6: 94 .. 105.
        for (auto [x, y] : {std::pair{94, 94}, {105, 94}, {94, 105}, {105, 105}, {100, 94}})
            QVERIFY2(At(img, x, y) == kWhite, qPrintable(QString("(%1,%2)").arg(x).arg(y)));
        for (auto [x, y] : {std::pair{93, 100}, {106, 100}, {100, 106}, {95, 100}, {100, 93}})
            QVERIFY2(At(img, x, y) == 0, qPrintable(QString("(%1,%2)").arg(x).arg(y)));

        // A mirror radius of 0 gives no obstruction square, and no crash.
        doc.m_dMirrorRadius = 0.0;
        const QImage noScale = Render(view);
        QCOMPARE(At(noScale, 94, 94), 0u);
        QCOMPARE(At(noScale, 149, 149), kWhite);
    }

    // Four zones: the curves join zones 0 to 2; zone 3 is not drawn.
    void intensityGraph() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(200, 200);
        CLumetryView view(doc);
        view.resize(200, 200);
        view.SetFrameSource(&camera);
        view.OnTimer();
        doc.m_nZones = 4;
        doc.AllocateZoneArrays(false);
        const int diffs[4] = {10, 20, 30, 40};
        for (int i = 0; i < 4; ++i) doc.m_pZoneDiff[i] = diffs[i];
        doc.m_bShowGraph = true;
        doc.m_nCenterX = 100;
        doc.m_nCenterY = 100;
        doc.m_nRadiusPx = 50;

        const QImage img = Render(view);
        // Axis from cx − r to cx + r, its last pixel left out as a line's end is.
        QCOMPARE(At(img, 50, 100), kWhite);
        QCOMPARE(At(img, 149, 100), kWhite);
        QCOMPARE(At(img, 150, 100), 0u);
        // Zone radii 18.125, 34.375, 50.625 mm scale to 12, 22, 33 pixels.
        QCOMPARE(At(img, 112, 90), kWhite);   // right curve, zone 0
        QCOMPARE(At(img, 122, 80), kWhite);   // zone 1
        QCOMPARE(At(img, 88, 110), kWhite);   // left curve, mirrored
        QCOMPARE(At(img, 78, 120), kWhite);
        QCOMPARE(At(img, 67, 130), 0u);       // zone 2's point ends the curve and is left out
        QCOMPARE(At(img, 133, 70), 0u);
        // Zone 3 (x = 44, d = 40) is not part of the graph: nothing right of zone 2's point.
        for (int y = 0; y < 100; ++y) QCOMPARE(At(img, 140, y), 0u);
        for (int y = 101; y < 200; ++y) QCOMPARE(At(img, 60, y), 0u);

        // Two zones: the axis alone.
        doc.m_nZones = 2;
        doc.AllocateZoneArrays(false);
        doc.m_pZoneDiff[0] = 30;
        doc.m_pZoneDiff[1] = 30;
        const QImage axisOnly = Render(view);
        int white = 0;
        for (int y = 60; y < 200; ++y)  // below the texts, whose background is white
            for (int x = 0; x < 200; ++x) white += At(axisOnly, x, y) == kWhite && y != 100;
        QCOMPARE(white, 0);
    }

    // Members at the ends of their range draw what falls in the view and nothing else.
    void extremeOverlayValues() {
        struct Case { int cx, cy, r; int32_t diff; double mirror, obstruction; };
        const Case cases[] = {
            {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 75.0, 10.0},
            {INT_MIN, INT_MIN, INT_MAX, INT_MIN, 75.0, 10.0},
            {100, 100, INT_MAX, INT_MAX, 1e-300, 1e300},
            {100, 100, 50, 0, -75.0, std::nan("")},
        };
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(200, 200);
        CLumetryView view(doc);
        view.resize(200, 200);
        view.SetFrameSource(&camera);
        view.OnTimer();
        doc.m_bShowFrame = true;
        doc.m_bShowGraph = true;
        for (const Case& c : cases) {
            doc.m_nCenterX = c.cx;
            doc.m_nCenterY = c.cy;
            doc.m_nRadiusPx = c.r;
            doc.m_dMirrorRadius = c.mirror;
            doc.m_dObstructionRadius = c.obstruction;
            for (int i = 0; i < doc.m_nZones; ++i) doc.m_pZoneDiff[i] = c.diff;
            const QImage img = Render(view);
            QCOMPARE(img.size(), QSize(200, 200));
        }
        // A centre far off the picture leaves the picture untouched below the texts.
        doc.m_nCenterX = -100000;
        doc.m_nCenterY = -100000;
        doc.m_nRadiusPx = 50;
        doc.m_dMirrorRadius = 75.0;
        const QImage img = Render(view);
        for (int y = 80; y < 200; ++y)
            for (int x = 0; x < 200; ++x) QCOMPARE(At(img, x, y), 0u);
    }

    // While sampling a text appears at (460, 20); in other modes that area keeps the picture.
    void samplingText() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(640, 100);
        CLumetryView view(doc);
        view.resize(640, 100);
        view.SetFrameSource(&camera);
        view.OnTimer();
        const auto nonBlack = [](const QImage& img) {
            int n = 0;
            for (int y = 20; y < 45; ++y)
                for (int x = 460; x < 640; ++x) n += At(img, x, y) != 0;
            return n;
        };
        doc.m_nMode = kModeOnline;
        QCOMPARE(nonBlack(Render(view)), 0);
        doc.m_nMode = kModeSampling;
        doc.m_nFramesLeft = 5;
        QVERIFY(nonBlack(Render(view)) > 0);
    }

    // A ready camera before its first frame: nothing is painted, nothing erased.
    void cameraBeforeFirstFrame() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(100, 80);
        CLumetryView view(doc);
        view.resize(100, 80);
        view.SetFrameSource(&camera);
        QVERIFY(view.testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage img = Render(view, qRgb(1, 2, 3));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QCOMPARE(At(img, x, y), qRgb(1, 2, 3) & 0xFFFFFFu);
    }

    void notReadyText() {
        CDocHost host;
        CLumetryDoc doc(host);
        CLumetryView view(doc);
        view.resize(600, 100);
        QVERIFY(!view.CaptureExists());
        QVERIFY(!view.testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage img = Render(view);
        const QRgb shadow = view.palette().color(QPalette::Dark).rgb() & 0xFFFFFFu;
        const QRgb back = view.palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
        QVERIFY(shadow != back);

        int minX = 600, maxX = -1, minY = 100, maxY = -1;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 600; ++x) {
                const QRgb p = At(img, x, y);
                QVERIFY2(p == shadow || p == back, "only text and background");
                if (p != shadow) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        // One line in the middle band, centred both ways.
        QVERIFY(maxX >= 0);
        QVERIFY(minY > 25 && maxY < 75);
        QVERIFY(maxY - minY < 30);
        QVERIFY(std::abs((minX + maxX) / 2 - 300) <= 3);
        QVERIFY(std::abs((minY + maxY) / 2 - 50) <= 4);
        QVERIFY(maxX - minX > 200);
    }

    // Below the not-ready text the host's explanation, in smaller type; the text itself stays
    // where it was.
    void notReadyDetailBelowTheText() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(64, 48);
        camera.ready = false;
        CFakeCaptureHost captureHost;
        captureHost.detail = "Cannot open the camera '/dev/video0': Permission denied.\n"
                             "'zonalyze --simulate' runs the virtual test stand.";
        CLumetryView view(doc);
        view.resize(600, 300);
        view.SetFrameSource(&camera);
        view.SetCaptureHost(&captureHost);
        const QRgb shadow = view.palette().color(QPalette::Dark).rgb() & 0xFFFFFFu;
        auto rows = [&](const QImage& img) {
            std::vector<int> ys;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (At(img, x, y) == shadow) {
                        ys.push_back(y);
                        break;
                    }
            return ys;
        };
        const std::vector<int> with = rows(Render(view));
        captureHost.detail.clear();
        const std::vector<int> without = rows(Render(view));
        // Without an explanation only the one line in the middle.
        QVERIFY(!without.empty());
        QVERIFY(without.front() > 130 && without.back() < 170);
        // With it the same line, and two more lines below it.
        std::vector<int> middle, below;
        for (int y : with) (y < 170 ? middle : below).push_back(y);
        QCOMPARE(middle, without);
        QVERIFY(!below.empty());
        QVERIFY(below.front() >= 150 + 24 && below.back() < 300);
        QVERIFY(below.back() - below.front() > 13);  // two lines
    }

    // Format and Source go to the program's dialogs; Source also while the camera is not
    // ready, when its dialog can pick another.
    void captureDialogsThroughTheHost() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(64, 48);
        CFakeCaptureHost captureHost;
        CLumetryView view(doc);
        view.SetFrameSource(&camera);
        view.OnCaptureFormat();  // no host: nothing opens, nothing breaks
        view.SetCaptureHost(&captureHost);
        view.OnCaptureFormat();
        view.OnCaptureSource();
        QCOMPARE(captureHost.formats, 1);
        QCOMPARE(captureHost.sources, 1);

        camera.ready = false;
        QVERIFY(view.SourceCanBeChosen());
        view.OnCaptureFormat();
        view.OnCaptureSource();
        QCOMPARE(captureHost.formats, 1);
        QCOMPARE(captureHost.sources, 2);
        captureHost.choose = false;
        QVERIFY(!view.SourceCanBeChosen());
        view.OnCaptureSource();
        QCOMPARE(captureHost.sources, 2);
    }

    // Keys act only once the mirror is found; before, every key is swallowed.
    void mirrorKeys() {
        struct Case { Qt::Key key; int dx, dy, dr; };
        const Case cases[] = {
            {Qt::Key_PageUp, 0, 0, 1},  {Qt::Key_PageDown, 0, 0, -1}, {Qt::Key_Up, 0, -1, 0},
            {Qt::Key_Down, 0, 1, 0},    {Qt::Key_Left, -1, 0, 0},     {Qt::Key_Right, 1, 0, 0},
        };
        CDocHost host;
        CLumetryDoc doc(host);
        CKeyRecorder parent;
        CLumetryView* view = new CLumetryView(doc, &parent);
        QCOMPARE(view->focusPolicy(), Qt::StrongFocus);

        for (const Case& c : cases) {
            doc.m_bMirrorFound = false;
            doc.m_nCenterX = 100;
            doc.m_nCenterY = 100;
            doc.m_nRadiusPx = 50;
            doc.m_nBrightness = -1;
            QTest::keyClick(view, c.key);
            QCOMPARE(doc.m_nCenterX, 100);
            QCOMPARE(doc.m_nCenterY, 100);
            QCOMPARE(doc.m_nRadiusPx, 50);
            QCOMPARE(doc.m_nBrightness, -1);

            doc.m_bMirrorFound = true;
            QTest::keyClick(view, c.key);
            QCOMPARE(doc.m_nCenterX, 100 + c.dx);
            QCOMPARE(doc.m_nCenterY, 100 + c.dy);
            QCOMPARE(doc.m_nRadiusPx, 50 + c.dr);
            QVERIFY(doc.m_nBrightness != -1);  // measured again
        }
        QVERIFY(parent.keys.empty());

        // Other keys: swallowed before the mirror is found, passed on after.
        doc.m_bMirrorFound = false;
        QTest::keyClick(view, Qt::Key_Home);
        QVERIFY(parent.keys.empty());
        doc.m_bMirrorFound = true;
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(parent.keys, std::vector<int>{Qt::Key_Home});

        // The radius stops at 0.
        doc.m_nRadiusPx = 0;
        view->OnMirrorSmaller();
        QCOMPARE(doc.m_nRadiusPx, 0);
    }

    // The view, inside a main window with a menu bar, follows the camera's format.
    void fitsWindowToPicture() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(320, 240);
        QMainWindow frame;
        frame.menuBar()->addMenu(QStringLiteral("&File"));
        auto* view = new CLumetryView(doc);
        frame.setCentralWidget(view);
        view->SetFrameSource(&camera);
        frame.resize(300, 200);

        // Fitted before the window is first shown, as the program starts.
        view->OnInitialUpdate();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTRY_COMPARE(view->size(), QSize(320, 240));

        // A format dialog that changes the size refits at once, without waiting for a tick.
        camera.SetFormat(640, 480);
        view->OnCaptureFormat();
        QCOMPARE(view->size(), QSize(640, 480));
        QCoreApplication::processEvents();
        QTRY_COMPARE(view->size(), QSize(640, 480));  // the frame's layout agrees
        QCOMPARE(frame.size(), QSize(640, 480 + frame.menuBar()->height()));

        // Without a camera and without sums the window keeps its size.
        camera.ready = false;
        view->OnUpdate();
        QCoreApplication::processEvents();
        QCOMPARE(view->size(), QSize(640, 480));
    }

    // A tick that arrives while another runs does nothing.
    void tickInsideTick() {
        CDocHost host;
        CLumetryDoc doc(host);
        CFakeSource camera(64, 48, 90);
        CLumetryView view(doc);
        view.SetFrameSource(&camera);
        view.OnTimer();  // picture from the first frame
        QCOMPARE(camera.frames, 1);

        // The accumulator passes of a sampling tick call the pump; a tick from there is dropped.
        doc.OnCollectSamples();
        int pumps = 0;
        SetPumpPendingMessages([&] {
            ++pumps;
            view.OnTimer();
        });
        view.OnTimer();
        SetPumpPendingMessages(nullptr);
        QVERIFY(pumps > 0);
        QCOMPARE(camera.frames, 2);
        QVERIFY(!CLumetryView::s_bInTimer);

        // With the flag set from outside nothing happens at all.
        CLumetryView::s_bInTimer = true;
        view.OnTimer();
        QCOMPARE(camera.frames, 2);
        CLumetryView::s_bInTimer = false;
    }

    // Without a camera the sample picture is tried on the first tick only, found or not.
    void samplePictureTriedOnce() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CChdir here(dir.path());
        {
            CDocHost host;
            CLumetryDoc doc(host);
            CLumetryView view(doc);
            view.OnTimer();
            QVERIFY(CLumetryView::s_bSampleLoaded);
            QVERIFY(!doc.m_image.HasBitmap());
            WriteBmp24("Lumetry.bmp", 40, 30, 200);
            view.OnTimer();
            QVERIFY(!doc.m_image.HasBitmap());  // not tried again
        }

        CLumetryView::s_bSampleLoaded = false;
        CDocHost host;
        CLumetryDoc doc(host);
        CLumetryView view(doc);
        view.resize(100, 100);
        view.OnTimer();
        QVERIFY(doc.m_image.HasBitmap());
        QCOMPARE(doc.m_image.GetSize(), (CSize{40, 30}));
        view.OnTimer();  // the document's tick now, with no frame
        QCOMPARE(view.size(), QSize(100, 100));  // the window keeps its size...
        view.OnInitialUpdate();
        QCOMPARE(view.size(), QSize(40, 30));    // ...until the next document fits it

        const QImage img = Render(view);
        QCOMPARE(At(img, 0, 0), qRgb(200, 200, 200) & 0xFFFFFFu);
        QCOMPARE(At(img, 39, 5), qRgb(200, 200, 200) & 0xFFFFFFu);
    }
};

QTEST_MAIN(TestView)
#include "test_view.moc"
