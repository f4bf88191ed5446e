// Start-up pieces: the command line, the serial port scan, and the Qt host's translations
// (file filters, default extensions, the clipboard's DIB, text drawn into the picture).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswers.h"
#include "ScriptedHost.h"
#include "TestFrames.h"
#include "app/AppOptions.h"
#include "app/QtDocHost.h"
#include "app/SerialPortList.h"
#include "doc/LumetryDoc.h"

// Checks the parts of the program that work without a main window, by calling them directly. The
// first three slots hand tables of argument lists to ParseAppOptions and compare the options or
// the refusal that comes back. The others drive a Qt host or single helper functions, with a
// temporary directory standing in for the system's device tree and small made-up frames for the
// camera's pictures. Answers to message boxes are queued before the call that opens the box,
// because the checks after it run only when that call has returned. Each slot builds its own
// objects, so none depends on another having run.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void commandLine() {
        struct SCase {
            QStringList args;
            bool ok;
            // Three states: no value when --port is not given, an empty string for "none" in
            // either case, otherwise the path as typed.
            std::optional<std::string> port;
            bool simulate;
            int tick;
            const char* document;
        };
        // The fields after ok count only in accepted rows; refused rows just fill them. Besides
        // unknown options and missing values, the refusals cover a second document name, a tick of
        // 0, a tick without --simulate, and both screenshot options together.
        const SCase cases[] = {
            {{}, true, std::nullopt, false, 1000, ""},
            {{"--port", "none"}, true, std::string(), false, 1000, ""},
            {{"--port", "NONE", "a.lum"}, true, std::string(), false, 1000, "a.lum"},
            {{"--port", "/dev/ttyUSB0"}, true, std::string("/dev/ttyUSB0"), false, 1000, ""},
            {{"--simulate", "--tick-ms", "20"}, true, std::nullopt, true, 20, ""},
            {{"--tick-ms", "20"}, false, {}, false, 0, ""},          // a real stand ticks 1 s
            {{"--simulate", "--tick-ms", "0"}, false, {}, false, 0, ""},
            {{"--simulate", "--tick-ms", "x"}, false, {}, false, 0, ""},
            {{"--port"}, false, {}, false, 0, ""},
            {{"--frobnicate"}, false, {}, false, 0, ""},
            {{"a.lum", "b.lum"}, false, {}, false, 0, ""},
            {{"--screenshot", "s.png"}, false, {}, false, 0, ""},
            {{"--screenshot-results", "r.png"}, false, {}, false, 0, ""},  // the virtual stand's only
            {{"--simulate", "--screenshot-results", "r.png", "--screenshot", "s.png"}, false, {}, false, 0, ""},
            {{"--simulate", "--screenshot-results"}, false, {}, false, 0, ""},
            {{"--simulate", "--tick-ms", "5", "--screenshot-results", "r.png"}, true, std::nullopt, true, 5, ""},
        };
        for (const SCase& c : cases) {
            std::string error;
            const auto opt = ParseAppOptions(c.args, &error);
            // Names the failing row in the output. It is a named variable because constData()
            // points into it and must stay valid for the checks below.
            const QByteArray what = c.args.join(' ').toUtf8();
            QVERIFY2(opt.has_value() == c.ok, what.constData());
            if (!c.ok) {
                // A refusal has to come with a reason. The continue then keeps the checks below
                // from dereferencing an empty option set.
                QVERIFY2(!error.empty(), what.constData());
                continue;
            }
            // Comparing the optionals themselves keeps "not given" apart from "none": an empty
            // optional does not equal one that holds an empty string.
            QVERIFY2(opt->port == c.port, what.constData());
            QCOMPARE(opt->simulate, c.simulate);
            QCOMPARE(opt->tickMs, c.tick);
            QCOMPARE(opt->document, std::string(c.document));
            // No row passes --camera, so the default device must come back in every accepted row,
            // with --simulate too.
            QCOMPARE(opt->camera, std::string("/dev/video0"));
        }
    }

    // With --simulate, --camera gives the virtual camera's size; without, it stays a device.
    void cameraOption() {
        struct SCase {
            QStringList args;
            bool ok;
            const char* camera;
            int width, height;
        };
        // The accepted sizes include 160x120 and 4096x4096, while a width of 159 or a height of
        // 4097 is refused. A third number, a sign or a device path is refused as well. Without
        // --simulate the text is not read as a size, so 1280x960 leaves the virtual size at 640 x
        // 480.
        const SCase cases[] = {
            {{"--simulate"}, true, "/dev/video0", 640, 480},
            {{"--simulate", "--camera", "1280x960"}, true, "1280x960", 1280, 960},
            {{"--simulate", "--camera", "320X240"}, true, "320X240", 320, 240},
            {{"--simulate", "--camera", "160x120"}, true, "160x120", 160, 120},
            {{"--simulate", "--camera", "4096x4096"}, true, "4096x4096", 4096, 4096},
            {{"--camera", "1280x960"}, true, "1280x960", 640, 480},  // a device of that name
            {{"--camera", "/dev/video2"}, true, "/dev/video2", 640, 480},
            {{"--simulate", "--camera", "/dev/video2"}, false, "", 0, 0},
            {{"--simulate", "--camera", "159x120"}, false, "", 0, 0},
            {{"--simulate", "--camera", "640x4097"}, false, "", 0, 0},
            {{"--simulate", "--camera", "640x480x3"}, false, "", 0, 0},
            {{"--simulate", "--camera", "-640x480"}, false, "", 0, 0},
        };
        for (const SCase& c : cases) {
            std::string error;
            const auto opt = ParseAppOptions(c.args, &error);
            const QByteArray what = c.args.join(' ').toUtf8();
            QVERIFY2(opt.has_value() == c.ok, what.constData());
            if (!c.ok) {
                // The message must show the expected form, whichever way the size was wrong.
                QVERIFY2(QString::fromStdString(error).contains("WxH"), what.constData());
                continue;
            }
            // The text is kept as typed even when it was read as a size: "320X240" keeps its
            // capital X while width and height become 320 and 240.
            QCOMPARE(opt->camera, std::string(c.camera));
            QCOMPARE(opt->simWidth, c.width);
            QCOMPARE(opt->simHeight, c.height);
        }
    }

    // What moves the stand, and an INDI camera, from the command line.
    void standAndIndiOptions() {
        struct SCase {
            QStringList args;
            bool ok;
            bool grbl;
            const char* focuser;  // the focuser's device, "" for none
            unsigned port;
        };
        // A focuser is written as device@host:port. "Moonlite@pi:7000" gives device Moonlite and
        // port 7000; a bare name gets port 7624. The focuser and its steps per mm are accepted
        // only together, and a port or a step count of 0 is refused. The focuser concerns the ROC
        // axis alone, so it can be combined with a GRBL board.
        const SCase cases[] = {
            {{"--stand", "grbl", "--port", "/dev/ttyACM0"}, true, true, "", 0},
            {{"--stand", "stepper"}, true, false, "", 0},
            {{"--simulate", "--stand", "grbl"}, true, true, "", 0},
            {{"--roc-focuser", "Focuser Simulator", "--roc-steps-per-mm", "2000"}, true, false,
             "Focuser Simulator", 7624},
            {{"--roc-focuser", "Moonlite@pi:7000", "--roc-steps-per-mm", "800", "--stand", "grbl"},
             true, true, "Moonlite", 7000},
            {{"--stand", "lathe"}, false, false, "", 0},
            {{"--stand"}, false, false, "", 0},
            {{"--roc-focuser", "Focuser Simulator"}, false, false, "", 0},  // no steps per mm
            {{"--roc-steps-per-mm", "1000"}, false, false, "", 0},           // no focuser
            {{"--roc-focuser", "F@h:0", "--roc-steps-per-mm", "10"}, false, false, "", 0},
            {{"--roc-focuser", "F", "--roc-steps-per-mm", "0"}, false, false, "", 0},
        };
        for (const SCase& c : cases) {
            std::string error;
            const auto opt = ParseAppOptions(c.args, &error);
            const QByteArray what = c.args.join(' ').toUtf8();
            // The parser's error is added so that a row refused unexpectedly also shows why.
            QVERIFY2(opt.has_value() == c.ok, (what + " " + error.c_str()).constData());
            if (!c.ok) continue;
            QCOMPARE(opt->stand.bGrbl, c.grbl);
            // Looks at the first character of the expected name: an empty string means that no
            // focuser may be set.
            QCOMPARE(opt->stand.rocFocuser.has_value(), *c.focuser != 0);
            if (opt->stand.rocFocuser) {
                QCOMPARE(opt->stand.rocFocuser->strDevice, std::string(c.focuser));
                QCOMPARE(opt->stand.rocFocuser->nPort, c.port);
            }
        }
        std::string error;
        // Without --simulate the WxH rule does not apply, and the whole text comes back unsplit,
        // with its space, host and port.
        const auto indi = ParseAppOptions({"--camera", "indi:CCD Simulator@localhost:7624"}, &error);
        QVERIFY(indi);
        QCOMPARE(indi->camera, std::string("indi:CCD Simulator@localhost:7624"));
    }

    // The completion message as the sequence words it, and beneath it the report's full path,
    // from the name the sequence hands over beside the message.
    void reportPathBeneathTheCompletionMessage() {
        const QString here = QDir::currentPath();
        // A relative name is resolved against the current directory, an absolute one stays as it
        // is. The expected value is built from the directory at run time, so the test can be
        // started from anywhere.
        QCOMPARE(ReportPath("zonalyze.txt"), QDir::toNativeSeparators(here + "/zonalyze.txt"));
        QCOMPARE(ReportPath("/tmp/r.txt"), QString("/tmp/r.txt"));

        CQtDocHost host;
        CBoxAnswers answers;
        answers.Push(QMessageBox::Ok);
        answers.Push(QMessageBox::Ok);
        host.OnTestCompleted("zonalyze.txt", "Automatic Test completed, see file 'zonalyze.txt' !");
        // Another wording names the same report: the path does not depend on the words.
        host.OnTestCompleted("zonalyze.txt", "Done.");
        QCOMPARE(answers.Seen().size(), size_t(2));
        QCOMPARE(answers.Seen()[0].text, QString("Automatic Test completed, see file 'zonalyze.txt' !"));
        QCOMPARE(answers.Seen()[0].informative, "The report is " + QDir::toNativeSeparators(here + "/zonalyze.txt") + ".");
        QCOMPARE(answers.Seen()[1].text, QString("Done."));
        QCOMPARE(answers.Seen()[1].informative, answers.Seen()[0].informative);
        // A plain message gains nothing, even in the completion's words.
        answers.Push(QMessageBox::Ok);
        // The same words as the first completion message, but through the plain call: the path
        // must come from the name given to OnTestCompleted, not from searching the text.
        host.MessageBox("Automatic Test completed, see file 'zonalyze.txt' !");
        QCOMPARE(answers.Seen().size(), size_t(3));
        QVERIFY(answers.Seen()[2].informative.isEmpty());
    }

    // Unattended, nothing waits for a user: messages go to standard error, the ROC input keeps
    // the offered position, questions are answered No and file dialogs cancelled.
    void unattendedHostAsksNobody() {
        CQtDocHost host;
        host.SetUnattended(true);
        // No answer is queued here; the object is only there to record a box that should not
        // appear.
        CBoxAnswers answers;
        host.MessageBox("a message");
        host.OnTestCompleted("zonalyze.txt", "Automatic Test completed, see file 'zonalyze.txt' !");
        double roc = 2399.5;
        // False is the answer of a cancelled input, and the value passed in must be left
        // untouched.
        QVERIFY(!host.EditRoc(&roc));
        QCOMPARE(roc, 2399.5);
        QVERIFY(!host.AskYesNo("Discard last Test Results ?"));
        QVERIFY(!host.AskSaveFileName(SaveFileRequest{"csv", "a.csv", ""}));
        // Runs the event loop for a moment, so that a box put off until later would also have
        // opened before the check.
        QTest::qWait(20);
        QVERIFY(answers.Seen().empty());
    }

    void serialPortScan() {
        // A fake /dev and /sys/class/tty: regular files answer no TIOCGSERIAL, so the ttyS
        // ports are told apart by their sysfs device as for an unreadable node.
        QTemporaryDir root;
        const QString dev = root.filePath("dev"), sys = root.filePath("sys");
        // Made before the files, since opening a file for writing does not create its directories.
        QVERIFY(QDir().mkpath(dev + "/serial/by-id"));
        for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB10", "ttyUSB2", "ttyACM0",
                                 "tty5", "video0", "serial/by-id/usb-Stepper_Ctl-if00"}) {
            QFile f(dev + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir().mkpath(sys + "/ttyS0"));
        QVERIFY(QDir().mkpath(sys + "/ttyS1"));
        QVERIFY(QDir().mkpath(root.filePath("devices/pnp0/00:04")));
        QVERIFY(QDir().mkpath(root.filePath("devices/platform/serial8250")));
        // ttyS0 leads to a pnp device and is listed. ttyS1 leads to the platform's serial8250 and
        // is left out, as is ttyS2, which has no sysfs entry at all.
        QVERIFY(QFile::link(root.filePath("devices/pnp0/00:04"), sys + "/ttyS0/device"));
        QVERIFY(QFile::link(root.filePath("devices/platform/serial8250"), sys + "/ttyS1/device"));

        const auto ports = ListSerialPorts(dev.toStdString(), sys.toStdString());
        std::vector<std::string> expect;
        for (const char* name : {"ttyS0", "ttyUSB2", "ttyUSB10", "ttyACM0",
                                 "serial/by-id/usb-Stepper_Ctl-if00"})
            expect.push_back((dev + "/" + name).toStdString());
        // The order is part of the check: ttyS, ttyUSB, ttyACM, then the by-id names, and numbers
        // by value within a kind, so ttyUSB2 comes before ttyUSB10. tty5 and video0 must be
        // missing.
        QCOMPARE(ports, expect);
        QVERIFY(ListSerialPorts(root.filePath("nothing").toStdString(), "").empty());
        QVERIFY(NaturalLess("ttyS9", "ttyS10") && !NaturalLess("ttyS10", "ttyS9"));
        // A name is not less than itself, which a sort needs from its comparison.
        QVERIFY(NaturalLess("ttyS", "ttyS0") && !NaturalLess("ttyS1", "ttyS1"));
    }

    void fileDialogTranslations() {
        // The resource form is label|pattern pairs closed by an extra bar; Qt wants entries joined
        // by two semicolons with the pattern in brackets. A label that already shows its pattern
        // is not given it twice, while the bare "CSV" gets it added.
        QCOMPARE(QtFilterFromResource("Lumetry Test Data (*.lum)|*.lum|All Files (*.*)|*.*||"),
                 QString("Lumetry Test Data (*.lum);;All Files (*.*)"));
        QCOMPARE(QtFilterFromResource("Image files (*.BMP)|*.BMP||"), QString("Image files (*.BMP)"));
        QCOMPARE(QtFilterFromResource("CSV|*.csv||"), QString("CSV (*.csv)"));
        QCOMPARE(QtFilterFromResource(""), QString());
        // The extension is added only if the last part of the path has none. A dot in a directory
        // name, as in /t.d/a, does not count, nor does the leading dot of .hidden; another
        // extension such as .old is kept.
        QCOMPARE(WithDefaultExtension("/t/a", "lum"), QString("/t/a.lum"));
        QCOMPARE(WithDefaultExtension("/t/a.lum", "lum"), QString("/t/a.lum"));
        QCOMPARE(WithDefaultExtension("/t/a.old", "lum"), QString("/t/a.old"));
        QCOMPARE(WithDefaultExtension("/t.d/a", "BMP"), QString("/t.d/a.BMP"));
        QCOMPARE(WithDefaultExtension("/t/.hidden", "lum"), QString("/t/.hidden.lum"));
        QCOMPARE(WithDefaultExtension("/t/a", ""), QString("/t/a"));
    }

    void clipboardImageFromThePackedDib() {
        CScriptedHost host;
        CLumetryDoc doc(host);
        // Every pixel distinct, so a row or channel mix-up shows.
        const CTestFrame frame(5, 3, 24, [](int x, int y) {
            // Red and green reach at most 160 and blue 6, so no channel spills into the next;
            // pixel (4, 2) is 0xA0A006.
            return static_cast<uint32_t>((x * 40) << 16 | (y * 80) << 8 | (x + y));
        });
        QVERIFY(doc.m_image.SetFromDib(frame.Header()));
        const std::vector<uint8_t> dib = doc.m_image.GetDib();
        const QImage image = ImageFromPackedDib(dib);
        QCOMPARE(image.size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(image.pixel(x, y), qRgb(x * 40, y * 80, x + y));
        // Truncated or foreign blocks give no image, and read nothing beyond the block.
        for (size_t cut : {size_t(0), size_t(39), size_t(40), dib.size() - 1}) {
            // The cuts leave nothing, a header one byte short of its 40, a header without pixels,
            // and a picture lacking its last byte.
            std::vector<uint8_t> part(dib.begin(), dib.begin() + static_cast<long>(cut));
            QVERIFY(ImageFromPackedDib(part).isNull());
        }
        std::vector<uint8_t> wrong = dib;
        // Offset 14 follows the size, width and height of 4 bytes each and the 2 bytes of planes.
        // Only the low byte is changed, so the depth reads 8 while the rest of the block stays
        // valid.
        wrong[14] = 8;  // biBitCount
        QVERIFY(ImageFromPackedDib(wrong).isNull());
    }

    void textDrawnIntoThePicture() {
        CQtDocHost host;
        CLumetryDoc doc(host);
        const CTestFrame frame = UniformFrame(160, 120, 40);
        QVERIFY(doc.m_image.SetFromDib(frame.Header()));
        host.DrawPictureText(doc.m_image, 16, 104, "REC 12:34:56 01/02/03", 0xC40000);
        // The host must have released the picture when it returns.
        QVERIFY(!doc.m_image.IsLocked());
        const CImageRows<const uint32_t> bits = doc.m_image.PictureRows();
        int red = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const uint32_t p = bits.At(x, y);
                QVERIFY2((p >> 24) == 0, "the unused byte stays zero");
                // Counts only pixels in the full text colour; blended edges of smoothed letters
                // are passed over.
                if (p == 0x00C40000u) ++red;
                // Above and left of the text's top-left corner nothing changes.
                if (x < 16 || y < 104) QCOMPARE(p, Grey(40));
            }
        // A low bound shows that text was drawn without depending on the font or its exact shapes.
        QVERIFY(red > 10);
    }
};

// Supplies main() with the application object that the message boxes and the event loop need, then
// runs the private slots in the order they are declared.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
