// vidlark-server over an S3 bucket on the test cluster's radosgw: several
// instances share the bucket, a killed upload leaves nothing behind, and a
// store that cannot be used answers 503 while everything else carries on.

#include "MetadataTestSupport.h"
#include "S3TestSupport.h"
#include "ServerTestSupport.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// Parts as small as the store allows, so test uploads take the multipart road.
constexpr int kSmallPartMb = 5;

QByteArray idOf(const QByteArray &link) { return link.mid(link.lastIndexOf('/') + 1); }

QByteArray pathOf(const QByteArray &url)
{
    const qsizetype scheme = url.indexOf("://");
    return url.mid(url.indexOf('/', scheme + 3));
}

int countLines(const QByteArray &log, const QByteArray &needle)
{
    int n = 0;
    for (const QByteArray &line : log.split('\n'))
        n += line.contains(needle);
    return n;
}

// Sends one upload of about `fileSize` bytes (the fixture video grown with
// filler data, which the rewrite keeps) without holding it in memory.
bool sendLargeUpload(RawClient &c, const QByteArray &mp4, qint64 fileSize)
{
    return sendGrownVideo(c, mp4test::grownVideo(mp4, fileSize));
}

} // namespace

class TestServerStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void instancesShareTheBucket();
    void killedWhileStoringLeavesNothing();
    void unavailableStore_data();
    void unavailableStore();
    void bigUploadKeepsMemoryFlat();
    void keysOnlyFromTheEnvironment();
    void resumableAcrossInstances();

private:
    HttpResponse upload(ServerProcess &s, const QByteArray &video);

    S3TestEnv m_s3;
    QTemporaryDir m_fixtureDir;
    MediaFixtures m_media;
};

void TestServerStore::initTestCase()
{
    QString error;
    QVERIFY2(m_s3.load(error), qPrintable(error));
    QVERIFY(m_media.make(m_fixtureDir.path()));
}

HttpResponse TestServerStore::upload(ServerProcess &s, const QByteArray &video)
{
    return s.request("POST", "/upload.php?width=320&height=240",
                     {{"Content-Type", "multipart/form-data; boundary=Wq9OCivza"}}, programBody(video));
}

// Upload through one instance, read, range and delete through the other,
// and the first sees the deletion. They share only the bucket and the
// PostgreSQL database.
void TestServerStore::instancesShareTheBucket()
{
    const QString bucket = m_s3.newBucket();
    QString error;
    const auto db = TestDatabase::create("postgresql", error);
    QVERIFY2(db, qPrintable(error));
    const QStringList shared {"--storage", m_s3.storageArgument(bucket, kSmallPartMb), "--metadata",
                              QString::fromStdString(db->argument())};
    QTemporaryDir firstDir, secondDir;
    ScopedS3Keys keys(m_s3.accessKey, m_s3.secretKey);
    ServerProcess first(shared, firstDir.path() + "/data");
    QVERIFY2(first.started(), first.log().constData());
    ServerProcess second(shared, secondDir.path() + "/data");
    QVERIFY2(second.started(), second.log().constData());

    const QByteArray video = mp4test::grownVideo(m_media.mp4, 12 * 1024 * 1024 + 321).whole();
    const QByteArray stored = rewrittenByWorker(video, m_fixtureDir.path());
    QVERIFY(stored.size() > 12 * 1024 * 1024);
    const HttpResponse up = upload(first, video);
    QCOMPARE(up.status, 200);
    const QByteArray id = idOf(up.body);
    QCOMPARE(second.request("GET", "/v/" + id).status, 200);
    const HttpResponse whole = second.request("GET", "/v/" + id + ".mp4");
    QCOMPARE(whole.status, 200);
    QVERIFY(whole.body == stored);
    const HttpResponse part = second.request("GET", "/v/" + id + ".mp4", {{"Range", "bytes=5242870-6000000"}});
    QCOMPARE(part.status, 206);
    QCOMPARE(part.header("Content-Range"), "bytes 5242870-6000000/" + QByteArray::number(stored.size()));
    QVERIFY(part.body == stored.mid(5242870, 6000000 - 5242870 + 1));
    QCOMPARE(second.request("GET", "/v/" + id + ".jpg").header("Content-Type"), "image/jpeg");
    {
        // An instance whose keys the store refuses still shows the page
        // from the list, and says the file is unavailable rather than gone.
        ScopedS3Keys wrong(m_s3.accessKey, "WrongSecretButWellFormed0123456789");
        QTemporaryDir thirdDir;
        ServerProcess third(shared, thirdDir.path() + "/data");
        QVERIFY2(third.started(), third.log().constData());
        QCOMPARE(third.request("GET", "/v/" + id).status, 200);
        QCOMPARE(third.request("GET", "/v/" + id + ".mp4").status, 503);
        QCOMPARE(third.request("GET", "/v/" + id + ".mp4", {{"Range", "bytes=0-99"}}).status, 503);
    }

    QCOMPARE(db->query("SELECT count(*) FROM videos"), std::optional<long long>(1));
    QCOMPARE(second.request("POST", pathOf(up.header("X-Delete-Url"))).status, 200);
    QCOMPARE(db->query("SELECT count(*) FROM videos"), std::optional<long long>(0));
    for (const QByteArray &target : {"/v/" + id + ".mp4", "/v/" + id, "/v/" + id + ".jpg"})
        QCOMPARE(first.request("GET", target).status, 404);
    QVERIFY(m_s3.client(bucket).listObjects("").empty());
    QVERIFY(!first.log().contains(m_s3.secretKey.toUtf8()));
}

// SIGKILL while a 200 MB video goes into the bucket in parts: no row, and
// the restarted instance aborts the unfinished upload at once.
void TestServerStore::killedWhileStoringLeavesNothing()
{
    const QString bucket = m_s3.newBucket();
    const server::S3Client client = m_s3.client(bucket);
    const QStringList storage {"--storage", m_s3.storageArgument(bucket, kSmallPartMb)};
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    ScopedS3Keys keys(m_s3.accessKey, m_s3.secretKey);
    {
        ServerProcess s(storage, data);
        QVERIFY2(s.started(), s.log().constData());
        RawClient c(s.port());
        QVERIFY(sendLargeUpload(c, m_media.mp4, 200LL * 1024 * 1024));
        // The body is in; the media check runs, then the parts go out.
        QTRY_VERIFY_WITH_TIMEOUT(!client.listMultipartUploads("").empty(), 60000);
        s.sendSignal(SIGKILL);
        QVERIFY(s.waitFinished(10000));
        QCOMPARE(s.rowCount(), qint64(0));
    }
    QCOMPARE(client.listMultipartUploads("").size(), size_t(1));
    ServerProcess again(storage, data);
    QVERIFY2(again.started(), again.log().constData());
    QVERIFY(client.listMultipartUploads("").empty());
    QCOMPARE(again.rowCount(), qint64(0));
    QCOMPARE(again.temporaryFiles(), QStringList());
    QCOMPARE(upload(again, m_media.mp4).status, 200);
}

void TestServerStore::unavailableStore_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("wrong secret") << "wrong secret";
    QTest::newRow("nothing listening") << "unreachable";
}

// Uploads answer 503 with one clear line in the log (never a key); the
// instance keeps serving everything that does not need the store.
void TestServerStore::unavailableStore()
{
    QFETCH(QString, fault);
    const QString bucket = m_s3.newBucket();
    QString address = m_s3.storageArgument(bucket);
    QString secret = m_s3.secretKey;
    if (fault == "wrong secret")
        secret = "WrongSecretButWellFormed0123456789";
    else
        address.replace(m_s3.endpoint, "http://127.0.0.1:1");
    ScopedS3Keys keys(m_s3.accessKey, secret);
    ServerProcess s({"--storage", address});
    QVERIFY2(s.started(), s.log().constData());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const HttpResponse r = upload(s, m_media.mp4);
        QCOMPARE(r.status, 503);
        QVERIFY(r.body.contains("Please try again later"));
        QCOMPARE(s.request("GET", "/healthz").status, 200);
        QCOMPARE(s.request("GET", "/faq").status, 200);
        QCOMPARE(s.request("GET", "/v/AAAAAAAAAAAAAAAAAAAAAA").status, 404);
        // The pipe delivers the log when the event loop runs.
        QTRY_COMPARE(countLines(s.log(), "upload: the video store is not available"), attempt);
        const QByteArray log = s.log();
        QVERIFY(!log.contains(secret.toUtf8()));
        QVERIFY(!log.contains(m_s3.secretKey.toUtf8()));
    }
    QTRY_COMPARE(s.temporaryFiles(), QStringList());
    QCOMPARE(s.rowCount(), qint64(0));
    QVERIFY(m_s3.client(bucket).listObjects("").empty());
}

// A 1 GiB upload and its download pass through the service in little
// memory with the bucket behind it, as with the data folder.
void TestServerStore::bigUploadKeepsMemoryFlat()
{
    const QString bucket = m_s3.newBucket();
    ScopedS3Keys keys(m_s3.accessKey, m_s3.secretKey);
    ServerProcess s({"--storage", m_s3.storageArgument(bucket)});
    QVERIFY2(s.started(), s.log().constData());
    const qint64 fileSize = 1024LL * 1024 * 1024;
    RawClient c(s.port());
    QElapsedTimer t;
    t.start();
    QVERIFY(sendLargeUpload(c, m_media.mp4, fileSize));
    const HttpResponse r = c.readResponse(300000);
    const qint64 uploadMs = t.elapsed();
    QCOMPARE(r.status, 200);
    QProcess curl;
    t.restart();
    curl.start("curl", {"-sf", "-o", "/dev/null", "-w", "%{size_download}", "--max-time", "300", r.body + ".mp4"});
    QVERIFY(curl.waitForFinished(310000));
    const qint64 downloadMs = t.elapsed();
    QCOMPARE(curl.exitCode(), 0);
    // The rewrite keeps every sample byte; only the index may differ a little.
    QVERIFY(qAbs(curl.readAllStandardOutput().toLongLong() - mp4test::grownVideo(m_media.mp4, fileSize).size()) < 4096);
    const qint64 peakKb = s.peakMemoryKb();
    qInfo("1 GiB through radosgw: upload answered in %lld ms, download in %lld ms; server peak memory %lld KiB",
          uploadMs, downloadMs, peakKb);
    QVERIFY(peakKb > 0);
    QVERIFY(peakKb < 64 * 1024);
}

// No key on the command line or in a file; without the environment's pair
// the instance does not start, and says which variables it needs.
void TestServerStore::keysOnlyFromTheEnvironment()
{
    const QString address = m_s3.storageArgument(m_s3.newBucket());
    ScopedS3Keys keys(m_s3.accessKey, QString());
    qunsetenv("AWS_SECRET_ACCESS_KEY");
    ServerProcess missing({"--storage", address});
    QVERIFY(!missing.started());
    missing.waitFinished(10000); // false when it had already ended: fine
    QCOMPARE(missing.exitCode(), 1);
    QVERIFY(missing.log().contains("AWS_SECRET_ACCESS_KEY"));
    ServerProcess flag({"--storage", address, "--secret-access-key", m_s3.secretKey});
    QVERIFY(!flag.started());
    flag.waitFinished(10000);
    QCOMPARE(flag.exitCode(), 2);
    QVERIFY(flag.log().contains("unknown setting"));
    QVERIFY(!flag.log().contains(m_s3.secretKey.toUtf8()));
}

// A resumable upload's pieces become parts of a staging object in the
// bucket, its record is in the shared database: one instance takes the
// first piece, the other the last, and the video is the one a single POST
// stores. A piece cut off keeps nothing; a piece too small for a part is
// refused; nothing of the staging is left once the upload ends.
void TestServerStore::resumableAcrossInstances()
{
    const QString bucket = m_s3.newBucket();
    QString error;
    const auto db = TestDatabase::create("postgresql", error);
    QVERIFY2(db, qPrintable(error));
    const QStringList shared {"--storage", m_s3.storageArgument(bucket, kSmallPartMb), "--metadata",
                              QString::fromStdString(db->argument())};
    QTemporaryDir firstDir, secondDir;
    ScopedS3Keys keys(m_s3.accessKey, m_s3.secretKey);
    ServerProcess first(shared, firstDir.path() + "/data");
    QVERIFY2(first.started(), first.log().constData());
    ServerProcess second(shared, secondDir.path() + "/data");
    QVERIFY2(second.started(), second.log().constData());

    const QByteArray video = mp4test::grownVideo(m_media.mp4, 12 * 1024 * 1024 + 321).whole();
    const int piece = 8 * 1024 * 1024;
    const QList<QPair<QByteArray, QByteArray>> tus {{"Tus-Resumable", "1.0.0"}};
    const QByteArray metadata = "width " + QByteArray("320").toBase64() + ",height " + QByteArray("240").toBase64();
    auto patch = [&](ServerProcess &s, const QByteArray &path, qint64 offset, const QByteArray &bytes) {
        return s.request(
            "PATCH", path,
            tus
                + QList<QPair<QByteArray, QByteArray>> {{"Content-Type", "application/offset+octet-stream"},
                                                        {"Upload-Offset", QByteArray::number(offset)}},
            bytes);
    };
    auto offsetOf = [&](ServerProcess &s, const QByteArray &path) {
        const HttpResponse r = s.request("HEAD", path, tus);
        return r.status == 200 ? r.header("Upload-Offset").toLongLong() : -1;
    };
    const HttpResponse created =
        first.request("POST", "/files/",
                      tus
                          + QList<QPair<QByteArray, QByteArray>> {{"Upload-Length", QByteArray::number(video.size())},
                                                                  {"Upload-Metadata", metadata}});
    QCOMPARE(created.status, 201);
    const QByteArray path = created.header("Location");
    QCOMPARE(patch(first, path, 0, video.left(1024 * 1024)).status, 400);
    {
        RawClient c(first.port());
        QVERIFY(c.send("PATCH " + path
                       + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTus-Resumable: 1.0.0\r\n"
                         "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\nContent-Length: "
                       + QByteArray::number(piece) + "\r\n\r\n" + video.left(piece / 2)));
    }
    QTRY_VERIFY(first.log().contains(") - 0 "));
    QCOMPARE(offsetOf(first, path), qint64(0));
    QCOMPARE(patch(first, path, 0, video.left(piece)).status, 204);
    QCOMPARE(offsetOf(second, path), qint64(piece));
    const HttpResponse last = patch(second, path, piece, video.mid(piece));
    QCOMPARE(last.status, 200);
    const HttpResponse single = upload(first, video);
    QCOMPARE(single.status, 200);
    const QByteArray served = first.request("GET", "/v/" + idOf(last.body) + ".mp4").body;
    QVERIFY(served.size() > 12 * 1024 * 1024);
    QVERIFY(served == first.request("GET", "/v/" + idOf(single.body) + ".mp4").body);
    const HttpResponse again = patch(first, path, video.size(), QByteArray());
    QCOMPARE(again.status, 200);
    // Each instance builds links on its own address here.
    QCOMPARE(pathOf(again.body), pathOf(last.body));
    QCOMPARE(pathOf(again.header("X-Delete-Url")), pathOf(last.header("X-Delete-Url")));

    const HttpResponse ended =
        first.request("POST", "/files/",
                      tus
                          + QList<QPair<QByteArray, QByteArray>> {{"Upload-Length", QByteArray::number(video.size())},
                                                                  {"Upload-Metadata", metadata}});
    QCOMPARE(ended.status, 201);
    QCOMPARE(patch(second, ended.header("Location"), 0, video.left(piece)).status, 204);
    QCOMPARE(first.request("DELETE", ended.header("Location"), tus).status, 204);
    const server::S3Client client = m_s3.client(bucket);
    QVERIFY(client.listObjects("partial/").empty());
    QVERIFY(client.listMultipartUploads("partial/").empty());
    QVERIFY(QDir(firstDir.path() + "/data/tmp").isEmpty());
    QVERIFY(QDir(secondDir.path() + "/data/tmp").isEmpty());
}

QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
