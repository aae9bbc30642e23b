// The uploader against a real HTTP server on 127.0.0.1 that keeps the raw
// requests: the exact body and headers, the single POST for a service that
// does not offer resumable uploads, refused arguments, abandoned
// transfers, one outcome per transfer, and whole percentages.
#include "../support/LoopbackHttpServer.h"

#include "HttpUploader.h"
#include "UploadRules.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// The four parts of the multipart setup passed on each upload; the boundary appears both in the
// content-type header and in the body.
const QString fieldName = QStringLiteral("attachment");
const QString fileName = QStringLiteral("video.mp4");
const QString contentType = QStringLiteral("video/mp4");
const QString boundary = QStringLiteral("Wq9OCivza");

// Bytes 0..255 repeated, so a lost, doubled or re-encoded byte shows.
QByteArray videoBytes(int size)
{
    // For 1000 bytes this is 0..255 three times, then 0..231.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 256);
    return bytes;
}

// Everything a transfer told its receivers, in order.
struct Outcome {
    // The spies connect when the Outcome is built, so it has to be made before the upload starts,
    // or early signals are lost.
    explicit Outcome(HttpUploader& uploader)
        : progress(&uploader, &HttpUploader::progressChanged)
        , finished(&uploader, &HttpUploader::finished)
        , errors(&uploader, &HttpUploader::error)
    {
    }
    // Counts only finished and error signals; progress reports do not end a transfer.
    int count() const { return int(finished.size() + errors.size()); }
    QSignalSpy progress;
    QSignalSpy finished;
    QSignalSpy errors;
};
} // namespace

class TestHttpUploader : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void bodyAndHeadersOnTheWire();
    void serviceWithoutPiecesGetsTheSinglePost_data();
    void serviceWithoutPiecesGetsTheSinglePost();
    void refusedArguments_data();
    void refusedArguments();
    void refusedArgumentsLeaveRunningTransferAlone_data();
    void refusedArgumentsLeaveRunningTransferAlone();
    void secondUploadAbandonsFirst();
    void replies_data();
    void replies();
    void refusedConnectionGivesOneError();
    void percentages_data();
    void percentages();
    void progressOfARealTransfer();
    void destructionAbandonsSilently();

private:
    // The address the loopback server answers through its test handler; the fence uses "/fence"
    // instead.
    QUrl uploadUrl() const { return QUrl(server->baseUrl() + QStringLiteral("/upload.php?width=640&height=480")); }
    // Each upload reads its own file, written here: the uploader reads it
    // later, on its own thread.
    void upload(HttpUploader& uploader, const QByteArray& data, const QUrl& url)
    {
        // Each call writes a new numbered file under the temporary folder, so no transfer reads a
        // file another one wrote.
        const QString path = files.filePath(QStringLiteral("video-%1.mp4").arg(++fileCount));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
        file.close();
        // Returns before the transfer is done; refused arguments still report their error before
        // it returns, which refusedArguments checks with no wait.
        uploader.upload(url, path, {fieldName, fileName, contentType, boundary});
    }
    // Sends one more transfer and waits for it: anything the transfers before
    // it still had to say has been said by then.
    void fence(HttpUploader& uploader, Outcome& outcome);

    // Every test's server also answers the fence.
    void answerWith(Loopback::HttpServer::Handler handler)
    {
        // Wraps the test's handler so "/fence" always gets "fenced"; a null handler answers 200
        // with an empty body, and a handler that returns nothing holds the request.
        server->setHandler([handler](const Loopback::HttpRequest& request) {
            if (request.target == "/fence")
                return std::optional<Loopback::HttpResponse>({200, "fenced"});
            return handler ? handler(request) : std::optional<Loopback::HttpResponse>({200, {}});
        });
    }

    std::unique_ptr<Loopback::HttpServer> server;
    QTemporaryDir files;
    int fileCount = 0;
};

void TestHttpUploader::init()
{
    server = std::make_unique<Loopback::HttpServer>();
    QVERIFY(server->isListening());
    answerWith({});
}

void TestHttpUploader::fence(HttpUploader& uploader, Outcome& outcome)
{
    // The count is taken before sending, so the wait below is for this fence's own finish.
    const int before = int(outcome.finished.size());
    upload(uploader, "fence", QUrl(server->baseUrl() + QStringLiteral("/fence")));
    QTRY_COMPARE_WITH_TIMEOUT(int(outcome.finished.size()), before + 1, 20000);
    // The last finish must be the fence's answer, not a late one from an earlier transfer.
    QCOMPARE(outcome.finished.last().at(0).toString(), QStringLiteral("fenced"));
}

void TestHttpUploader::bodyAndHeadersOnTheWire()
{
    answerWith([](const Loopback::HttpRequest&) {
        return std::optional<Loopback::HttpResponse>({200, "https://videos.example/v/1"});
    });
    HttpUploader uploader;
    Outcome outcome(uploader);
    const QByteArray video = videoBytes(1000);
    upload(uploader, video, uploadUrl());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, 20000);
    QCOMPARE(outcome.finished.size(), 1);
    QCOMPARE(outcome.finished.at(0).at(0).toString(), QStringLiteral("https://videos.example/v/1"));

    QCOMPARE(server->requests.size(), 1);
    const Loopback::HttpRequest& request = server->requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/upload.php?width=640&height=480"));
    QCOMPARE(request.headerCount("content-type"), 1);
    QCOMPARE(request.header("content-type"), QByteArray("multipart/form-data; boundary=Wq9OCivza"));
    QCOMPARE(request.headerCount("content-length"), 1);
    // 1129 = 1000 bytes of video + 112 bytes of head (13 for the boundary line, 72 for
    // Content-Disposition, 25 for Content-Type, 2 for the blank line) + 17 for the closing
    // "\r\n--Wq9OCivza--\r\n".
    QCOMPARE(request.header("content-length"), QByteArray("1129"));
    const QByteArray expected = "--Wq9OCivza\r\n"
                                "Content-Disposition: form-data; name=\"attachment\";filename=\"video.mp4\"\r\n"
                                "Content-Type: video/mp4\r\n"
                                "\r\n"
        + video + "\r\n--Wq9OCivza--\r\n";
    QCOMPARE(expected.size(), 1129);
    QCOMPARE(request.body.size(), 1129);
    QCOMPARE(request.body, expected);
}

void TestHttpUploader::serviceWithoutPiecesGetsTheSinglePost_data()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QTest::addColumn<int>("status");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("answered");
    // Rows that should not lead to resumable upload: another protocol version only, or version
    // 1.0.0 without the creation extension.
    const Headers otherVersion {{"Tus-Version", "0.2.2"}, {"Tus-Extension", "creation"}};
    const Headers noCreation {{"Tus-Version", "1.0.0"}, {"Tus-Extension", "termination"}};
    QTest::newRow("no such address") << 404 << Headers() << true;
    QTest::newRow("method not allowed") << 405 << Headers() << true;
    QTest::newRow("an answer without the protocol") << 200 << Headers() << true;
    QTest::newRow("another version only") << 204 << otherVersion << true;
    QTest::newRow("no creation") << 204 << noCreation << true;
    QTest::newRow("server error with the headers") << 500 << noCreation << true;
    // Status 0 with answered false: the discovery request is held and never answered, and the
    // upload still has to go out as the single POST.
    QTest::newRow("no answer in time") << 0 << Headers() << false;
}

// The question is asked once, without the key; whatever the answer, or
// none, the video then goes as the one multipart POST, byte for byte.
void TestHttpUploader::serviceWithoutPiecesGetsTheSinglePost()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(int, status);
    QFETCH(Headers, headers);
    QFETCH(bool, answered);
    server->setDiscoveryHandler([=](const Loopback::HttpRequest&) {
        return answered ? std::optional<Loopback::HttpResponse>({status, {}, "text/plain", headers})
                        : std::optional<Loopback::HttpResponse>();
    });
    answerWith([](const Loopback::HttpRequest&) {
        return std::optional<Loopback::HttpResponse>({200, "https://videos.example/v/1"});
    });
    HttpUploader uploader;
    Outcome outcome(uploader);
    const QByteArray video = videoBytes(1000);
    const QString path = files.filePath(QStringLiteral("keyed.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(video) == video.size());
    file.close();
    // The fourth argument is a key; it must reach the POST as a Bearer authorization but must not
    // be sent with the discovery request.
    uploader.upload(uploadUrl(), path, {fieldName, fileName, contentType, boundary}, "k3y");
    QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, 20000);
    QCOMPARE(outcome.finished.size(), 1);
    QCOMPARE(outcome.finished.at(0).at(0).toString(), QStringLiteral("https://videos.example/v/1"));

    QCOMPARE(server->discoveries.size(), 1);
    // Discovery asks at "/files/" once, per the discoveries count above.
    QCOMPARE(server->discoveries.first().target, QByteArray("/files/"));
    QCOMPARE(server->discoveries.first().headerCount("authorization"), 0);
    QCOMPARE(server->requests.size(), 1);
    const Loopback::HttpRequest& post = server->requests.first();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.target, QByteArray("/upload.php?width=640&height=480"));
    QCOMPARE(post.header("authorization"), QByteArray("Bearer k3y"));
    // The expected body is built with the program's own multipartHead and multipartTail from
    // UploadRules, around the exact video bytes.
    QCOMPARE(post.body,
             multipartHead({fieldName, fileName, contentType, boundary}) + video
                 + multipartTail({fieldName, fileName, contentType, boundary}));
}

void TestHttpUploader::refusedArguments_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("empty data") << QUrl("http://127.0.0.1:1/upload.php") << QByteArray()
                                << QStringLiteral("Empty data");
    QTest::newRow("invalid url") << QUrl("http://[::1") << QByteArray("video") << QStringLiteral("Invalid url: ");
    QTest::newRow("empty url") << QUrl() << QByteArray("video") << QStringLiteral("Invalid url: ");
    // When the address and the data are both bad, the address is the one reported.
    QTest::newRow("invalid url and no data") << QUrl("http://[::1") << QByteArray() << QStringLiteral("Invalid url: ");
}

// Refused at once: one error, nothing on the wire, nothing after it.
void TestHttpUploader::refusedArguments()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, data);
    QFETCH(QString, errorStart);
    HttpUploader uploader;
    Outcome outcome(uploader);
    upload(uploader, data, url);
    // Checked right after upload() with no waiting: a refused call reports its error before
    // returning.
    QCOMPARE(outcome.errors.size(), 1);
    QVERIFY2(outcome.errors.at(0).at(0).toString().startsWith(errorStart),
             qPrintable(outcome.errors.at(0).at(0).toString()));
    fence(uploader, outcome);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.errors.size(), 1);
    // The fence is the only transfer that ran, so all progress reports come from it.
    QCOMPARE(outcome.progress.isEmpty(), false); // the fence's
    QCOMPARE(server->requests.size(), 1); // the fence only
}

void TestHttpUploader::refusedArgumentsLeaveRunningTransferAlone_data() { refusedArguments_data(); }

void TestHttpUploader::refusedArgumentsLeaveRunningTransferAlone()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, data);
    // Holding every request keeps the first transfer running while the refused call is made.
    answerWith([](const Loopback::HttpRequest&) { return std::optional<Loopback::HttpResponse>(); });
    HttpUploader uploader;
    Outcome outcome(uploader);
    upload(uploader, videoBytes(2000), uploadUrl());
    QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 20000);

    upload(uploader, data, url);
    // The refused call reports its own error at once, while the held transfer goes on.
    QCOMPARE(outcome.errors.size(), 1);
    server->answerHeld({200, "https://videos.example/v/kept"});
    QTRY_COMPARE_WITH_TIMEOUT(outcome.finished.size(), 1, 20000);
    QCOMPARE(outcome.finished.at(0).at(0).toString(), QStringLiteral("https://videos.example/v/kept"));
    QCOMPARE(outcome.errors.size(), 1);
    // Zero means the held connection was never cut, so the refusal did not stop the running
    // transfer.
    QCOMPARE(server->abandonedByClient, 0);
}

// The first transfer is still waiting for its answer when the second starts:
// the first is cut off and never heard of again; only the second reports.
void TestHttpUploader::secondUploadAbandonsFirst()
{
    answerWith([](const Loopback::HttpRequest& request) {
        // The first body is held so it is still waiting when the second starts; the second is
        // answered at once.
        if (request.body.contains("first"))
            return std::optional<Loopback::HttpResponse>();
        return std::optional<Loopback::HttpResponse>({200, "https://videos.example/v/second"});
    });
    HttpUploader uploader;
    Outcome outcome(uploader);
    upload(uploader, "first video", uploadUrl());
    QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 20000);
    // Remembers the progress count while only the first has run, for the check at the end.
    const qsizetype progressOfFirst = outcome.progress.size();

    upload(uploader, "second video", uploadUrl());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, 20000);
    QCOMPARE(outcome.errors.size(), 0);
    QCOMPARE(outcome.finished.at(0).at(0).toString(), QStringLiteral("https://videos.example/v/second"));
    // The server sees the first connection dropped by the client.
    QTRY_COMPARE_WITH_TIMEOUT(server->abandonedByClient, 1, 20000);
    // Answering the first one now reaches nobody.
    server->answerHeld({200, "https://videos.example/v/first"});
    fence(uploader, outcome);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.errors.size(), 0);
    // Two finishes: the second transfer and the fence; the late answer to the first made none.
    QCOMPARE(outcome.finished.size(), 2);
    QVERIFY(outcome.progress.size() >= progressOfFirst);
}

void TestHttpUploader::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("answer");
    QTest::newRow("link") << 200 << QByteArray("https://videos.example/v/x") << true
                          << QStringLiteral("https://videos.example/v/x");
    // A 200 with an empty body still counts as finished, with an empty string.
    QTest::newRow("empty body") << 200 << QByteArray() << true << QString();
    QTest::newRow("bytes taken one per character")
        << 200 << QByteArray("caf\xe9 \xc3\xa9") << true << QString::fromLatin1("caf\xe9 \xc3\xa9");
    QTest::newRow("answer text kept as sent")
        << 200 << QByteArray(" http://a/b\n") << true << QStringLiteral(" http://a/b\n");
    // Error statuses (500, 404) end in one error signal with non-empty text, and no finished
    // signal.
    QTest::newRow("server error") << 500 << QByteArray("broken") << false << QString();
    QTest::newRow("not found") << 404 << QByteArray("no such page") << false << QString();
}

// Each transfer ends in exactly one outcome.
void TestHttpUploader::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeds);
    QFETCH(QString, answer);
    answerWith([status, body](const Loopback::HttpRequest& request) {
        Q_UNUSED(request);
        return std::optional<Loopback::HttpResponse>({status, body});
    });
    HttpUploader uploader;
    Outcome outcome(uploader);
    upload(uploader, videoBytes(3000), uploadUrl());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, 20000);
    // The fence gives any second outcome from the first transfer time to show up before counting.
    fence(uploader, outcome);
    if (QTest::currentTestFailed())
        return;

    if (succeeds) {
        QCOMPARE(outcome.errors.size(), 0);
        QCOMPARE(outcome.finished.size(), 2);
        QCOMPARE(outcome.finished.at(0).at(0).toString(), answer);
    } else {
        QCOMPARE(outcome.errors.size(), 1);
        QCOMPARE(outcome.finished.size(), 1); // the fence's
        QVERIFY(!outcome.errors.at(0).at(0).toString().isEmpty());
    }
}

void TestHttpUploader::refusedConnectionGivesOneError()
{
    // The upload below goes to a closed port, so this handler only ever answers the fence.
    answerWith([](const Loopback::HttpRequest&) { return std::optional<Loopback::HttpResponse>({200, "fenced"}); });
    HttpUploader uploader;
    Outcome outcome(uploader);
    upload(uploader, videoBytes(100),
           QUrl(QStringLiteral("http://127.0.0.1:%1/upload.php").arg(Loopback::closedPort())));
    QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, 20000);
    QCOMPARE(outcome.errors.size(), 1);
    // Only "refused" is checked, without regard to case, since the rest of the message comes from
    // the network layer.
    QVERIFY2(outcome.errors.at(0).at(0).toString().contains(QStringLiteral("refused"), Qt::CaseInsensitive),
             qPrintable(outcome.errors.at(0).at(0).toString()));
    fence(uploader, outcome);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.errors.size(), 1);
    QCOMPARE(outcome.finished.size(), 1);
}

void TestHttpUploader::percentages_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    // Percentages are cut down, not rounded: 1 of 3 gives 33, 2 of 3 gives 66, 999 of 1000 gives
    // 99.
    QTest::newRow("start") << qint64(0) << qint64(1129) << 0;
    QTest::newRow("half") << qint64(512) << qint64(1024) << 50;
    QTest::newRow("a third truncated") << qint64(1) << qint64(3) << 33;
    QTest::newRow("two thirds truncated") << qint64(2) << qint64(3) << 66;
    QTest::newRow("just below all") << qint64(999) << qint64(1000) << 99;
    QTest::newRow("all") << qint64(1129) << qint64(1129) << 100;
    // Both values are beyond the range of a 32-bit int; 3,000,000,000 of 4,000,000,000 must still
    // give 75.
    QTest::newRow("large video") << qint64(3'000'000'000) << qint64(4'000'000'000) << 75;
    // A total of zero or less means unknown, and gives -1.
    QTest::newRow("no total") << qint64(0) << qint64(0) << -1;
    QTest::newRow("unknown total") << qint64(10) << qint64(-1) << -1;
}

void TestHttpUploader::percentages()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(uploadPercent(sent, total), percent);
}

// A transfer large enough to be reported in steps: whole numbers from 0 to
// 100, never going back, ending at 100.
void TestHttpUploader::progressOfARealTransfer()
{
    answerWith([](const Loopback::HttpRequest&) {
        return std::optional<Loopback::HttpResponse>({200, "https://videos.example/v/big"});
    });
    HttpUploader uploader;
    Outcome outcome(uploader);
    // 8 MiB is large enough to be sent in several steps, so there is more than one progress report
    // to compare.
    const QByteArray video = videoBytes(8 * 1024 * 1024);
    upload(uploader, video, uploadUrl());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, 60000);
    QCOMPARE(outcome.finished.size(), 1);
    QVERIFY(!outcome.progress.isEmpty());
    double previous = 0;
    for (const QList<QVariant>& report : outcome.progress) {
        const double value = report.at(0).toDouble();
        // Every report must be a whole number, must not go below the one before it, and must not
        // pass 100.
        QCOMPARE(value, double(int(value)));
        QVERIFY(value >= previous && value <= 100);
        previous = value;
    }
    QCOMPARE(previous, 100.0);
    // The same 129 bytes of multipart head and tail as in bodyAndHeadersOnTheWire, around the 8
    // MiB of video.
    QCOMPARE(server->requests.first().body.size(), video.size() + 129);
    QVERIFY(server->requests.first().body.contains(video));
}

void TestHttpUploader::destructionAbandonsSilently()
{
    // Requests are held, so the transfer is still open when the uploader is destroyed.
    answerWith([](const Loopback::HttpRequest&) { return std::optional<Loopback::HttpResponse>(); });
    auto uploader = std::make_unique<HttpUploader>();
    Outcome outcome(*uploader);
    upload(*uploader, "held video", uploadUrl());
    QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 20000);
    // Destroying the uploader drops the held connection; the spies live on in outcome and must
    // record no outcome at all.
    uploader.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server->abandonedByClient, 1, 20000);
    QCOMPARE(outcome.count(), 0);
}

QTEST_GUILESS_MAIN(TestHttpUploader)
#include "tst_httpuploader.moc"
