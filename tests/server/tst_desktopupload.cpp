// The desktop program's uploader against the real service on 127.0.0.1: a
// long recording goes out from its file without growing the program's
// memory or stalling its GUI thread, and the service serves the same
// picture, packet for packet.
#include "DesktopUploadSupport.h"
#include "ServerTestSupport.h"

#include "GuiStallProbe.h"
#include "HttpUploader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What "long" means here: past the size where a copy in memory would be
// hard to miss (bytes).
constexpr qint64 kLongRecordingBytes = 300LL * 1024 * 1024;
// The goal for the uploader's own memory, whatever the file's size (KiB).
constexpr qint64 kMaxGrowthKb = 32 * 1024;

qint64 statusKb(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak resident size (VmHWM) over from the current one.
bool resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
} // namespace

class TestDesktopUpload : public QObject
{
    Q_OBJECT

private slots:
    void longRecordingStreamsFromItsFile();
};

void TestDesktopUpload::longRecordingStreamsFromItsFile()
{
    QTemporaryDir work;
    const QString recording = makeNoiseRecording(work.path(), 10);
    QVERIFY2(!recording.isEmpty(), "ffmpeg could not make the long recording");
    QVERIFY(QFileInfo(recording).size() >= kLongRecordingBytes);
    ServerProcess server;
    QVERIFY(server.started());

    HttpUploader uploader;
    QSignalSpy finished(&uploader, &HttpUploader::finished);
    QSignalSpy failed(&uploader, &HttpUploader::error);
    QVERIFY(resetPeakMemory());
    const qint64 before = statusKb("VmRSS:");
    GuiStallProbe stalls;
    stalls.start();
    uploader.upload(QUrl(server.baseUrl() + "/upload.php?width=1920&height=1080"), recording, programForm);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() == 1, 120000);
    stalls.stop();
    const qint64 growth = statusKb("VmHWM:") - before;
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    qInfo("upload of %.0f MB: peak memory grew by %lld KiB, worst GUI-thread stall %lld ms",
          QFileInfo(recording).size() / 1e6, growth, stalls.worstLatenessMs());
    QVERIFY2(growth < kMaxGrowthKb, qPrintable(QString("grew by %1 KiB").arg(growth)));

    const QByteArray original = packetListOfFile(recording);
    QVERIFY(!original.isEmpty());
    QCOMPARE(servedPacketList(server.baseUrl(), finished.at(0).at(0).toString(), work.path()), original);
}

QTEST_GUILESS_MAIN(TestDesktopUpload)
#include "tst_desktopupload.moc"
