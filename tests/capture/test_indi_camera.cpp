// The INDI camera source against a real indiserver running the CCD simulator.
#include <gtest/gtest.h>

#include <libindi/basedevice.h>

#include "IndiServer.h"
#include "capture/IndiCamera.h"

namespace {

constexpr const char* kCcd = "CCD Simulator";

struct IndiCameraTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.Ok()) << server.Error(); }
    SIndiAddress Address() const {
        SIndiAddress a;
        a.strDevice = kCcd;
        a.strHost = "127.0.0.1";
        a.nPort = server.Port();
        return a;
    }
    CIndiServer server{{"indi_simulator_ccd", "indi_simulator_focus"}};
};

}  // namespace

TEST(IndiAddress, NamesParseWithTheirDefaults) {
    struct Case {
        const char* text;
        bool ok;
        const char* device;
        const char* host;
        unsigned port;
    } cases[] = {
        {"indi:CCD Simulator@localhost:7624", true, "CCD Simulator", "localhost", 7624},
        {"indi:CCD Simulator", true, "CCD Simulator", "localhost", 7624},
        {"indi:ZWO CCD ASI120MM@pi.local", true, "ZWO CCD ASI120MM", "pi.local", 7624},
        {"indi:Cam@me@host:7000", true, "Cam@me", "host", 7000},
        {"indi:", false, "", "", 0},
        {"indi:Cam@host:0", false, "", "", 0},
        {"indi:Cam@host:70000", false, "", "", 0},
        {"indi:Cam@:7624", false, "", "", 0},
        {"/dev/video0", false, "", "", 0},
    };
    for (const Case& c : cases) {
        const auto a = ParseIndiAddress(c.text);
        ASSERT_EQ(a.has_value(), c.ok) << c.text;
        if (!a) continue;
        EXPECT_EQ(a->strDevice, c.device) << c.text;
        EXPECT_EQ(a->strHost, c.host) << c.text;
        EXPECT_EQ(a->nPort, c.port) << c.text;
    }
    EXPECT_EQ(ParseIndiAddress("indi:CCD Simulator")->Text(), "indi:CCD Simulator@localhost:7624");
}

TEST_F(IndiCameraTest, TheServerListsItsCamerasOnly) {
    std::string error;
    const auto names = CIndiCamera::ListCameras("127.0.0.1", server.Port(), 5000, &error);
    ASSERT_EQ(names.size(), 1u) << error;
    EXPECT_EQ(names[0], kCcd);
}

TEST_F(IndiCameraTest, FramesOfSixteenBitsArriveScaledAndBinned) {
    SIndiCameraSettings s;
    s.dExposureSeconds = 0.05;
    s.pollingMs = 50;
    s.gain = 50;
    s.binning = 2;
    CIndiCamera camera(Address(), s);
    ASSERT_TRUE(camera.Create()) << camera.LastError();
    ASSERT_TRUE(camera.WaitForFrame(10000)) << camera.Failure();
    const BITMAPINFOHEADER* h = camera.GetFrame();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biBitCount, 24);
    // 1280 x 1024 binned 2 x 2.
    EXPECT_EQ(h->biWidth, 640);
    EXPECT_EQ(h->biHeight, 512);
    EXPECT_EQ(camera.GetFrameSize(), (CSize{640, 512}));
    const auto raw = camera.LastRawFrame();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->nBitPix, 16);
    EXPECT_EQ(raw->nPlanes, 1);
    // The scaling the user is shown: the simulator's 16 bits onto 0..255.
    ASSERT_FALSE(camera.Notes().empty());
    EXPECT_NE(camera.Notes().back().find("16-bit frames: camera counts 0..65535"), std::string::npos)
        << camera.Notes().back();
    // The same exposure is handed out once; the next one comes by itself.
    EXPECT_EQ(camera.GetFrame(), nullptr);
    ASSERT_TRUE(camera.WaitForFrame(10000)) << camera.Failure();
    EXPECT_NE(camera.GetFrame(), nullptr);
    EXPECT_EQ(camera.FramesHandedOut(), 2);
    EXPECT_TRUE(camera.Failure().empty());
}

TEST_F(IndiCameraTest, AnUnknownDeviceIsAClearError) {
    SIndiAddress a = Address();
    a.strDevice = "No Such Camera";
    CIndiCamera camera(a);
    EXPECT_FALSE(camera.Create(1500));
    EXPECT_NE(camera.LastError().find("has no device 'No Such Camera'"), std::string::npos)
        << camera.LastError();
    // A focuser is no camera.
    a.strDevice = "Focuser Simulator";
    CIndiCamera focuser(a);
    EXPECT_FALSE(focuser.Create(1500));
    EXPECT_NE(focuser.LastError().find("offers no exposures"), std::string::npos)
        << focuser.LastError();
}

TEST_F(IndiCameraTest, AServerKilledMidExposureIsAClearFailure) {
    SIndiCameraSettings s;
    s.dExposureSeconds = 30;  // under way when the server dies
    CIndiCamera camera(Address(), s);
    ASSERT_TRUE(camera.Create()) << camera.LastError();
    EXPECT_TRUE(camera.IsReady());
    server.Stop(SIGKILL);
    EXPECT_FALSE(camera.WaitForFrame(5000));
    EXPECT_FALSE(camera.IsReady());
    EXPECT_EQ(camera.GetFrame(), nullptr);
    EXPECT_NE(camera.Failure().find("closed the connection"), std::string::npos) << camera.Failure();
}

TEST(IndiCameraNoServer, NoServerIsAClearError) {
    SIndiAddress a;
    a.strDevice = kCcd;
    a.strHost = "127.0.0.1";
    a.nPort = 1;  // nothing listens on port 1
    CIndiCamera camera(a);
    EXPECT_FALSE(camera.Create(1000));
    EXPECT_NE(camera.LastError().find("no INDI server answers at 127.0.0.1:1"), std::string::npos)
        << camera.LastError();
}

#include "ScriptedHost.h"
#include "doc/LumetryDoc.h"

// What the user does first: Collect Samples averages five exposures of the INDI camera.
TEST_F(IndiCameraTest, TheDocumentTakesASampleFromTheCamera) {
    SIndiCameraSettings s;
    s.dExposureSeconds = 0.02;
    s.binning = 4;
    s.roi = std::array<int, 4>{0, 0, 640, 512};  // in unbinned pixels
    s.pollingMs = 50;
    CIndiCamera camera(Address(), s);
    ASSERT_TRUE(camera.Create()) << camera.LastError();
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.OnCollectSamples();
    // Ticks without a fresh exposure add nothing; five that bring one complete the sample.
    for (int frames = 0; frames < kFramesPerSample && !doc.m_bSampled;) {
        ASSERT_TRUE(camera.WaitForFrame(10000)) << camera.Failure();
        doc.OnNewFrame(camera.GetFrame());
        ++frames;
        doc.OnNewFrame(camera.GetFrame());  // a tick between exposures: null, nothing added
    }
    EXPECT_TRUE(doc.m_bSampled);
    EXPECT_EQ(camera.FramesHandedOut(), kFramesPerSample);
    // The region of interest binned 4 x 4.
    EXPECT_EQ(doc.m_image.GetSize(), (CSize{160, 128}));
}

// The server dies during a test: the document hears it from the source and stops the test.
TEST_F(IndiCameraTest, ACameraLostDuringATestStopsItWithItsRowsKept) {
    SIndiCameraSettings s;
    s.dExposureSeconds = 30;
    CIndiCamera camera(Address(), s);
    ASSERT_TRUE(camera.Create()) << camera.LastError();
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_nRocSteps = 10;
    doc.AllocateZoneArrays(false);
    doc.m_bTestRunning = true;
    doc.m_test.nRecordedSteps = 3;
    server.Stop(SIGKILL);
    EXPECT_FALSE(camera.WaitForFrame(5000));
    doc.OnSourceFailed(camera.Failure());
    EXPECT_FALSE(doc.m_bTestRunning);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().find("closed the connection"), std::string::npos);
    EXPECT_NE(host.messages.back().find("3 of 10 rows were recorded; they are kept"),
              std::string::npos)
        << host.messages.back();
}

#include "FakeV4l2Device.h"
#include "capture/CameraChoices.h"

// The Source dialog's one list: V4L2 devices, then the INDI server's cameras, then the virtual.
TEST_F(IndiCameraTest, OneListHoldsEveryKindOfCamera) {
    CFakeV4l2Device fake;
    fake.cameras["/dev/video0"] = SFakeCamera::Webcam();
    std::string note;
    const auto list = ListCameraChoices(fake, "127.0.0.1", server.Port(), 5000, &note);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].strId, "/dev/video0");
    EXPECT_EQ(list[0].kind, ECameraKind::V4l2);
    EXPECT_EQ(list[1].strId, "indi:CCD Simulator@127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(list[1].kind, ECameraKind::Indi);
    EXPECT_EQ(CameraKindOf(list[1].strId), ECameraKind::Indi);
    EXPECT_EQ(list[2].strId, kVirtualCameraId);
    EXPECT_TRUE(note.empty()) << note;
    // Without a server the others are still offered, and the note says why INDI is missing.
    server.Stop(SIGTERM);
    const auto without = ListCameraChoices(fake, "127.0.0.1", server.Port(), 500, &note);
    ASSERT_EQ(without.size(), 2u);
    EXPECT_NE(note.find("no INDI server answers"), std::string::npos) << note;
}
