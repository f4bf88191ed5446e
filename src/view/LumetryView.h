// The main view: shows the camera picture or the averaged image with its overlays, drives the
// document's acquisition cycle from a one-second timer and takes the mirror-frame keys. The
// picture is scaled to fit the view (never enlarged) or shown at a fixed zoom; the overlays
// and the keys keep to picture pixels.
#pragma once

#include <optional>
#include <string>

#include <QTimer>
#include <QWidget>

class CCaptureHost;
class CLumetryDoc;
class CFrameSource;
class QKeyEvent;
class QPaintEvent;
class QPainter;

class CLumetryView : public QWidget {
    Q_OBJECT
public:
    explicit CLumetryView(CLumetryDoc& doc, QWidget* parent = nullptr);

    void SetFrameSource(CFrameSource* source);  // not owned; null = no camera
    CFrameSource* GetFrameSource() const;
    // The period of a one-second tick (default 1000); sampling at the camera's rate ticks at
    // the camera's frame rate, that period divided by the frames a second.
    void SetTickInterval(int ms);
    int TickInterval() const;
    // Where the capture dialogs and the not-ready explanation come from (not owned; null:
    // Format and Source open nothing).
    void SetCaptureHost(CCaptureHost* host) { m_pCaptureHost = host; }

    void OnInitialUpdate();  // fit to the picture, start the tick timer
    void OnUpdate();         // fit the view and its window to the picture, repaint
    void OnTimer();
    bool CaptureExists() const;  // a frame source that IsReady()
    // Source... can do something: the source is ready, or its dialog can set one up.
    bool SourceCanBeChosen() const;

    void OnCaptureFormat();
    void OnCaptureSource();

    void OnMirrorBigger();
    void OnMirrorSmaller();
    void OnMirrorUp();
    void OnMirrorDown();
    void OnMirrorLeft();
    void OnMirrorRight();

    // Everything paintEvent draws, on any painter (the tests render into a QImage).
    void Draw(QPainter& painter);

    // The zoom: nothing for Fit (the picture scaled down to the view, keeping its aspect
    // ratio, never enlarged), else a fixed factor (0.5, 1, 2) with the view scrolled in its
    // window. A new zoom fits the window to the picture again.
    void SetZoom(std::optional<double> zoom);
    std::optional<double> Zoom() const { return m_zoom; }
    // Widget pixels per picture pixel now.
    double Scale() const;
    // Fits the window to the picture at the zoom (Fit: at 1:1), within the screen's available
    // area; the picture scales down when the screen is smaller. Also when a pane opens.
    void FitWindow();
    // What the window shows at a point of the view, for its tooltip; empty over nothing.
    QString ExplainAt(const QPoint& pos) const;
    // The picture tried when there is no camera; "Lumetry.bmp" in the current directory.
    void SetSampleFileName(const std::string& name);
    CLumetryDoc& GetDocument() const { return *m_pDoc; }

    static bool s_bInTimer;
    static bool s_bSampleLoaded;

    // Before any picture is known the window opens at a common camera size, so the not-ready
    // text has room; a picture then fits the view to itself.
    QSize sizeHint() const override;

signals:
    // A tick has been handled (not one dropped because another was running).
    void Ticked();

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    // The timer's period for the document's sampling plan.
    void FollowSamplingPlan();
    void AdjustMirror(int dx, int dy, int dr);
    // The background is erased only while no camera is ready.
    void SyncEraseMode();
    // The size the picture wants: the camera's format, else the image's when it has sums (or,
    // with pictureWithoutSums, any picture); an invalid size when there is none.
    QSize PictureSize(bool pictureWithoutSums) const;
    void FitToPicture(const QSize& size);
    // The picture size the window was last fitted to: it is fitted again only when the
    // picture's size changes (or the zoom does), so a window the user resized stays so.
    QSize m_fittedPicture;
    std::optional<double> m_zoom;

    CLumetryDoc* m_pDoc;
    // During a test: stops it when the source failed for good, and warns once when the camera
    // runs with automatics on.
    void CheckSourceDuringTest();
    CFrameSource* m_pSource = nullptr;
    // The test run whose camera automatics were last looked at (one warning a test).
    int m_nAutomaticsCheckedRun = -1;
    CCaptureHost* m_pCaptureHost = nullptr;
    QTimer m_timer;
    int m_nSecondMs = 1000;  // the period of a one-second tick
    std::string m_strSampleFile = "Lumetry.bmp";
};
