// The desktop program stopped by a signal while it holds the stand's port: the line is restored
// (its exclusive mode cleared, its lock dropped) before the program ends, so the next program,
// an ordinary user's, opens it. Run as the ordinary user, on a pseudo-terminal whose buffers are
// full, so the program is inside its first command to the controller when the signal comes.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include "AsUser.h"
#include "SpawnAsUser.h"
#include "stage/PtyPair.h"
#include "stage/SerialPort.h"

class TestPortSignals : public QObject {
    Q_OBJECT

private slots:
    void signalsRestoreTheLine() {
        for (int sig : {SIGINT, SIGTERM}) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            const std::string path = dir.path().toStdString();
            QVERIFY(GiveToTestUser(path));
            CPtyPair pty;
            QVERIFY(pty.Ok());
            QCOMPARE(::chmod(pty.Path().c_str(), 0666), 0);
            pty.Fill();
            // The unattended whole test makes both axes automatic once it has found the mirror.
            qputenv("HOME", dir.path().toLocal8Bit());
            const pid_t pid = SpawnProgram({ZONALYZE_BINARY_DIR "/zonalyze", "--simulate", "--tick-ms", "20",
                                            "--port", pty.Path(), "--screenshot-results", path + "/r.png"},
                                           path, path + "/err.txt", true);
            QVERIFY(pid > 0);
            for (int i = 0; i < 3000 && !pty.HeldExclusively(); ++i) ::usleep(10000);
            const QString err = dir.filePath("err.txt");
            QVERIFY2(pty.HeldExclusively(), qPrintable(err));
            ::kill(pid, sig);
            const int status = ReapProgram(pid);
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), sig);
            QVERIFY(!pty.HeldExclusively());
            const SChildResult claim = RunAsUser([&pty]() -> std::string {
                CSerialPort port;
                const bool ok = port.Open(pty.Path(), nullptr);
                const std::string why = port.LineError();
                port.Close();
                return ok ? "" : why;
            });
            QCOMPARE(QString::fromStdString(claim.strFailure), QString());
        }
    }
};

QTEST_MAIN(TestPortSignals)
#include "test_port_signals.moc"
