// The desktop program's resumable uploads against the real service on
// 127.0.0.1: a service killed and restarted in the middle of an upload, a
// connection cut in the middle of a piece, and the last answer lost on its
// way back. Each time the upload goes on from what the service holds, the
// link arrives once, one video is stored, and it is the recording, packet
// for packet.
#include "CuttingRelay.h"
#include "DesktopUploadSupport.h"
#include "ServerTestSupport.h"

#include "HttpUploader.h"
#include "UploadRules.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
// How long an upload of a few dozen MB over loopback may take, waits
// between tries and a service restart included (ms).
constexpr int kUploadTimeoutMs = 120000;
// How long to keep listening after the link for a second outcome (ms):
// longer than the longest wait between tries.
constexpr int kQuietAfterLinkMs = 5000;
// The service is killed once this much of the recording has been sent
// (percent): well inside the transfer, with pieces already held.
constexpr int kKillAtPercent = 30;
// Client bytes after which the relay cuts its connection: inside the
// third piece of 8 MiB.
constexpr qint64 kCutAfterBytes = 20LL * 1024 * 1024;

QUrl uploadUrl(const QString &baseUrl, int width, int height)
{
    return QUrl(baseUrl + QStringLiteral("/upload.php?width=%1&height=%2").arg(width).arg(height));
}

// An uploader's outcomes and progress, each report with its time.
struct UploadWatch {
    explicit UploadWatch(HttpUploader &uploader)
        : finished(&uploader, &HttpUploader::finished)
        , failed(&uploader, &HttpUploader::error)
        , refused(&uploader, &HttpUploader::refused)
    {
        clock.start();
        QObject::connect(&uploader, &HttpUploader::progressChanged, &uploader, [this](double percent) {
            progress.append({clock.elapsed(), int(percent)});
        });
    }
    int outcomes() const { return int(finished.size() + failed.size() + refused.size()); }
    // The first report at or after `ms`; -1 for time and percent when none.
    QPair<qint64, int> firstProgressFrom(qint64 ms) const
    {
        for (const auto &report : progress)
            if (report.first >= ms)
                return report;
        return {-1, -1};
    }

    QElapsedTimer clock;
    QSignalSpy finished;
    QSignalSpy failed;
    QSignalSpy refused;
    QList<QPair<qint64, int>> progress;
};
} // namespace

class TestDesktopResume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serviceKilledAndRestarted();
    void serviceGoneForGood();
    void connectionBrokenMidPiece_data();
    void connectionBrokenMidPiece();
    void lastAnswerLost();
    void refusalInTheSingleUploadsWords();
    void newUploadRemovesTheAbandonedOne();

private:
    // Waits for the one outcome, then a while longer for any other; checks
    // it is the link, that the service stores one video, and that the video
    // is `recording`.
    void expectOneLink(UploadWatch &watch, ServerProcess &server, const QString &recording);

    QTemporaryDir work;
    QString recording;
    QByteArray recordingPackets;
};

void TestDesktopResume::initTestCase()
{
    QVERIFY(work.isValid());
    // About 90 MB: eleven pieces, enough to stop the service well inside.
    recording = makeNoiseRecording(work.path(), 3);
    QVERIFY2(!recording.isEmpty(), "ffmpeg could not make the recording");
    recordingPackets = packetListOfFile(recording);
    QVERIFY(!recordingPackets.isEmpty());
}

void TestDesktopResume::expectOneLink(UploadWatch &watch, ServerProcess &server, const QString &video)
{
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcomes() >= 1, kUploadTimeoutMs);
    QVERIFY2(watch.failed.isEmpty(), qPrintable(watch.failed.value(0).value(0).toString()));
    QVERIFY2(watch.refused.isEmpty(), qPrintable(watch.refused.value(0).value(1).toString()));
    QTest::qWait(kQuietAfterLinkMs);
    QCOMPARE(watch.outcomes(), 1);
    const QString link = watch.finished.at(0).at(0).toString();
    QVERIFY2(link.startsWith(server.baseUrl() + "/"), qPrintable(link));
    QCOMPARE(server.rowCount(), qint64(1));
    const QByteArray packets = video == recording ? recordingPackets : packetListOfFile(video);
    QCOMPARE(servedPacketList(server.baseUrl(), link, work.path()), packets);
}

// Killed without a chance to answer or tidy up, then started again on the
// same data and port: the upload asks where it stands and goes on.
void TestDesktopResume::serviceKilledAndRestarted()
{
    QTemporaryDir data;
    const QString dataDir = data.path() + "/data";
    auto server = std::make_unique<ServerProcess>(QStringList(), dataDir);
    QVERIFY(server->started());
    const quint16 port = server->port();

    HttpUploader uploader;
    UploadWatch watch(uploader);
    qint64 killedAtMs = -1;
    int killedAtPercent = -1;
    // Killed from the progress report itself, so the transfer is surely
    // still going.
    connect(&uploader, &HttpUploader::progressChanged, this, [&](double percent) {
        if (killedAtMs < 0 && percent >= kKillAtPercent) {
            server->sendSignal(SIGKILL);
            killedAtMs = watch.clock.elapsed();
            killedAtPercent = int(percent);
        }
    });
    uploader.upload(uploadUrl(server->baseUrl(), 1920, 1080), recording, programForm);
    QTRY_VERIFY_WITH_TIMEOUT(killedAtMs >= 0, kUploadTimeoutMs);
    // The event loop may already have seen it end.
    QTRY_VERIFY_WITH_TIMEOUT(!server->isRunning(), 10000);
    QCOMPARE(watch.outcomes(), 0);
    server = std::make_unique<ServerProcess>(QStringList(), dataDir, port);
    QVERIFY(server->started());
    const qint64 upAgainMs = watch.clock.elapsed();

    expectOneLink(watch, *server, recording);
    if (QTest::currentTestFailed())
        return;
    const QPair<qint64, int> resumed = watch.firstProgressFrom(upAgainMs);
    QVERIFY(resumed.first >= 0);
    // Went on from what the service held, not from the start: at most the
    // piece in flight (about 9 % of this recording) goes again. The reports
    // reach this thread after the bytes left, later still on a busy
    // machine, so the service may hold up to that piece's end beyond the
    // report the kill came from (the packets compared above show that
    // nothing was skipped).
    QVERIFY2(resumed.second >= killedAtPercent - 10 && resumed.second <= killedAtPercent + 10,
             qPrintable(QStringLiteral("killed at %1 %, went on at %2 %").arg(killedAtPercent).arg(resumed.second)));
    qInfo("service killed at %d %%, up again %lld ms later; the upload went on at %d %% %lld ms after the kill; "
          "link %lld ms after the kill",
          killedAtPercent, upAgainMs - killedAtMs, resumed.second, resumed.first - killedAtMs,
          watch.clock.elapsed() - kQuietAfterLinkMs - killedAtMs);
}

// Killed and not started again: after its tries the upload ends in one
// error, in the network layer's words, as a single POST's would.
void TestDesktopResume::serviceGoneForGood()
{
    ServerProcess server;
    QVERIFY(server.started());
    HttpUploader uploader;
    UploadWatch watch(uploader);
    qint64 killedAtMs = -1;
    connect(&uploader, &HttpUploader::progressChanged, this, [&](double percent) {
        if (killedAtMs < 0 && percent >= kKillAtPercent) {
            server.sendSignal(SIGKILL);
            killedAtMs = watch.clock.elapsed();
        }
    });
    uploader.upload(uploadUrl(server.baseUrl(), 1920, 1080), recording, programForm);
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcomes() >= 1, kUploadTimeoutMs);
    const qint64 endedAtMs = watch.clock.elapsed();
    QVERIFY(killedAtMs >= 0);
    QCOMPARE(watch.failed.size(), 1);
    QVERIFY2(watch.failed.at(0).at(0).toString().contains(QStringLiteral("refused"), Qt::CaseInsensitive),
             qPrintable(watch.failed.at(0).at(0).toString()));
    QTest::qWait(kQuietAfterLinkMs);
    QCOMPARE(watch.outcomes(), 1);
    qInfo("service gone for good: the error came %lld ms after the kill", endedAtMs - killedAtMs);
}

// A connection broken in the middle of a piece, by a reset (the service
// keeps what arrived) or by silence without one (the network changed under
// it; the piece is given up once nothing has moved for a while): the upload
// goes on from what the service holds.
void TestDesktopResume::connectionBrokenMidPiece_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("cut") << false;
    QTest::newRow("silent") << true;
}

void TestDesktopResume::connectionBrokenMidPiece()
{
    QFETCH(bool, silent);
    ServerProcess server;
    QVERIFY(server.started());
    CuttingRelay relay(server.port());
    QVERIFY(relay.isListening());
    if (silent)
        relay.stallRequestAfter(kCutAfterBytes);
    else
        relay.cutRequestAfter(kCutAfterBytes);

    HttpUploader uploader;
    UploadWatch watch(uploader);
    QElapsedTimer started;
    started.start();
    uploader.upload(uploadUrl(relay.baseUrl(), 1920, 1080), recording, programForm);
    expectOneLink(watch, server, recording);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(relay.hasCut());
    const qint64 brokenMs = relay.cutAtMs() - started.msecsSinceReference();
    qInfo("connection %s after %lld MiB (%lld ms in); the link came %lld ms after that", silent ? "silent" : "cut",
          kCutAfterBytes / (1024 * 1024), brokenMs, watch.clock.elapsed() - kQuietAfterLinkMs - brokenMs);
}

// The answer with the link is lost on its way back: the service holds the
// whole file, and the empty piece that asks for the outcome gets the same
// link, without a second video.
void TestDesktopResume::lastAnswerLost()
{
    const QByteArray small = makeNoisyVideo(work.path());
    QVERIFY(!small.isEmpty());
    const QString smallPath = work.path() + "/small.mp4";
    QFile file(smallPath);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(small) == small.size());
    file.close();
    ServerProcess server;
    QVERIFY(server.started());
    CuttingRelay relay(server.port());
    QVERIFY(relay.isListening());
    relay.cutAnswerContaining("X-Delete-Url");

    HttpUploader uploader;
    UploadWatch watch(uploader);
    QElapsedTimer started;
    started.start();
    uploader.upload(uploadUrl(relay.baseUrl(), 320, 240), smallPath, programForm);
    expectOneLink(watch, server, smallPath);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(relay.hasCut());
    qInfo("the last answer lost: the link came %lld ms after the cut",
          watch.clock.elapsed() - kQuietAfterLinkMs - (relay.cutAtMs() - started.msecsSinceReference()));
}

// A file that is no video, refused when its last piece arrives: the user
// reads the service's reason, the very words its single upload answers
// the same file with, and nothing is stored.
void TestDesktopResume::refusalInTheSingleUploadsWords()
{
    const QByteArray notAVideo(3 * 1024 * 1024, 'x');
    const QString path = work.path() + "/not-a-video.mp4";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(notAVideo) == notAVideo.size());
    file.close();
    ServerProcess server;
    QVERIFY(server.started());

    HttpUploader uploader;
    UploadWatch watch(uploader);
    uploader.upload(uploadUrl(server.baseUrl(), 320, 240), path, programForm);
    QTRY_VERIFY_WITH_TIMEOUT(watch.outcomes() >= 1, kUploadTimeoutMs);
    QCOMPARE(watch.failed.size(), 1);

    RawClient single(server.port());
    const QByteArray body = programBody(notAVideo);
    QVERIFY(single.send(programHead(body.size()) + body));
    const HttpResponse answer = single.readResponse(30000);
    QCOMPARE(answer.status, 415);
    QVERIFY(!refusalReason(answer.body).isEmpty());
    QCOMPARE(watch.failed.at(0).at(0).toString(),
             QStringLiteral("The upload service answered 415: ") + refusalReason(answer.body));
    QCOMPARE(server.rowCount(), qint64(0));
    QCOMPARE(watch.outcomes(), 1);
}

// A new upload while one is going: only the new one reports, and what the
// service held of the abandoned one is removed at once, not a day later.
void TestDesktopResume::newUploadRemovesTheAbandonedOne()
{
    const QByteArray small = makeNoisyVideo(work.path());
    QVERIFY(!small.isEmpty());
    const QString smallPath = work.path() + "/small-second.mp4";
    QFile file(smallPath);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(small) == small.size());
    file.close();
    ServerProcess server;
    QVERIFY(server.started());

    HttpUploader uploader;
    UploadWatch watch(uploader);
    bool replaced = false;
    connect(&uploader, &HttpUploader::progressChanged, this, [&](double percent) {
        if (!replaced && percent >= kKillAtPercent) {
            replaced = true;
            uploader.upload(uploadUrl(server.baseUrl(), 320, 240), smallPath, programForm);
        }
    });
    uploader.upload(uploadUrl(server.baseUrl(), 1920, 1080), recording, programForm);
    expectOneLink(watch, server, smallPath);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(replaced);
    QTRY_COMPARE_WITH_TIMEOUT(server.partialFiles(), QStringList(), 10000);
}

QTEST_GUILESS_MAIN(TestDesktopResume)
#include "tst_desktopresume.moc"
