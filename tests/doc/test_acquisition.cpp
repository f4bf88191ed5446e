// One timer tick of the acquisition cycle: which frames count, how a sample ends, the modes.
#include <gtest/gtest.h>

#include "ScriptedHost.h"
#include "doc/DocTestSupport.h"

namespace {

// Feeds single frames to a CLumetryDoc through OnNewFrame and checks mode, counters, flags and the
// picture after them. OnCollectSamples starts a sample; the frames that follow are summed in
// m_image while m_nFramesLeft runs down from 5, and the last one switches to image mode and shows
// the normalized average. CScriptedHost stands in for the views and counts their updates, which
// tells a handled frame from an ignored one. Pixels read from the picture tell whether the live
// frame or the average is shown.
uint32_t PictureAt(const CLumetryDoc& doc, int x, int y) {
    return doc.m_image.PictureRows().At(x, y);
}

// A bright disc on a dark ground: after a sample its centre renders white, the ground black.
CTestFrame Disc() { return DiscFrame(40, 30, 20, 15, 8, 200, 20); }

}  // namespace

TEST(Acquisition, FramesTheAnalysisCannotReadAreIgnoredInEveryMode) {
    // Each header is unusable for one reason: 16 bits per pixel, a compression value, no width, or
    // a negative height. The null pointer in the list below covers a tick without a frame.
    CTestFrame bits16(8, 8, 16, nullptr);
    CTestFrame compressed = UniformFrame(8, 8, 100);
    compressed.MutableHeader()->biCompression = 1;
    CTestFrame zeroWidth = UniformFrame(8, 8, 100);
    zeroWidth.MutableHeader()->biWidth = 0;
    CTestFrame negativeHeight = UniformFrame(8, 8, 100);
    negativeHeight.MutableHeader()->biHeight = -8;
    const BITMAPINFOHEADER* bad[] = {nullptr, bits16.Header(), compressed.Header(), zeroWidth.Header(),
                                     negativeHeight.Header()};

    for (int mode : {kModeOnline, kModeSampling, kModeImage}) {
        CScriptedHost host;
        CLumetryDoc doc(host);
        if (mode == kModeSampling) doc.OnCollectSamples();
        // The mode is written directly, so image mode is entered here without an averaged image.
        // HasBitmap and HasSums must then still be false after the bad frames.
        doc.m_nMode = mode;
        for (const BITMAPINFOHEADER* frame : bad) doc.OnNewFrame(frame);
        EXPECT_EQ(doc.m_nMode, mode);
        // Ignored frames do not use up the sample: all five are still to come.
        EXPECT_EQ(doc.m_nFramesLeft, mode == kModeSampling ? 5 : 0);
        EXPECT_EQ(host.updates, 0) << "mode " << mode;
        EXPECT_FALSE(doc.m_image.HasBitmap());
        EXPECT_FALSE(doc.m_image.HasSums());
        // The busy flag was released: the next good frame is handled.
        doc.OnNewFrame(Disc().Header());
        EXPECT_EQ(host.updates, 1) << "mode " << mode;
    }
}

TEST(Acquisition, FiveFramesMakeTheAveragedImage) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    const CTestFrame frame = Disc();
    doc.OnCollectSamples();
    EXPECT_EQ(doc.m_nMode, kModeSampling);
    EXPECT_EQ(doc.m_nFramesLeft, 5);

    for (int i = 1; i <= 4; ++i) {
        doc.OnNewFrame(frame.Header());
        EXPECT_EQ(doc.m_nMode, kModeSampling);
        // After frame i there are 5 - i left and i summed, so the two counters add up to 5
        // throughout the sample.
        EXPECT_EQ(doc.m_nFramesLeft, 5 - i);
        EXPECT_EQ(doc.m_image.m_nFrames, i);
        EXPECT_FALSE(doc.m_bSampled);
    }
    // While sampling the picture is the live frame.
    EXPECT_EQ(PictureAt(doc, 20, 15), Grey(200));
    doc.OnNewFrame(frame.Header());
    EXPECT_EQ(doc.m_nMode, kModeImage);
    EXPECT_EQ(doc.m_nFramesLeft, 0);
    EXPECT_EQ(doc.m_image.m_nFrames, 5);
    EXPECT_TRUE(doc.m_bSampled);
    EXPECT_EQ(host.updates, 5);
    // Now it is the normalized grey image.
    EXPECT_EQ(PictureAt(doc, 20, 15), Grey(255));
    EXPECT_EQ(PictureAt(doc, 0, 0), Grey(0));
}

TEST(Acquisition, NewSampleRestartsTheAccumulator) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    const CTestFrame frame = Disc();
    SampleFrame(doc, frame);
    doc.OnCollectSamples();
    EXPECT_FALSE(doc.m_bSampled);
    doc.OnNewFrame(frame.Header());
    // The sums held five frames before; a count of 1 instead of 6 shows that the new sample does
    // not add to the old one.
    EXPECT_EQ(doc.m_image.m_nFrames, 1);
}

TEST(Acquisition, SizeChangeAtTheThirdFrameLeavesThreeFrames) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    const CTestFrame first = Disc();
    const CTestFrame other = DiscFrame(32, 32, 16, 16, 6, 180, 10, 32);
    doc.OnCollectSamples();
    doc.OnNewFrame(first.Header());
    doc.OnNewFrame(first.Header());
    // The countdown is not restarted by the new size: 2 + 3 = 5 frames end the sample. The sums
    // are restarted, because frames of different sizes cannot be added, so the average holds just
    // the last 3.
    for (int i = 0; i < 3; ++i) doc.OnNewFrame(other.Header());
    EXPECT_EQ(doc.m_nMode, kModeImage);
    EXPECT_TRUE(doc.m_bSampled);
    EXPECT_EQ(doc.m_image.m_nFrames, 3);
    EXPECT_EQ(doc.m_image.GetSize(), (CSize{32, 32}));
}

TEST(Acquisition, EndOfSampleMeasuresAndPausesOnlyWhenAsked) {
    struct Case {
        bool mirrorFound, testRunning;
        int brightness, pauseLeft;
    };
    // The disc's mean is 200 per channel; 127 and 2 are the values from before.
    const Case cases[] = {
        {false, false, 127, 2},
        {true, false, 200, 2},
        {true, true, 200, 7},
    };
    for (const Case& c : cases) {
        CScriptedHost host;
        CLumetryDoc doc(host);
        doc.m_bMirrorFound = c.mirrorFound;
        doc.m_nCenterX = 20;
        doc.m_nCenterY = 15;
        // A radius of 5 about (20, 15) stays inside the disc of radius 8, so the dark ground of 20
        // does not enter the mean and it is exactly 200.
        doc.m_nRadiusPx = 5;
        doc.m_nPause = 7;
        doc.m_nPauseLeft = 2;
        doc.OnCollectSamples();
        // While sampling, the sequence leaves the tick to the cycle.
        doc.m_bTestRunning = c.testRunning;
        // Starting from 0, the 7 expected at the end can only come from m_nPause being loaded when
        // the sample ends.
        if (c.testRunning) doc.m_nPauseLeft = 0;
        const CTestFrame frame = Disc();
        for (int i = 0; i < 5; ++i) doc.OnNewFrame(frame.Header());
        EXPECT_EQ(doc.m_nBrightness, c.brightness) << c.mirrorFound << c.testRunning;
        EXPECT_EQ(doc.m_nPauseLeft, c.pauseLeft) << c.mirrorFound << c.testRunning;
    }
}

TEST(Acquisition, SamplingDrawsTheMirrorFrameIntoTheShownFrame) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_bShowFrame = true;
    doc.m_nCenterX = 20;
    doc.m_nCenterY = 15;
    // With centre (20, 15) and radius 10 the square's upper left corner is (20 - 10, 15 - 10) =
    // (10, 5), the point read below.
    doc.m_nRadiusPx = 10;
    const CTestFrame frame = UniformFrame(40, 30, 60);
    doc.OnCollectSamples();
    doc.OnNewFrame(frame.Header());
    EXPECT_EQ(PictureAt(doc, 10, 5), 0x00FFFFFFu);   // corner of the square
    EXPECT_EQ(PictureAt(doc, 20, 15), Grey(60));     // inside stays the frame

    // Online, the bitmap holds the bare frame.
    doc.OnViewOnline();
    doc.OnNewFrame(frame.Header());
    EXPECT_EQ(PictureAt(doc, 10, 5), Grey(60));
}

TEST(Acquisition, ImageModeOnlyRedraws) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    SampleFrame(doc, Disc());
    // The id is kept to show that the tick leaves the bitmap alone instead of rendering the same
    // picture again.
    const uint64_t id = doc.m_image.BitmapId();
    const int updates = host.updates;
    // Size and grey level both differ from the sample, so taking over this frame would change the
    // picture.
    const CTestFrame other = UniformFrame(16, 16, 90);
    doc.OnNewFrame(other.Header());
    EXPECT_EQ(host.updates, updates + 1);
    EXPECT_EQ(doc.m_nMode, kModeImage);
    EXPECT_EQ(doc.m_image.BitmapId(), id);
    EXPECT_EQ(PictureAt(doc, 20, 15), Grey(255));
}

TEST(Acquisition, OnlineShowsTheLiveFrame) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    const CTestFrame frame = UniformFrame(12, 10, 77, 32);
    doc.OnNewFrame(frame.Header());
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(doc.m_image.GetSize(), (CSize{12, 10}));
    // (11, 9) is the last pixel of a 12 x 10 frame, so the copy has to reach the far corner.
    EXPECT_EQ(PictureAt(doc, 11, 9), Grey(77));
    // Online frames are shown but not summed; sums come from a sample.
    EXPECT_FALSE(doc.m_image.HasSums());
}

TEST(Acquisition, ImageCommandNeedsAnAveragedImage) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    // Without a finished sample the command leaves the mode as it is.
    doc.OnViewImage();
    EXPECT_EQ(doc.m_nMode, kModeOnline);
    EXPECT_FALSE(doc.m_image.HasBitmap());

    const CTestFrame frame = Disc();
    SampleFrame(doc, frame);
    doc.OnViewOnline();
    EXPECT_EQ(doc.m_nMode, kModeOnline);
    EXPECT_TRUE(doc.m_bSampled);  // "Online" changes the mode and nothing else
    // The live frame overwrites the shown bitmap, while the sums of the sample stay. That is why
    // the average can be rendered again below.
    doc.OnNewFrame(UniformFrame(40, 30, 90).Header());
    EXPECT_EQ(PictureAt(doc, 20, 15), Grey(90));
    doc.OnViewImage();
    EXPECT_EQ(doc.m_nMode, kModeImage);
    EXPECT_EQ(PictureAt(doc, 20, 15), Grey(255));  // the averaged image again, not resampled
    EXPECT_EQ(doc.m_image.m_nFrames, 5);

    doc.m_bShowGraph = doc.m_bZonesScanned = true;
    // Unlike OnViewOnline, GoOnline also drops the sample and the flags derived from it, so the
    // image command that follows has nothing to return to.
    doc.GoOnline();
    EXPECT_EQ(doc.m_nMode, kModeOnline);
    EXPECT_FALSE(doc.m_bSampled);
    EXPECT_FALSE(doc.m_bShowGraph);
    EXPECT_FALSE(doc.m_bZonesScanned);
    doc.OnViewImage();
    EXPECT_EQ(doc.m_nMode, kModeOnline);
}

TEST(Acquisition, CollectSamplesClearsTheImageFlags) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    // The flags are set by hand to values that a new sample has to clear, since they describe a
    // picture about to be replaced.
    doc.m_bSampled = doc.m_bShowGraph = doc.m_bZonesScanned = true;
    doc.OnCollectSamples();
    EXPECT_EQ(doc.m_nMode, kModeSampling);
    EXPECT_EQ(doc.m_nFramesLeft, 5);
    EXPECT_FALSE(doc.m_bSampled);
    EXPECT_FALSE(doc.m_bShowGraph);
    EXPECT_FALSE(doc.m_bZonesScanned);
}

namespace {

// A view that asks for another tick while the first one is redrawing, as a pumped timer
// message would.
class CReentrantHost : public CScriptedHost {
public:
    CLumetryDoc* doc = nullptr;
    const BITMAPINFOHEADER* frame = nullptr;
    void UpdateAllViews() override {
        CScriptedHost::UpdateAllViews();
        // The limit of 10 ends the recursion if the document ever lets nested ticks through; the
        // test then fails on its counts instead of exhausting the stack.
        if (doc && updates < 10) doc->OnNewFrame(frame);
    }
};

}  // namespace

TEST(Acquisition, TickInsideATickIsDropped) {
    CReentrantHost host;
    CLumetryDoc doc(host);
    const CTestFrame frame = Disc();
    // The document takes the host in its constructor, so the host can learn of the document only
    // afterwards. Until then the null pointer keeps UpdateAllViews from calling back.
    host.doc = &doc;
    host.frame = frame.Header();
    doc.OnCollectSamples();
    doc.OnNewFrame(frame.Header());
    EXPECT_EQ(host.updates, 1);
    // Had the nested tick been handled, it would have taken another frame from the countdown and
    // added it to the sums.
    EXPECT_EQ(doc.m_nFramesLeft, 4);
    EXPECT_EQ(doc.m_image.m_nFrames, 1);
}
