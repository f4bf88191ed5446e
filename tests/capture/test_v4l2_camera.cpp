// What a camera offers, read through the capture seam: formats, sizes, rates, controls by class,
// the fixed-exposure setting and the list of capture devices.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "FakeV4l2Device.h"
#include "capture/CaptureWnd.h"
#include "capture/V4l2Camera.h"

namespace {

// Reads a camera through CV4l2Camera while CFakeV4l2Device stands in for the kernel, so formats,
// controls and refusals can be checked without hardware. The fixture puts a webcam at /dev/video0
// and holds one open descriptor; a test passes the fake and that descriptor to a CV4l2Camera, then
// changes the fake's open camera and asks again. State set on the fake therefore carries over from
// one step to the next within a test, but not between tests. The last two tests use no fixture:
// one checks a pure text function, the other goes through CCaptureWnd to the real system.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.cameras["/dev/video0"] = SFakeCamera::Webcam();
        fd = fake.Open("/dev/video0", O_RDWR);
    }
    void TearDown() override { fake.Close(fd); }

    // Searches each class in turn and returns a pointer into the caller's vector, so the result is
    // good only while that vector lives. Null means the control was not offered, which is why
    // callers assert on it before reading a field.
    const SCameraControl* Find(const std::vector<SControlClass>& classes, uint32_t id) {
        for (auto& g : classes)
            for (auto& c : g.controls)
                if (c.nId == id) return &c;
        return nullptr;
    }

    CFakeV4l2Device fake;
    // Stays -1, which is no descriptor, until SetUp has opened the camera.
    int fd = -1;
};

TEST_F(CameraTest, FormatsSizesAndRates) {
    CV4l2Camera cam(fake, fd);
    const auto formats = cam.EnumFormats();
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(FourccText(formats[0].nFourcc), "YUYV");
    EXPECT_EQ(formats[0].strDescription, "YUYV 4:2:2");
    // The two flags are separate: the second format is compressed by the camera itself, while the
    // third is one the system converts to.
    EXPECT_TRUE(formats[1].bCompressed);
    EXPECT_FALSE(formats[1].bEmulated);
    EXPECT_TRUE(formats[2].bEmulated);

    const SFrameSizes sizes = cam.EnumFrameSizes(V4L2_PIX_FMT_YUYV);
    ASSERT_EQ(sizes.discrete.size(), 3u);
    // An odd width has to come through as it is, without rounding to an even one.
    EXPECT_EQ(sizes.discrete[2].nWidth, 161u);
    EXPECT_FALSE(sizes.bStepwise);
    // A format the camera does not have gives an empty answer, not an error.
    EXPECT_FALSE(cam.EnumFrameSizes(V4L2_PIX_FMT_RGB565).Offered());

    const SFrameIntervals rates = cam.EnumFrameIntervals(V4L2_PIX_FMT_YUYV, 640, 480);
    ASSERT_EQ(rates.discrete.size(), 3u);
    // An interval is the time of one frame as a fraction of a second, so {1, 30} means 30 frames a
    // second and {1, 5} below means 5.
    EXPECT_EQ(rates.discrete[0], (SFrameInterval{1, 30}));
    EXPECT_EQ(cam.GetFrameInterval(), (SFrameInterval{1, 30}));
    std::string error;
    EXPECT_TRUE(cam.SetFrameInterval({1, 5}, &error)) << error;
    EXPECT_EQ(cam.GetFrameInterval(), (SFrameInterval{1, 5}));
    // A zero numerator would be a frame lasting no time, so it is refused.
    EXPECT_FALSE(cam.SetFrameInterval({0, 5}, &error));

    // A driver without the streaming parameters has no rate to report; the result is then empty
    // instead of a made-up interval.
    fake.Open().bHasParm = false;
    EXPECT_FALSE(cam.GetFrameInterval().has_value());
}

TEST_F(CameraTest, StepwiseSizes) {
    // With the last field true the two sizes are the ends of a range, 32 x 24 up to 1600 x 1200,
    // and not two sizes on offer. That is why the discrete list must stay empty below.
    fake.Open().formats[0] = {V4L2_PIX_FMT_YUYV, "YUYV", 0, {{32, 24}, {1600, 1200}}, true};
    const SFrameSizes sizes = CV4l2Camera(fake, fd).EnumFrameSizes(V4L2_PIX_FMT_YUYV);
    EXPECT_TRUE(sizes.bStepwise);
    EXPECT_TRUE(sizes.discrete.empty());
    EXPECT_EQ(sizes.nMinWidth, 32u);
    EXPECT_EQ(sizes.nMaxHeight, 1200u);
    EXPECT_EQ(sizes.nStepWidth, 8u);
}

TEST_F(CameraTest, ControlsGroupedByClassWithMenusAndFlags) {
    // Runs the same checks for a driver that can step to the next control and for one that has to
    // be asked for each id; both ways must give the same list.
    for (bool nextCtrl : {true, false}) {
        SCOPED_TRACE(nextCtrl ? "walk" : "id by id");
        fake.Open().bNextCtrl = nextCtrl;
        const auto classes = CV4l2Camera(fake, fd).EnumControls();
        ASSERT_EQ(classes.size(), 2u);
        EXPECT_EQ(classes[0].nClass, static_cast<uint32_t>(V4L2_CTRL_CLASS_USER));
        EXPECT_EQ(classes[0].strName, "User Controls");
        EXPECT_EQ(classes[1].strName, "Camera Controls");
        // Disabled controls are not offered at all.
        EXPECT_EQ(Find(classes, V4L2_CID_HUE), nullptr);

        size_t count = 0;
        for (auto& g : classes) count += g.controls.size();
        EXPECT_EQ(count, 12u);  // all but the class entries and the disabled hue
        ASSERT_NE(Find(classes, V4L2_CID_AUTOGAIN), nullptr);
        EXPECT_EQ(classes[0].controls.front().nId, static_cast<uint32_t>(V4L2_CID_BRIGHTNESS));

        const SCameraControl* b = Find(classes, V4L2_CID_BRIGHTNESS);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->strName, "Brightness");
        EXPECT_EQ(b->value, 128);
        EXPECT_TRUE(b->Editable());
        EXPECT_FALSE(b->Disabled());

        const SCameraControl* sharp = Find(classes, V4L2_CID_SHARPNESS);
        ASSERT_NE(sharp, nullptr);
        EXPECT_TRUE(sharp->Disabled());  // read-only

        const SCameraControl* ea = Find(classes, V4L2_CID_EXPOSURE_AUTO);
        ASSERT_NE(ea, nullptr);
        ASSERT_EQ(ea->menu.size(), 2u);  // the holes at 0 and 2 are left out
        EXPECT_EQ(ea->menu[0].nIndex, 1u);
        EXPECT_EQ(ea->menu[0].strName, "Manual Mode");
        EXPECT_EQ(ea->menu[1].nIndex, 3u);

        const SCameraControl* zoom = Find(classes, V4L2_CID_ZOOM_ABSOLUTE);
        ASSERT_NE(zoom, nullptr);
        ASSERT_EQ(zoom->menu.size(), 2u);
        EXPECT_EQ(zoom->menu[1].strName, "2");

        const SCameraControl* exp = Find(classes, V4L2_CID_EXPOSURE_ABSOLUTE);
        ASSERT_NE(exp, nullptr);
        EXPECT_TRUE(exp->Disabled());  // inactive while the exposure is automatic

        const SCameraControl* button = Find(classes, V4L2_CID_PAN_RESET);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->value.has_value());  // write-only
        EXPECT_TRUE(button->Editable());
    }
}

TEST_F(CameraTest, ControlWalkStopsOnADriverThatDoesNotAdvance) {
    // A broken driver that answers every "next" with the same control.
    struct CStuck : CFakeV4l2Device {
        // Overwrites the id before the base class sees it, which also wipes out the "next" flag,
        // so each query is answered as a plain one for brightness. An enumeration that did not
        // notice the repeated id would loop forever.
        int Ioctl(int f, unsigned long request, void* arg) override {
            if (request == VIDIOC_QUERYCTRL)
                static_cast<v4l2_queryctrl*>(arg)->id = V4L2_CID_BRIGHTNESS;
            return CFakeV4l2Device::Ioctl(f, request, arg);
        }
    } stuck;
    stuck.cameras["/dev/video0"] = SFakeCamera::Webcam();
    const int f = stuck.Open("/dev/video0", O_RDWR);
    const auto classes = CV4l2Camera(stuck, f).EnumControls();
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].controls.size(), 1u);
}

TEST_F(CameraTest, SetControlReportsRefusals) {
    CV4l2Camera cam(fake, fd);
    std::string error;
    EXPECT_TRUE(cam.SetControl(V4L2_CID_GAIN, 42, &error)) << error;
    EXPECT_EQ(cam.GetControl(V4L2_CID_GAIN), 42);
    // The message joins the control's own name and the system's error text, so the user sees which
    // setting was refused and why.
    EXPECT_FALSE(cam.SetControl(V4L2_CID_SHARPNESS, 1, &error));
    EXPECT_EQ(error, "Failed to set 'Sharpness': Permission denied");
    EXPECT_FALSE(cam.SetControl(V4L2_CID_GAIN, 1000, &error));
    EXPECT_NE(error.find("'Gain'"), std::string::npos);
    // The refused 1000 must leave the last accepted value, 42, in place.
    EXPECT_EQ(cam.GetControl(V4L2_CID_GAIN), 42);
    // Switching the exposure to manual makes the exposure time adjustable.
    ASSERT_TRUE(cam.SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, &error));
    EXPECT_FALSE(cam.QueryControl(V4L2_CID_EXPOSURE_ABSOLUTE)->Disabled());
    // A camera on no descriptor answers nothing and claims nothing.
    CV4l2Camera none(fake, -1);
    EXPECT_TRUE(none.EnumControls().empty());
    EXPECT_FALSE(none.SetControl(V4L2_CID_GAIN, 1, &error));
}

TEST_F(CameraTest, FixedExposureSwitchesTheAutomaticsOff) {
    CV4l2Camera cam(fake, fd);
    EXPECT_TRUE(cam.HasExposureAutomatics());
    EXPECT_FALSE(cam.ExposureFixed());
    std::string report;
    EXPECT_TRUE(cam.SetFixedExposure(&report)) << report;
    EXPECT_TRUE(cam.ExposureFixed());
    EXPECT_EQ(cam.GetControl(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    // Gain and white balance change the picture's levels just as exposure does, so they have to be
    // switched off too.
    EXPECT_EQ(cam.GetControl(V4L2_CID_AUTOGAIN), 0);
    EXPECT_EQ(cam.GetControl(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_NE(report.find("Auto Exposure"), std::string::npos) << report;
    // The frame rate may not stretch the exposure either.
    EXPECT_EQ(cam.GetControl(V4L2_CID_EXPOSURE_AUTO_PRIORITY), 0);
    EXPECT_NE(report.find("Exposure, Dynamic Framerate: switched off"), std::string::npos) << report;
    EXPECT_TRUE(cam.AutomaticsOn().empty());
    // Exposure time and gain keep what the user set.
    EXPECT_EQ(cam.GetControl(V4L2_CID_EXPOSURE_ABSOLUTE), 250);
    EXPECT_EQ(cam.GetControl(V4L2_CID_GAIN), 10);

    // A camera whose auto gain cannot be switched off says so.
    fake.OpenControl(V4L2_CID_AUTOGAIN).nFlags |= V4L2_CTRL_FLAG_READ_ONLY;
    // The successful call above left the auto gain at 0. It has to be on again here, or there
    // would be nothing left that fails to switch off.
    fake.OpenControl(V4L2_CID_AUTOGAIN).nValue = 1;
    EXPECT_FALSE(cam.SetFixedExposure(&report));
    EXPECT_NE(report.find("Gain, Automatic"), std::string::npos) << report;
    EXPECT_FALSE(cam.ExposureFixed());
    // What the program could not lock, by name, for the warning during a test; a control
    // switched back on behind the program's back is named as well.
    fake.OpenControl(V4L2_CID_EXPOSURE_AUTO_PRIORITY).nValue = 1;
    // Auto exposure is missing from the list because it is still on manual from the first call;
    // only controls that are on at this moment are named.
    EXPECT_EQ(cam.AutomaticsOn(),
              (std::vector<std::string>{"Gain, Automatic", "Exposure, Dynamic Framerate"}));

    fake.Open().controls.clear();
    EXPECT_FALSE(cam.HasExposureAutomatics());
    // With no automatics at all nothing can move the exposure, so it counts as fixed.
    // SetFixedExposure still returns false and explains itself in the report, as it found nothing
    // to set.
    EXPECT_TRUE(cam.ExposureFixed());
    EXPECT_FALSE(cam.SetFixedExposure(&report));
    EXPECT_FALSE(report.empty());
}

TEST_F(CameraTest, ListsOnlyCaptureDevicesWithTheirNames) {
    SFakeCamera meta = SFakeCamera::Webcam();
    // Without the video capture capability the node delivers no pictures, so it must be left out
    // although it opens normally.
    meta.nCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;  // a UVC camera's second node
    fake.cameras["/dev/video1"] = meta;
    SFakeCamera second = SFakeCamera::Webcam();
    second.strCard = "A camera with a name longer than thirty-two bytes";
    fake.cameras["/dev/video2"] = second;
    fake.extraPaths = {"/dev/video5"};  // exists, cannot be opened
    const auto devices = CV4l2Camera::ListDevices(fake);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].strPath, "/dev/video0");
    EXPECT_EQ(devices[0].strCard, "Fake Webcam");
    EXPECT_EQ(devices[1].strPath, "/dev/video2");
    // The card field of the capability struct holds 32 bytes, and this name fills them all,
    // leaving "A camera with a name longer than" and no closing zero. Reading it must stop at the
    // field's end, not at a terminator.
    EXPECT_EQ(devices[1].strCard, second.strCard.substr(0, 32));
    // Listing opens nodes to query them; a count above 1 would mean it left one open, including
    // one it skipped.
    EXPECT_EQ(fake.OpenFds(), 1);  // only the fixture's own
}

TEST(FourccText, PrintsCodesAndMasksUnprintables) {
    EXPECT_EQ(FourccText(V4L2_PIX_FMT_MJPEG), "MJPG");
    EXPECT_EQ(FourccText(V4L2_PIX_FMT_BGR24), "BGR3");
    // The code is read from its lowest byte up: 0x41 is 'A', then 0x03, 0x02 and 0x01 cannot be
    // printed and become dots.
    EXPECT_EQ(FourccText(0x01020341), "A...");
}

TEST(CaptureDevice, RealSeamReportsAMissingNode) {
    // No camera on the build machine: opening one that is not there must fail cleanly.
    CCaptureWnd cap;
    cap.SetDevicePath("/nonexistent/video0");
    // The failure must name the path, and the object must remain usable afterwards: not ready, and
    // a null frame when asked for one.
    EXPECT_FALSE(cap.Create());
    EXPECT_FALSE(cap.IsReady());
    EXPECT_NE(cap.LastError().find("/nonexistent/video0"), std::string::npos);
    EXPECT_EQ(cap.GetFrame(), nullptr);
}

}  // namespace
