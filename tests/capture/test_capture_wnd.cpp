// The camera capture over a scripted V4L2 device: negotiation, the frame DIB, the 20 ms rule,
// stalls, format changes and the loss of the device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FakeV4l2Device.h"
#include "capture/CaptureWnd.h"
#include "capture/V4l2Device.h"
#include "imaging/DibTypes.h"

namespace {

// Drives a CCaptureWnd against a fake camera whose clock, event script and counters the tests set
// and read. Each test gets a fresh fake with one camera at /dev/video0. Capture objects hold on to
// the fake, so they live as locals in the test bodies and are gone before this member is. The
// active capture is a static shared by all tests, so an object must be released before the next
// one can be created; the loops below rely on the destructor for that.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { fake.cameras["/dev/video0"] = SFakeCamera::Webcam(); }

    // Checks every byte of a frame DIB against frame k of the fake's pattern: the rows bottom
    // up, each padded with zero bytes to 4, nothing of the device's own row padding.
    static void ExpectFrame(const BITMAPINFOHEADER* h, int k) {
        // A fatal assertion returns from this helper only; the calling test carries on after it.
        ASSERT_NE(h, nullptr);
        const int w = h->biWidth, ht = h->biHeight;
        // The pixels follow the 40-byte header directly, as a 24-bit DIB has no colour table.
        const auto* bits = reinterpret_cast<const uint8_t*>(h) + 40;
        const int64_t stride = DibStride(w, 24);
        for (int r = 0; r < ht; ++r) {
            const uint8_t* row = bits + r * stride;
            // Row 0 of the DIB is the bottom of the picture: with 480 rows, r = 0 is checked
            // against the device's row 479.
            const int y = ht - 1 - r;  // the device's rows run top down
            for (int x = 0; x < w; ++x) {
                // Blue depends on the column, green on the row and red on the frame number, so a
                // sideways shift, a missing flip and a stale frame each fail on a different byte.
                ASSERT_EQ(row[3 * x], CFakeV4l2Device::Blue(x)) << "x " << x << " row " << r;
                ASSERT_EQ(row[3 * x + 1], CFakeV4l2Device::Green(y)) << "x " << x << " row " << r;
                // The frame number is cut to 8 bits, so frames 256 apart look the same here.
                ASSERT_EQ(row[3 * x + 2], static_cast<uint8_t>(k)) << "x " << x << " row " << r;
            }
            // At 161 pixels the colour bytes end at 483 and the stride is 484, so one byte is
            // checked; at 640 both are 1920 and the loop does not run.
            for (int64_t p = 3 * w; p < stride; ++p) ASSERT_EQ(row[p], 0) << "pad of row " << r;
        }
    }

    CFakeV4l2Device fake;
};

TEST_F(CaptureTest, EmptyObjectHasNoFrameAndTouchesNoDevice) {
    CCaptureWnd cap(fake);
    EXPECT_FALSE(cap.IsReady());
    EXPECT_EQ(cap.GetFrame(), nullptr);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(cap.GetFrameSize(), (CSize{0, 0}));
    EXPECT_EQ(cap.m_dwFormatSize, 0u);
    EXPECT_EQ(cap.m_dwLastFrameTime, 0u);
    EXPECT_EQ(fake.nIoctls + fake.nOpens + fake.nSelects, 0);
}

TEST_F(CaptureTest, CreateNegotiatesBgr24AndStreams) {
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create()) << cap.LastError();
    EXPECT_TRUE(cap.IsReady());
    EXPECT_EQ(CCaptureWnd::s_pActive, &cap);
    // The camera's own YUYV is converted by libv4l2 into the DIB's blue-green-red bytes.
    ASSERT_FALSE(fake.sFmtPixFmts.empty());
    // Only the last format asked for counts, so the negotiation is free to try others first.
    EXPECT_EQ(fake.sFmtPixFmts.back(), V4L2_PIX_FMT_BGR24);
    EXPECT_TRUE(fake.Streaming());
    EXPECT_GT(fake.Mapped(), 0);

    const BITMAPINFOHEADER* h = cap.m_lpFrame;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 4, 0u);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 640);
    EXPECT_EQ(h->biHeight, 480);  // positive: bottom row first
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biCompression, BI_RGB);
    EXPECT_EQ(h->biSizeImage, 640u * 3 * 480);
    EXPECT_EQ(h->biClrUsed, 0u);
    EXPECT_EQ(cap.m_dwFormatSize, 40u);
    // Header, 480 rows of 1920 bytes and at least 256 spare bytes: 921896 or more. The lower bound
    // leaves room for rounding up.
    EXPECT_GE(cap.FrameBlockBytes(), 40u + 921600 + 256);
    EXPECT_EQ(cap.GetFrameSize(), (CSize{640, 480}));

    // Called by hand so that the release can be checked while the object still exists; it must
    // leave the static pointer, the descriptor and the mappings all cleared.
    cap.OnDestroy();
    EXPECT_FALSE(cap.IsReady());
    EXPECT_EQ(CCaptureWnd::s_pActive, nullptr);
    EXPECT_EQ(fake.OpenFds(), 0);
    EXPECT_EQ(fake.Mapped(), 0);
    EXPECT_EQ(cap.GetFrame(), nullptr);
}

TEST_F(CaptureTest, FrameRowsAreFlippedAndPadded) {
    struct {
        uint32_t width, height, devicePadding;
        int64_t stride;
    } cases[] = {
        {640, 480, 0, 1920},
        {161, 120, 0, 484},   // 161 x 3 = 483, raised to a multiple of 4
        {161, 120, 13, 484},  // the driver's own row padding is not copied
        {320, 240, 4, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " pad " + std::to_string(c.devicePadding));
        // Each case has its own fake, so the frame count starts afresh and the first grab is frame
        // 1.
        CFakeV4l2Device dev;
        SFakeCamera cam = SFakeCamera::Webcam();
        cam.nWidth = c.width;
        cam.nHeight = c.height;
        cam.nPadding = c.devicePadding;
        dev.cameras["/dev/video0"] = cam;
        CCaptureWnd cap(dev);
        // Create is given no size: the DIB takes the one the camera is set to.
        ASSERT_TRUE(cap.Create()) << cap.LastError();
        const BITMAPINFOHEADER* h = cap.GetFrame();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->biWidth, static_cast<int32_t>(c.width));
        EXPECT_EQ(DibStride(h->biWidth, h->biBitCount), c.stride);
        // The image size counts the DIB's padded rows, not the device's: 161 x 120 gives 484 x 120
        // = 58080 with and without the driver's 13 bytes.
        EXPECT_EQ(h->biSizeImage, c.stride * c.height);
        EXPECT_GE(cap.FrameBlockBytes(), 40 + c.stride * c.height + 256);
        ExpectFrame(h, 1);
    }
}

TEST_F(CaptureTest, GrabsOnlyWhenTheFrameIsOlderThan20Ms) {
    // An age of exactly 20 still reuses the frame and 21 grabs. In the wrap cases 0xFFFFFFF0 + 21
    // comes to 5, and only the unsigned 32-bit difference 5 - 0xFFFFFFF0 gives 21 again; comparing
    // the two times directly would take the frame for one from the future.
    struct {
        uint32_t lastDelivery;
        uint32_t delay;
        bool grab;
    } cases[] = {
        {5000, 0, false},
        {5000, 20, false},
        {5000, 21, true},
        {5000, 1000, true},
        // The 32-bit clock wraps between the delivery and the call.
        {0xFFFFFFF0u, 20, false},
        {0xFFFFFFF0u, 21, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastDelivery) + " + " + std::to_string(c.delay));
        CCaptureWnd cap(fake);
        ASSERT_TRUE(cap.Create());
        fake.nNow = c.lastDelivery;
        const BITMAPINFOHEADER* first = cap.GetFrame();  // the first frame is always grabbed
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(cap.m_dwLastFrameTime, c.lastDelivery);
        // Counted after the first grab, so that any rise below belongs to the second call alone.
        const int selects = fake.nSelects;
        const int made = fake.nFramesMade;
        fake.nNow = c.lastDelivery + c.delay;
        const BITMAPINFOHEADER* second = cap.GetFrame();
        EXPECT_EQ(second, first);  // the same block either way
        EXPECT_EQ(fake.nSelects > selects, c.grab);
        EXPECT_EQ(fake.nFramesMade > made, c.grab);
        // Reuse must leave the time stamp alone. If it were renewed on each call, a caller coming
        // every 10 ms would keep the same frame for ever.
        EXPECT_EQ(cap.m_dwLastFrameTime, c.grab ? c.lastDelivery + c.delay : c.lastDelivery);
    }
}

TEST_F(CaptureTest, FramesExposedBeforeTheCallAreNotHandedOut) {
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create());
    ASSERT_NE(cap.GetFrame(), nullptr);  // frame 1
    // Well past 20 ms, so the next call has to grab instead of reusing frame 1.
    fake.nNow += 1000;
    // The camera kept streaming since: buffers hold frames of the stand as it was back then.
    fake.DeliverReady(2, 100);
    // The two waiting buffers carry the numbers 100 and 101, which would show up in the red bytes
    // if either were handed out.
    const BITMAPINFOHEADER* h = cap.GetFrame();
    ExpectFrame(h, 2);  // exposed after the call, not 100 or 101
    EXPECT_TRUE(fake.Streaming());
}

TEST_F(CaptureTest, UnusableBuffersAreSkipped) {
    const EFakeEvent bad[] = {EFakeEvent::BadFrame, EFakeEvent::ShortFrame};
    for (EFakeEvent e : bad) {
        CCaptureWnd cap(fake);
        ASSERT_TRUE(cap.Create());
        fake.script = {e, EFakeEvent::Frame};
        // The unusable buffer counts as a frame made too: starting from 0 it is frame 1 and the
        // whole one frame 2, hence made + 2. The count is read anew on each pass because both
        // share one fake.
        const int made = fake.nFramesMade;
        const BITMAPINFOHEADER* h = cap.GetFrame();
        // The flagged or short buffer went back to the camera; the next whole one was taken.
        ExpectFrame(h, made + 2);
        EXPECT_TRUE(cap.IsReady());
    }
}

TEST_F(CaptureTest, TimeOutGivesNoFrameAndAStalledCameraIsOnlyPolled) {
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create());
    ASSERT_NE(cap.GetFrame(), nullptr);

    fake.nNow += 1000;
    fake.bAutoFrame = false;  // the camera stops delivering
    EXPECT_EQ(cap.GetFrame(), nullptr);  // the old frame is not passed off as new
    EXPECT_TRUE(cap.IsReady());
    // The wait must be a real one, yet bounded, since GetFrame blocks its caller for that long.
    EXPECT_GT(fake.nLastSelectTimeout, 0);
    EXPECT_LT(fake.nLastSelectTimeout, 1000);
    EXPECT_EQ(cap.StalledWaits(), 1);

    // Later ticks do not wait again on a stalled camera.
    const int selects = fake.nSelects;
    for (int tick = 0; tick < 3; ++tick) {
        // The clock moves on each tick so that the null comes from the stalled state and not from
        // the 20 ms rule.
        fake.nNow += 1000;
        EXPECT_EQ(cap.GetFrame(), nullptr);
    }
    EXPECT_EQ(fake.nSelects, selects);

    // It delivers again: the frame waiting is taken without a wait, then grabs are normal.
    fake.nNow += 1000;
    // This frame was ready before the call and is still accepted. A stalled capture takes what it
    // finds, whereas a normal grab drops such buffers and waits for a newer one.
    fake.DeliverReady(1, 77);
    ExpectFrame(cap.GetFrame(), 77);
    EXPECT_EQ(fake.nSelects, selects);
    EXPECT_EQ(cap.StalledWaits(), 0);
    fake.bAutoFrame = true;
    fake.nNow += 1000;
    EXPECT_NE(cap.GetFrame(), nullptr);
    // Exactly one more wait shows that the capture has left the polling state.
    EXPECT_EQ(fake.nSelects, selects + 1);
}

TEST_F(CaptureTest, LongStalledStreamIsRestarted) {
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create());
    const BITMAPINFOHEADER* block = cap.m_lpFrame;
    ASSERT_NE(cap.GetFrame(), nullptr);
    fake.bAutoFrame = false;
    fake.nNow += 1000;
    EXPECT_EQ(cap.GetFrame(), nullptr);  // the wait that times out
    const int streamOns = fake.nStreamOns;
    const int selects = fake.nSelects;
    // The timed-out wait above started the stall; these polls use up the allowance, and the last
    // of them restarts the stream while still returning no frame.
    for (int tick = 0; tick < CCaptureWnd::kPollsBeforeRestart; ++tick) {
        fake.nNow += 1000;
        EXPECT_EQ(cap.GetFrame(), nullptr);
    }
    EXPECT_EQ(fake.nSelects, selects);
    EXPECT_EQ(fake.nStreamOns, streamOns + 1);  // the stream restarted
    // With the count back at zero, the next grab waits for a frame again instead of polling.
    EXPECT_EQ(cap.StalledWaits(), 0);
    EXPECT_EQ(cap.m_lpFrame, block);  // same format, same block
    fake.bAutoFrame = true;
    fake.nNow += 1000;
    EXPECT_NE(cap.GetFrame(), nullptr);
    EXPECT_EQ(fake.nSelects, selects + 1);
}

TEST_F(CaptureTest, VanishedDeviceReleasesEverything) {
    // Unlike a time-out, which keeps the device open, both of these events count as losing it and
    // must end in the same full release.
    const EFakeEvent losses[] = {EFakeEvent::Vanish, EFakeEvent::DqbufEio};
    for (EFakeEvent e : losses) {
        SCOPED_TRACE(static_cast<int>(e));
        CCaptureWnd cap(fake);
        ASSERT_TRUE(cap.Create());
        ASSERT_NE(cap.GetFrame(), nullptr);
        fake.nNow += 1000;
        fake.script = {e};
        EXPECT_EQ(cap.GetFrame(), nullptr);
        EXPECT_FALSE(cap.IsReady());
        EXPECT_EQ(cap.m_lpFrame, nullptr);
        EXPECT_EQ(cap.m_dwFormatSize, 0u);
        EXPECT_EQ(cap.GetFrameSize(), (CSize{0, 0}));
        EXPECT_EQ(CCaptureWnd::s_pActive, nullptr);
        EXPECT_EQ(fake.OpenFds(), 0);
        EXPECT_EQ(fake.Mapped(), 0);
        EXPECT_NE(cap.LastError().find("/dev/video0"), std::string::npos) << cap.LastError();
        // Later ticks find nothing and touch nothing.
        const int calls = fake.nIoctls + fake.nSelects;
        fake.nNow += 1000;
        EXPECT_EQ(cap.GetFrame(), nullptr);
        EXPECT_EQ(fake.nIoctls + fake.nSelects, calls);
        // An event left in the script would otherwise strike the capture object of the next pass.
        fake.script.clear();
    }
}

TEST_F(CaptureTest, SecondCaptureObjectCannotBeCreated) {
    CCaptureWnd first(fake);
    ASSERT_TRUE(first.Create());
    // The refused second call must not disturb the running capture, which is still the active one
    // below.
    EXPECT_FALSE(first.Create());  // already set up
    CCaptureWnd second(fake);
    const int opens = fake.nOpens;
    EXPECT_FALSE(second.Create());
    EXPECT_FALSE(second.IsReady());
    EXPECT_EQ(fake.nOpens, opens);  // no device touched
    EXPECT_FALSE(second.LastError().empty());
    EXPECT_EQ(CCaptureWnd::s_pActive, &first);
    first.OnDestroy();
    // The same object that was refused can be created once the active one has let go; the refusal
    // leaves no lasting state.
    EXPECT_TRUE(second.Create());
}

TEST_F(CaptureTest, CreateFailuresLeaveNothingOpen) {
    // The cases fail at different depths, from a node that is not there to a camera that is open
    // but grants no buffers, so the cleanup is checked after each amount of setup. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    struct {
        const char* name;
        void (*setup)(SFakeCamera&);
        const char* path;
        const char* errorPart;
    } cases[] = {
        {"missing node", [](SFakeCamera&) {}, "/dev/video7", "/dev/video7"},
        {"no capture", [](SFakeCamera& c) { c.nCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING; },
         "/dev/video0", "cannot stream"},
        {"no streaming", [](SFakeCamera& c) { c.nCaps = V4L2_CAP_VIDEO_CAPTURE; }, "/dev/video0",
         "cannot stream"},
        {"no BGR24", [](SFakeCamera& c) { c.bConverts = false; }, "/dev/video0", "YUYV"},
        {"no buffers", [](SFakeCamera& c) { c.bRefuseReqbufs = true; }, "/dev/video0",
         "buffers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeV4l2Device dev;
        SFakeCamera cam = SFakeCamera::Webcam();
        c.setup(cam);
        dev.cameras["/dev/video0"] = cam;
        CCaptureWnd cap(dev);
        cap.SetDevicePath(c.path);
        EXPECT_FALSE(cap.Create());
        EXPECT_FALSE(cap.IsReady());
        EXPECT_EQ(cap.GetFrame(), nullptr);
        EXPECT_EQ(cap.m_lpFrame, nullptr);
        EXPECT_EQ(CCaptureWnd::s_pActive, nullptr);
        EXPECT_EQ(dev.OpenFds(), 0);
        EXPECT_EQ(dev.Mapped(), 0);
        EXPECT_NE(cap.LastError().find(c.errorPart), std::string::npos) << cap.LastError();
    }
}

TEST_F(CaptureTest, BlockKeptForASmallerFormatAndReplacedForALarger) {
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create());
    const BITMAPINFOHEADER* block640 = cap.m_lpFrame;
    const size_t bytes640 = cap.FrameBlockBytes();

    std::string error;
    // The third field is the frame interval; nullopt asks for no particular rate.
    ASSERT_TRUE(cap.SetFormat({320, 240, std::nullopt}, &error)) << error;
    EXPECT_EQ(cap.m_lpFrame, block640);
    EXPECT_EQ(cap.FrameBlockBytes(), bytes640);
    EXPECT_EQ(cap.GetFrameSize(), (CSize{320, 240}));
    EXPECT_EQ(cap.m_lpFrame->biSizeImage, 320u * 3 * 240);
    EXPECT_TRUE(fake.Streaming());
    fake.nNow += 1000;
    // Grabbed in a statement of its own because C++ does not fix the order in which arguments are
    // evaluated: inside the ExpectFrame call, nFramesMade might be read before the grab raised it.
    const BITMAPINFOHEADER* h = cap.GetFrame();
    ExpectFrame(h, fake.nFramesMade);

    ASSERT_TRUE(cap.SetFormat({640, 480, std::nullopt}, &error)) << error;
    // The kept block was first made for 640 x 480, yet growing from 320 x 240 still brings a new
    // one. A frame pointer taken before a format change must therefore be fetched again
    // afterwards.
    EXPECT_NE(cap.m_lpFrame, block640);
    EXPECT_EQ(cap.GetFrameSize(), (CSize{640, 480}));
    fake.nNow += 1000;
    h = cap.GetFrame();
    ExpectFrame(h, fake.nFramesMade);

    ASSERT_TRUE(cap.SetFormat({1280, 720, SFrameInterval{1, 15}}, &error)) << error;
    EXPECT_EQ(cap.GetFrameSize(), (CSize{1280, 720}));
    EXPECT_EQ(fake.Open().interval, (SFrameInterval{1, 15}));
    EXPECT_GE(cap.FrameBlockBytes(), 40u + 1280 * 3 * 720 + 256);
}

TEST_F(CaptureTest, FirstGetFrameAfterAFormatChangeGrabs) {
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create());
    ASSERT_NE(cap.GetFrame(), nullptr);
    // The error argument may be null. The clock is deliberately not advanced, and the smaller
    // frame fits the old block, so nothing but the format change itself can force the grab.
    ASSERT_TRUE(cap.SetFormat({161, 120, std::nullopt}, nullptr));
    // Within 20 ms of the last frame, but that frame had another size: the block's pixels
    // are not a frame of this format.
    const BITMAPINFOHEADER* h = cap.GetFrame();
    ExpectFrame(h, fake.nFramesMade);
    EXPECT_EQ(h->biWidth, 161);
}

TEST_F(CaptureTest, RefusedFormatRestoresThePreviousOne) {
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create());
    // The camera now refuses every frame interval, so the request below fails although its size is
    // acceptable. Going back to 640 x 480 has to work while this refusal is still in force.
    fake.Open().bRefuseParm = true;
    std::string error;
    EXPECT_FALSE(cap.SetFormat({320, 240, SFrameInterval{1, 5}}, &error));
    EXPECT_NE(error.find("frame rate"), std::string::npos) << error;
    EXPECT_EQ(cap.GetFrameSize(), (CSize{640, 480}));
    EXPECT_TRUE(fake.Streaming());
    // A grab proves that the restored stream delivers, not merely that it was switched on.
    fake.nNow += 1000;
    EXPECT_NE(cap.GetFrame(), nullptr);

    // A zero width is refused, and the running capture must come out of it unchanged.
    EXPECT_FALSE(cap.SetFormat({0, 480, std::nullopt}, &error));
    EXPECT_EQ(cap.GetFrameSize(), (CSize{640, 480}));
    EXPECT_TRUE(fake.Streaming());

    CCaptureWnd closed(fake);
    EXPECT_FALSE(closed.SetFormat({320, 240, std::nullopt}, &error));
}

TEST_F(CaptureTest, SwitchDeviceKeepsTheOldOneWhenTheNewFails) {
    // The second camera has its own frame size, so GetFrameSize tells which of the two is in use.
    SFakeCamera other = SFakeCamera::Webcam();
    other.strCard = "Second Camera";
    other.nWidth = 320;
    other.nHeight = 240;
    fake.cameras["/dev/video2"] = other;
    CCaptureWnd cap(fake);
    ASSERT_TRUE(cap.Create());

    std::string error;
    EXPECT_FALSE(cap.SwitchDevice("/dev/video9", &error));
    EXPECT_NE(error.find("/dev/video9"), std::string::npos) << error;
    EXPECT_EQ(cap.DevicePath(), "/dev/video0");
    EXPECT_TRUE(cap.IsReady());
    EXPECT_NE(cap.GetFrame(), nullptr);

    ASSERT_TRUE(cap.SwitchDevice("/dev/video2", &error)) << error;
    EXPECT_EQ(cap.DevicePath(), "/dev/video2");
    EXPECT_EQ(cap.GetFrameSize(), (CSize{320, 240}));
    // One descriptor means that the old camera was closed once the new one had taken over.
    EXPECT_EQ(fake.OpenFds(), 1);
    EXPECT_EQ(CCaptureWnd::s_pActive, &cap);
}

// Things named as the camera that are none, on the real device layer: a file and a FIFO are
// refused before they are opened (the file stays as it was, the FIFO's writer is not woken),
// and a device that answers no video query is called a device that is no camera.
TEST(CaptureWndPaths, FilesFifosAndOtherDevicesAreSaidNotToBeCameras) {
    char tmpl[] = "/tmp/zonalyze-camera-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // the paths are built only afterwards.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string file = dir + "/mirror.lum";
    const std::string fifo = dir + "/pipe";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("LUM data", f);
        std::fclose(f);
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, message;
    };
    // The messages are compared whole, so a change to their wording has to be made here as well.
    const Case cases[] = {
        {file, "'" + file + "' is a regular file, not a camera."},
        {fifo, "'" + fifo + "' is a FIFO, not a camera."},
        {dir, "'" + dir + "' is a folder, not a camera."},
        {"/dev/null", "'/dev/null' is a device but not a camera (it answers no video queries)."},
    };
    for (const Case& c : cases) {
        CCaptureWnd cap(DefaultV4l2Device());
        cap.SetDevicePath(c.path);
        EXPECT_FALSE(cap.Create()) << c.path;
        EXPECT_EQ(cap.LastError(), c.message);
        EXPECT_FALSE(cap.IsReady());
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The text written above is 8 bytes long; a smaller size would mean that the attempt had
    // truncated the file.
    EXPECT_EQ(st.st_size, 8);
    ::unlink(file.c_str());
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
