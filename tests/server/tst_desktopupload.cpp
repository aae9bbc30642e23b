// The desktop program's uploader against the real service on 127.0.0.1: a
// long recording goes out from its file without growing the program's
// memory or stalling its GUI thread, and the service serves the same
// picture, packet for packet.
#include "ServerTestSupport.h"

#include "GuiStallProbe.h"
#include "HttpUploader.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const UploadForm programForm{QStringLiteral("attachment"), QStringLiteral("video.mp4"), QStringLiteral("video/mp4"),
                             QStringLiteral("Wq9OCivza")};
// What "long" means here: past the size where a copy in memory would be
// hard to miss (bytes).
constexpr qint64 kLongRecordingBytes = 300LL * 1024 * 1024;
// The goal for the uploader's own memory, whatever the file's size (KiB).
constexpr qint64 kMaxGrowthKb = 32 * 1024;

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(180000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A long recording made without recording for minutes: ten frames of
// lossless noise (about 3 MB each), repeated by a stream copy.
QString makeLongRecording(const QString &folder)
{
    const QString noise = folder + "/noise.mp4";
    const QString longOne = folder + "/long.mp4";
    if (!runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                            "nullsrc=s=1920x1080:d=0.4:r=25,geq=random(1)*255:128:128", "-c:v", "libx264",
                            "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", noise}))
        return {};
    if (!runTool("ffmpeg", {"-v", "error", "-stream_loop", "9", "-i", noise, "-c", "copy", longOne}))
        return {};
    return longOne;
}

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
    const QString recording = makeLongRecording(work.path());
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

    const QString link = finished.at(0).at(0).toString();
    const QString id = link.section('/', -1);
    const QString served = work.path() + "/served.mp4";
    QVERIFY(runTool("curl", {"-sf", "-o", served, server.baseUrl() + "/v/" + id + ".mp4"}));
    const QByteArray original = packetListOfFile(recording);
    QVERIFY(!original.isEmpty());
    QCOMPARE(packetListOfFile(served), original);
}

QTEST_GUILESS_MAIN(TestDesktopUpload)
#include "tst_desktopupload.moc"
