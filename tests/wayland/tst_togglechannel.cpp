// `vidlark --toggle`, the real program, handing the toggle to a running
// instance's channel (the key binding for desktops where no program may grab
// a key).
#include "ToggleChannel.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestToggleChannel : public QObject
{
    Q_OBJECT

private slots:
    void toggleReachesTheRunningInstance();
    void otherWordsAreIgnored();

private:
    static int runToggle(QByteArray *err)
    {
        QProcess vidlark;
        vidlark.setProgram(qEnvironmentVariable("VIDLARK_PROGRAM"));
        vidlark.setArguments({QStringLiteral("--toggle")});
        vidlark.start();
        if (!vidlark.waitForStarted())
            return -1;
        // The event loop must run meanwhile: this test is the instance.
        if (!QTest::qWaitFor([&] { return vidlark.state() == QProcess::NotRunning; }, 10000)) {
            vidlark.kill();
            vidlark.waitForFinished();
            return -1;
        }
        *err = vidlark.readAllStandardError();
        return vidlark.exitStatus() == QProcess::NormalExit ? vidlark.exitCode() : -1;
    }
};

void TestToggleChannel::toggleReachesTheRunningInstance()
{
    ToggleChannel channel;
    QString error;
    QVERIFY2(channel.listen(&error), qPrintable(error));
    QSignalSpy toggled(&channel, &ToggleChannel::toggleRequested);
    QByteArray err;
    QCOMPARE(runToggle(&err), 0);
    QVERIFY(toggled.size() == 1 || toggled.wait(5000));
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(runToggle(&err), 0);
    QTRY_COMPARE(toggled.size(), 2);
}

void TestToggleChannel::otherWordsAreIgnored()
{
    ToggleChannel channel;
    QString error;
    QVERIFY2(channel.listen(&error), qPrintable(error));
    QSignalSpy toggled(&channel, &ToggleChannel::toggleRequested);
    QLocalSocket socket;
    socket.connectToServer(ToggleChannel::socketPath());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("quit\n");
    QVERIFY(socket.waitForBytesWritten(5000));
    QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState);
    QCOMPARE(toggled.size(), 0);
}

int main(int argc, char **argv)
{
    // A private runtime folder: the socket of a Vidlark the user runs is
    // never touched.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication app(argc, argv);
    TestToggleChannel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_togglechannel.moc"
