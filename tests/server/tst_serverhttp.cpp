// The upload service as clients meet it: a real vidlark-server process on
// 127.0.0.1, real sockets, real files checked on disk and in its database.

#include "HttpUploader.h"
#include "Mp4TestFiles.h"
#include "ServerTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QtTest>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A body this long is refused by size: over the 2048 MiB default.
constexpr qint64 kTooLarge = 3LL * 1024 * 1024 * 1024;
// The body bytes a client may have sent before the size refusal arrives.
constexpr int kBodyBeforeRefusal = 64 * 1024;

// Returns n bytes, each drawn from 0 to 255 by Qt's global generator; n of 0 gives an empty array.
// The bytes form a body that has no MP4 structure, which the upload rows expect to be refused with
// 415.
QByteArray randomBytes(int n)
{
    // Sized up front and filled with zeros so the loop can write each byte in place by index
    // instead of appending.
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// Builds one multipart part: the boundary line, the Content-Disposition header, the blank line,
// then the data. It adds no trailing CRLF and no closing delimiter. Callers append those
// themselves, which lets the upload rows assemble deliberately wrong bodies, such as two parts or
// a part with the wrong field name.
QByteArray form(const QByteArray &disposition, const QByteArray &data)
{
    return "--Wq9OCivza\r\nContent-Disposition: " + disposition + "\r\n\r\n" + data;
}

QByteArray idOf(const QByteArray &link) { return link.mid(link.lastIndexOf('/') + 1); }

using Headers = QList<QPair<QByteArray, QByteArray>>;
// The protocol version sent on every resumable request. The tests expect the same value back in
// Tus-Resumable, and in Tus-Version on OPTIONS answers and 412 answers.
const QByteArray kTus = "1.0.0";

// Upload-Metadata as the desktop program sends it.
QByteArray uploadMetadata(const QByteArray &width = "320", const QByteArray &height = "240")
{
    // Each value is base64 encoded, and each key is joined to its value by a space, with pairs
    // separated by commas. For example, width "320" is sent as "width MzIw". The "metadata not
    // base64" refusal row sends the raw values instead.
    return "filename " + QByteArray("video.mp4").toBase64() + ",filetype " + QByteArray("video/mp4").toBase64()
        + ",width " + width.toBase64() + ",height " + height.toBase64();
}

// Creates a resumable upload of `length` bytes on the collection path. Extra headers, such as
// Authorization, come after the three fixed ones. A 201 answer carries the upload's path in
// Location, which later PATCH and HEAD requests use.
HttpResponse createResumable(ServerProcess &s, qint64 length, const Headers &extra = {})
{
    return s.request("POST", "/files/",
                     Headers {{"Tus-Resumable", kTus},
                              {"Upload-Length", QByteArray::number(length)},
                              {"Upload-Metadata", uploadMetadata()}}
                         + extra);
}

// Sends one piece starting at `offset`. The server compares this offset with its own (a mismatch
// gives 409 in the refusal rows) and requires the offset+octet-stream content type. A 204 answer
// means more is expected; a 200 answer means this piece completed the upload.
HttpResponse patchResumable(ServerProcess &s, const QByteArray &path, qint64 offset, const QByteArray &bytes,
                            const Headers &extra = {})
{
    return s.request("PATCH", path,
                     Headers {{"Tus-Resumable", kTus},
                              {"Content-Type", "application/offset+octet-stream"},
                              {"Upload-Offset", QByteArray::number(offset)}}
                         + extra,
                     bytes);
}

// The offset HEAD gives; -1 for any answer but 200.
qint64 offsetOf(ServerProcess &s, const QByteArray &path, const Headers &extra = {})
{
    // A HEAD request carrying only the protocol header plus any key headers passed in; with keys,
    // only the creator's key is answered with 200.
    const HttpResponse r = s.request("HEAD", path, Headers {{"Tus-Resumable", kTus}} + extra);
    // A 200 without the header would read as 0, because toLongLong of an empty array is 0. The -1
    // for other answers separates terminated, expired and unknown uploads from one that simply has
    // no bytes yet.
    return r.status == 200 ? r.header("Upload-Offset").toLongLong() : -1;
}

// Sends `video` through /files/ in pieces of `piece` bytes; the last answer
// (the creation's when it was refused).
HttpResponse uploadResumable(ServerProcess &s, const QByteArray &video, qint64 piece, const Headers &extra = {},
                             QByteArray *path = nullptr)
{
    // The whole length is declared up front. The server then knows which piece completes the
    // upload and answers that piece as a single POST would be answered.
    const HttpResponse created = createResumable(s, video.size(), extra);
    // A refused creation is returned as it is, so callers can compare its status and body with the
    // single-POST answer.
    if (created.status != 201)
        return created;
    // The upload's path on this server, such as "/files/" followed by 32 hex digits; every later
    // request goes to it.
    const QByteArray location = created.header("Location");
    // The optional out-parameter is set only after creation succeeded.
    if (path)
        *path = location;
    HttpResponse last;
    // The `at == 0` clause makes an empty video still send one empty PATCH, so creation is always
    // followed by a completing piece. For a 10 MiB video in 8 MiB pieces, this sends offsets 0 and
    // 8 MiB; the second piece gets the final answer.
    for (qint64 at = 0; at < video.size() || at == 0; at += piece) {
        // mid() stops at the end of the data, so the last piece is shorter when the size is not a
        // multiple of `piece`.
        last = patchResumable(s, location, at, video.mid(at, piece), extra);
        // Only 204 means the server wants more. A 200 (stored) or any refusal ends the loop early,
        // and that answer is what the caller gets.
        if (last.status != 204)
            break;
    }
    // When the video is non-empty, this holds the answer to the last piece sent. That is either
    // the completion answer or the first refusal.
    return last;
}

// The SHA-256 hex digest of the upload id, which is the part of the path after the last slash. The
// tests use it both as the file name under partial/ and as the id_hash column of
// resumable_uploads.
QByteArray uploadHash(const QByteArray &path)
{
    return QCryptographicHash::hash(path.mid(path.lastIndexOf('/') + 1), QCryptographicHash::Sha256).toHex();
}

// A small tmpfs mounted on a temporary folder for as long as it lives; not
// mounted where the test may not mount (it needs root).
struct SmallTmpfs {
    // Declared before `mounted` and constructed first. It is destroyed only after the destructor
    // body has unmounted, so the folder is removed once the tmpfs is gone.
    QTemporaryDir mountPoint;
    // Stays false when mount() fails. The tests that use this type skip in that case instead of
    // failing.
    bool mounted = false;

    // `size` is passed as the tmpfs size option, for example "40m" for 40 MiB. Mounting needs the
    // privilege to mount; without it, mount() returns -1.
    explicit SmallTmpfs(const QByteArray &size)
    {
        mounted =
            ::mount("tmpfs", mountPoint.path().toLocal8Bit().constData(), "tmpfs", 0, ("size=" + size).constData())
            == 0;
    }
    // Unmounts only what this object mounted.
    ~SmallTmpfs()
    {
        // MNT_DETACH detaches the file system even while a server process still has files open on
        // it; the kernel frees it once they are closed.
        if (mounted)
            ::umount2(mountPoint.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    // The mount point; the tests create the server's data folder beneath it.
    QString path() const { return mountPoint.path(); }
};

} // namespace

// Each private slot is one test, paired where needed with a _data slot whose rows it runs. Most
// tests share m_server, so its files, rows and refusal counters build up across tests. Those tests
// therefore record counts before acting and compare against them instead of expecting absolute
// values.
class TestServerHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploads_data();
    void uploads();
    void programContract();
    void programUploaderContract();
    void mp3SoundIsStoredAsAac_data();
    void mp3SoundIsStoredAsAac();
    void longSoundGetsTimeToConvert();
    void ranges_data();
    void ranges();
    void pagesAndHeaders();
    void refusedHeads_data();
    void refusedHeads();
    void tooManyUploadsAtOnce();
    void forwardedForOnlyFromTrustedProxies();
    void behindNginx();
    void proxyProtocolOnlyFromTrustedProxies();
    void serviceCaps();
    void expectContinue();
    void tls();
    void deletion();
    void slowHeaderClients();
    void slowBodyIsCut_data();
    void slowBodyIsCut();
    void burstThenTrickleIsCut();
    void bigUploadKeepsMemoryFlat();
    void fullDataFolder();
    void parallelUploadsKeepTheMinimumFree();
    void killedMidUpload();
    void sigtermFinishesRunningUploads();
    void expiredVideosAreSwept();
    void unlistedFilesRemovedAtStart();
    void hostileUploads_data();
    void hostileUploads();
    void stuckChecksHoldUpNoOne();
    void fullQueueAnswers503();
    void uploadKeys_data();
    void uploadKeys();
    void operatorCommands();
    void resumableRefusals_data();
    void resumableRefusals();
    void resumableUploadLikeSinglePost_data();
    void resumableUploadLikeSinglePost();
    void resumableCutPieceIsKept();
    void resumableAfterKill();
    void resumableTerminationAndExpiry();
    void resumableKeys_data();
    void resumableKeys();
    void resumableQuotaAtCompletion();
    void metricsOnlyForAllowedPeers_data();
    void metricsOnlyForAllowedPeers();

private:
    // Sends `video` as the desktop program's multipart form at 320x240. It returns the link on 200
    // and an empty array otherwise.
    QByteArray upload(ServerProcess &s, const QByteArray &video, QByteArray *deleteUrl = nullptr);
    // Takes uploads only with a key (see m_keyServer); made on first use.
    ServerProcess *keyServer();

    // Holds the generated media and scratch files. Helpers such as soundPackets and loudnessOf
    // overwrite fixed names here on each call.
    QTemporaryDir m_fixtureDir;
    // Generated in initTestCase. `mp4` is what gets uploaded, and `stored` is what the server is
    // expected to serve back for it.
    MediaFixtures m_media;
    QByteArray m_zip; // a 5 MiB ZIP archive, the foreign bytes of the hostile uploads
    // Started once in initTestCase and shared by most tests, so its state carries from one test to
    // the next.
    std::unique_ptr<ServerProcess> m_server;
    // Made on the first hostileUploads row and used only by those rows. Its peak memory figure
    // therefore covers only hostile uploads.
    std::unique_ptr<ServerProcess> m_hostileServer;
    // Takes uploads only with a key, 1 MiB per key a day; its keys by name.
    std::unique_ptr<ServerProcess> m_keyServer;
    // Key name to the secret printed by "keys add". The tests substitute the secret wherever a row
    // names a key.
    QMap<QByteArray, QByteArray> m_keys;
    // Filled by keyServer(). Its size is checked there, so that one such upload fits a 1 MiB daily
    // quota and two do not.
    QByteArray m_noisy; // a video of about 750 KB
};

// Builds the fixtures, the ZIP archive used as foreign bytes, and the shared server. Any failure
// here fails the whole run before a single test starts.
void TestServerHttp::initTestCase()
{
    QVERIFY(m_media.make(m_fixtureDir.path()));
    // Guards against an empty or truncated fixture, which would make later comparisons pass on
    // nothing.
    QVERIFY(m_media.mp4.size() > 1000);
    const QString zip = m_fixtureDir.path() + "/foreign.zip";
    // A ZIP holding 5 MiB from os.urandom. Random data does not compress, so the archive stays
    // about 5 MiB and carries the ZIP signature the hostile rows look for.
    QProcess python;
    python.start("python3",
                 {"-c",
                  "import os, sys, zipfile\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                  "    z.writestr('payload.bin', os.urandom(5 * 1024 * 1024))\n",
                  zip});
    // Allows up to 30 s and requires a zero exit code; a missing python3 fails here.
    QVERIFY(python.waitForFinished(30000) && python.exitCode() == 0);
    QFile zipFile(zip);
    QVERIFY(zipFile.open(QIODevice::ReadOnly));
    m_zip = zipFile.readAll();
    // The ZIP local file header signature. hostileUploads checks that no stored file contains it.
    QVERIFY(m_zip.startsWith("PK\x03\x04"));
    m_server = std::make_unique<ServerProcess>();
    // On failure, the server's log becomes the failure message.
    QVERIFY2(m_server->started(), m_server->log().constData());
}

QByteArray TestServerHttp::upload(ServerProcess &s, const QByteArray &video, QByteArray *deleteUrl)
{
    // The query gives the picture size. The boundary in Content-Type must match the one
    // programBody writes, or the form cannot be parsed.
    const HttpResponse r = s.request("POST", "/upload.php?width=320&height=240",
                                     {{"Content-Type", "multipart/form-data; boundary=Wq9OCivza"}}, programBody(video));
    // Set whatever the status; callers check the link before using it.
    if (deleteUrl)
        *deleteUrl = r.header("X-Delete-Url");
    // An empty array stands for "not stored", so callers can simply test isEmpty().
    return r.status == 200 ? r.body : QByteArray();
}

void TestServerHttp::uploads_data()
{
    // The query string, Content-Type, body and expected status are the only inputs; every row goes
    // to the shared server.
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QByteArray mp = "multipart/form-data; boundary=Wq9OCivza";
    const QByteArray size = "width=320&height=240";
    // A well-formed body; the rows below vary one thing around it.
    const QByteArray good = programBody(m_media.mp4);
    QTest::newRow("program body") << size << mp << good << 200;
    // chopped(15) drops the last 15 bytes, which is exactly the length of "--Wq9OCivza--\r\n", the
    // closing delimiter.
    QTest::newRow("missing closing boundary") << size << mp << good.chopped(15) << 400;
    // Two parts, both named "attachment". An upload must carry exactly one.
    QTest::newRow("two parts") << size << mp
                               << form("form-data; name=\"attachment\"", m_media.mp4) + "\r\n"
            + form("form-data; name=\"attachment\"", "x") + "\r\n--Wq9OCivza--\r\n"
                               << 400;
    // The right shape, but the field is named "file", not "attachment".
    QTest::newRow("wrong field name") << size << mp
                                      << form("form-data; name=\"file\"; filename=\"v.mp4\"", m_media.mp4)
            + "\r\n--Wq9OCivza--\r\n" << 400;
    // A well-formed form whose content is not a usable MP4 video gives 415. The same holds for the
    // next three rows: random bytes, sound only, and a recording cut to its first third.
    QTest::newRow("png") << size << mp << programBody(m_media.png) << 415;
    QTest::newRow("random bytes") << size << mp << programBody(randomBytes(50000)) << 415;
    QTest::newRow("mp4 without video") << size << mp << programBody(m_media.audioOnly) << 415;
    QTest::newRow("mp4 cut short") << size << mp << programBody(m_media.mp4.left(m_media.mp4.size() / 3)) << 415;
    // A raw MP4 body with a non-form content type is refused as a bad request, before its content
    // is looked at.
    QTest::newRow("not a form") << size << QByteArray("video/mp4") << m_media.mp4 << 400;
    // The picture size comes from the query. Zero, a height of 16385, a non-number and a missing
    // height are each refused with 400.
    QTest::newRow("width zero") << QByteArray("width=0&height=240") << mp << good << 400;
    QTest::newRow("height too large") << QByteArray("width=320&height=16385") << mp << good << 400;
    QTest::newRow("width not a number") << QByteArray("width=3x&height=240") << mp << good << 400;
    QTest::newRow("height missing") << QByteArray("width=320") << mp << good << 400;
}

// Only a good upload leaves anything behind: a file, a poster and a row.
void TestServerHttp::uploads()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    ServerProcess &s = *m_server;
    // A snapshot, because the shared server already holds files from earlier tests.
    const QStringList before = s.storedFiles();
    const qint64 rowsBefore = s.rowCount();
    const HttpResponse r = s.request("POST", "/upload.php?" + query, {{"Content-Type", contentType}}, body);
    QCOMPARE(r.status, status);
    // Refusals carry a body too, not just a status.
    QVERIFY(!r.body.isEmpty());
    // Whether stored or refused, no temporary file is left once the answer has arrived.
    QCOMPARE(s.temporaryFiles(), QStringList());
    if (status == 200) {
        // Two new files: the video and its JPEG poster.
        QCOMPARE(s.storedFiles().size(), before.size() + 2);
        QCOMPARE(s.rowCount(), rowsBefore + 1);
    } else {
        QCOMPARE(s.storedFiles(), before);
        QCOMPARE(s.rowCount(), rowsBefore);
    }
}

void TestServerHttp::programContract()
{
    ServerProcess &s = *m_server;
    const HttpResponse r =
        s.request("POST", "/upload.php?width=320&height=240",
                  {{"Content-Type", "multipart/form-data; boundary=Wq9OCivza"}}, programBody(m_media.mp4));
    // The reply the desktop program expects: plain text holding one link.
    QCOMPARE(r.status, 200);
    QVERIFY(r.header("Content-Type").startsWith("text/plain"));
    QVERIFY(r.body.startsWith("http://"));
    QCOMPARE(r.body, r.body.trimmed()); // goes to the clipboard as it is
    // The link is the base URL, then /v/, then a 22-character id drawn from the URL-safe base64
    // alphabet.
    QVERIFY(QRegularExpression("^" + QRegularExpression::escape(s.baseUrl()) + "/v/[A-Za-z0-9_-]{22}$")
                .match(QString::fromLatin1(r.body))
                .hasMatch());
    const QByteArray id = idOf(r.body);
    // The deletion address carries the same id followed by a 43-character token.
    QVERIFY(QRegularExpression("/d/" + QString::fromLatin1(id) + "/[A-Za-z0-9_-]{43}$")
                .match(QString::fromLatin1(r.header("X-Delete-Url")))
                .hasMatch());

    const HttpResponse file = s.request("GET", "/v/" + id + ".mp4");
    QCOMPARE(file.status, 200);
    // The served bytes equal the rewritten fixture, `stored`, not the upload itself.
    QCOMPARE(file.body, m_media.stored);
    QCOMPARE(file.header("Content-Type"), QByteArray("video/mp4"));
    QCOMPARE(file.header("Content-Disposition"), QByteArray("inline; filename=\"video.mp4\""));

    const HttpResponse page = s.request("GET", "/v/" + id);
    QCOMPARE(page.status, 200);
    // The page refers to the video by the link plus ".mp4", and to the poster by the link plus
    // ".jpg".
    const QByteArray mp4Url = r.body + ".mp4";
    QVERIFY(page.body.contains("<meta property=\"og:video\" content=\"" + mp4Url + "\">"));
    QVERIFY(page.body.contains("<meta property=\"og:video:type\" content=\"video/mp4\">"));
    QVERIFY(page.body.contains("<meta property=\"og:video:width\" content=\"320\">"));
    QVERIFY(page.body.contains("<meta property=\"og:type\" content=\"video.other\">"));
    QVERIFY(page.body.contains("<meta property=\"og:image\" content=\"" + r.body + ".jpg\">"));
    QVERIFY(page.body.contains("<meta name=\"twitter:card\" content=\"player\">"));
    QVERIFY(
        page.body.contains("<meta name=\"twitter:player\" content=\"" + s.baseUrl().toLatin1() + "/e/" + id + "\">"));
    // There is no secure_url over plain HTTP; the tls test checks that it appears over TLS.
    QVERIFY(!page.body.contains("secure_url")); // plain http
    QVERIFY(page.body.contains("<video controls"));
    QVERIFY(page.body.contains("lang=\"en\""));

    // The lang parameter picks the page language. "Copiar enlace" shows that the Spanish text is
    // in use, and the og tags stay.
    const HttpResponse es = s.request("GET", "/v/" + id + "?lang=es");
    QVERIFY(es.body.contains("lang=\"es\""));
    QVERIFY(es.body.contains("Copiar enlace"));
    QVERIFY(es.body.contains("og:video"));
    // A language with no translation falls back to English.
    const HttpResponse unknown = s.request("GET", "/v/" + id + "?lang=br");
    QVERIFY(unknown.body.contains("lang=\"en\""));

    const HttpResponse poster = s.request("GET", "/v/" + id + ".jpg");
    QCOMPARE(poster.status, 200);
    QCOMPARE(poster.header("Content-Type"), QByteArray("image/jpeg"));
    // A JPEG starts with the SOI marker FF D8.
    QVERIFY(poster.body.startsWith("\xff\xd8"));
}

// The desktop program's own uploader, as the tray controller calls it.
void TestServerHttp::programUploaderContract()
{
    // The real client class, talking to the shared server over real HTTP.
    HttpUploader uploader;
    QSignalSpy finished(&uploader, &HttpUploader::finished);
    QSignalSpy failed(&uploader, &HttpUploader::error);
    const QString recording = m_fixtureDir.path() + "/uploader.mp4";
    QFile out(recording);
    // The uploader reads a file from disk, so the fixture is written out first.
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(m_media.mp4) == m_media.mp4.size());
    out.close();
    uploader.upload(QUrl(m_server->baseUrl() + "/upload.php?width=320&height=240"), recording,
                    UploadForm {"attachment", "video.mp4", "video/mp4", "Wq9OCivza"});
    // Waits up to 30 s until exactly one signal has fired, of either kind. The check on `failed`
    // then tells which one it was.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), 1, 30000);
    QCOMPARE(failed.size(), 0);
    // The first argument of the first `finished` emission: the link the server answered with.
    const QString answer = finished.first().first().toString();
    QVERIFY(answer.startsWith("http://"));
    QCOMPARE(answer, answer.trimmed());
    // Cuts the base URL from the link to get the path the test helper requests.
    const HttpResponse file = m_server->request("GET", answer.mid(m_server->baseUrl().size()).toLatin1() + ".mp4");
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, m_media.stored);
}

// The MP3 frames (their place and size in the file) of an MP4's first sound track.
static QList<QPair<qint64, qint64>> soundPackets(const QByteArray &mp4, const QString &folder)
{
    // Writes the MP4 to a fixed scratch file and asks ffprobe for the byte position and size of
    // each packet of the first audio stream. ffprobe's JSON gives both as strings, hence toString
    // before toLongLong. Any failure returns an empty list, which the caller's size check catches.
    QList<QPair<qint64, qint64>> out;
    const QString path = folder + "/sound-packets.mp4";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(mp4) != mp4.size())
        return out;
    f.close();
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pos,size", "-of", "json", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return out;
    for (const QJsonValue &v : QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("packets").toArray())
        out.append({v["pos"].toString().toLongLong(), v["size"].toString().toLongLong()});
    return out;
}

// The loudness (RMS of 16-bit samples) of an MP4's sound in tenths of a second.
static QVector<double> loudnessOf(const QByteArray &mp4, const QString &folder)
{
    // Decodes to mono 8 kHz signed 16-bit little-endian PCM on stdout. Each tenth of a second is
    // then 800 samples.
    const QString path = folder + "/loudness.mp4";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(mp4) != mp4.size())
        return {};
    f.close();
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", path, "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QByteArray pcm = p.readAllStandardOutput();
    // The raw PCM bytes read as 16-bit samples in host byte order; s16le matches that on
    // little-endian hosts.
    const qint16 *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const int perTenth = 800;
    QVector<double> out;
    // pcm.size() / 2 is the sample count, and a trailing part of a tenth is dropped. For example,
    // 3.05 s gives 24400 samples and 30 whole tenths.
    for (qsizetype at = 0; at + perTenth <= pcm.size() / 2; at += perTenth) {
        double sum = 0;
        for (int i = 0; i < perTenth; ++i)
            sum += double(samples[at + i]) * samples[at + i];
        // The root of the mean square over the tenth: 0 for silence, and larger for a louder
        // signal.
        out.append(std::sqrt(sum / perTenth));
    }
    return out;
}

void TestServerHttp::mp3SoundIsStoredAsAac_data()
{
    // Row data: -1 leaves the upload untouched, and 40 zeroes frames 40 to 59.
    QTest::addColumn<int>("damagedFrom"); // MP3 frames zeroed from here, 20 of them; -1: none
    QTest::newRow("intact") << -1;
    // Frames a decoder cannot read (here 1.04 s to 1.57 s) become silence
    // in their place: what follows stays in step with the picture.
    QTest::newRow("damaged frames") << 40;
}

void TestServerHttp::mp3SoundIsStoredAsAac()
{
    // MP3 in MP4 plays silently on iPhones and Safari: the stored video
    // carries AAC-LC at the same rate, in step with the picture, whose
    // packets are the upload's own.
    QFETCH(int, damagedFrom);
    // Twenty frames of about 26 ms each silence roughly half a second.
    const int damagedFrames = 20;
    // A copy, so the fixture itself stays intact for later tests.
    QByteArray sent = m_media.withMp3;
    const QList<QPair<qint64, qint64>> frames = soundPackets(sent, m_fixtureDir.path());
    // More than 100 frames guarantees that frames 40 to 59 exist.
    QVERIFY(frames.size() > 100);
    // Runs only when damagedFrom is 0 or more. Each damaged frame is replaced by zeros of the same
    // length, so every byte offset stays put and the container's index still points at the right
    // places.
    for (int i = damagedFrom; i >= 0 && i < damagedFrom + damagedFrames; ++i)
        sent.replace(frames[i].first, frames[i].second, QByteArray(frames[i].second, '\0'));
    ServerProcess &s = *m_server;
    const QByteArray link = upload(s, sent);
    QVERIFY2(!link.isEmpty(), s.log().constData());
    QCOMPARE(s.temporaryFiles(), QStringList());
    const HttpResponse kept = s.request("GET", "/v/" + idOf(link) + ".mp4");
    QCOMPARE(kept.status, 200);
    // The second top-level box of the stored file is moov, so the index sits ahead of the media
    // data. value(1) returns a default box when there are fewer than two children, and the
    // comparison then fails.
    QCOMPARE(mp4test::typeOf(kept.body, mp4test::children(kept.body).value(1)), QByteArray("moov"));

    const QJsonArray streams = streamsOf(kept.body, m_fixtureDir.path()).value("streams").toArray();
    // Exactly one picture track and one sound track; nothing else is kept.
    QCOMPARE(streams.size(), 2);
    const QJsonObject video = streams.at(0).toObject(), sound = streams.at(1).toObject();
    QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
    QCOMPARE(sound.value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(sound.value("profile").toString(), QStringLiteral("LC"));
    QCOMPARE(sound.value("sample_rate").toString(), QStringLiteral("44100"));
    QCOMPARE(sound.value("channels").toInt(), 2);
    // ffprobe reports durations as strings.
    const double videoS = video.value("duration").toString().toDouble();
    const double soundS = sound.value("duration").toString().toDouble();
    // The sound must start within 1 ms of zero and last within 50 ms of the picture's length.
    QVERIFY2(std::abs(sound.value("start_time").toString().toDouble()) < 0.001 && std::abs(soundS - videoS) < 0.05,
             qPrintable(QStringLiteral("sound %1 s from %2, picture %3 s")
                            .arg(soundS)
                            .arg(sound.value("start_time").toString())
                            .arg(videoS)));

    // Keeps only the lines that begin with "packet,0,", the packets of the first stream.
    const auto picturePackets = [this](const QByteArray &mp4) {
        QByteArrayList lines = packetList(mp4, m_fixtureDir.path()).split('\n');
        lines.removeIf([](const QByteArray &l) { return !l.startsWith("packet,0,"); });
        return lines;
    };
    const QByteArrayList uploaded = picturePackets(sent);
    // At least 30 picture packets, so that matching lists are not trivially short.
    QVERIFY(uploaded.size() >= 30);
    // The picture packets match the upload's one for one, so only the sound is converted.
    QCOMPARE(picturePackets(kept.body), uploaded);

    // The tone throughout, but where the frames were damaged; about 26 ms a frame.
    const QVector<double> loudness = loudnessOf(kept.body, m_fixtureDir.path());
    // At least 2.9 s of sound, which covers every tenth the loop below reads.
    QVERIFY(loudness.size() >= 29);
    for (int tenth = 0; tenth < 29; ++tenth) {
        const double at = tenth / 10.0;
        // Worked through for damagedFrom 40: the damage spans 40 × 0.0262 = 1.048 s to 60 × 0.0262
        // = 1.572 s. A tenth counts as damaged when it starts at 1.098 s or later and ends by
        // 1.522 s, which gives tenths 11 to 14.
        const bool damaged = damagedFrom >= 0 && at >= damagedFrom * 0.0262 + 0.05
            && at + 0.1 <= (damagedFrom + damagedFrames) * 0.0262 - 0.05;
        // For damagedFrom 40, intact tenths end by 0.998 s (tenths 0 to 8) or start from 1.622 s
        // (tenths 17 to 28). Tenths 9, 10, 15 and 16 straddle an edge and are not checked.
        const bool intact = damagedFrom < 0 || at + 0.1 <= damagedFrom * 0.0262 - 0.05
            || at >= (damagedFrom + damagedFrames) * 0.0262 + 0.05;
        // Damaged tenths must be near silence (below 50), and intact ones must carry the tone
        // (above 1000).
        if (damaged)
            QVERIFY2(loudness[tenth] < 50, qPrintable(QStringLiteral("%1 at %2 s").arg(loudness[tenth]).arg(at)));
        else if (intact)
            QVERIFY2(loudness[tenth] > 1000, qPrintable(QStringLiteral("%1 at %2 s").arg(loudness[tenth]).arg(at)));
    }
}

void TestServerHttp::longSoundGetsTimeToConvert()
{
    // Converting ten minutes of MP3 takes the worker several seconds, more
    // than a check is given here (3 s): the conversion's allowance grows with
    // the sound, so the recording is stored rather than refused.
    const QString path = m_fixtureDir.path() + "/long-mp3.mp4";
    QProcess ffmpeg;
    // Ten minutes of a 160x120 test picture at 5 frames a second, with a stereo MP3 sine at 128
    // kbit/s. +faststart puts the index first.
    ffmpeg.start("ffmpeg", {"-nostdin",  "-v",         "error", "-y",
                            "-f",        "lavfi",      "-i",    "testsrc=size=160x120:rate=5",
                            "-f",        "lavfi",      "-i",    "sine=sample_rate=44100",
                            "-t",        "600",        "-c:v",  "libx264",
                            "-preset",   "ultrafast",  "-c:a",  "libmp3lame",
                            "-ac",       "2",          "-b:a",  "128k",
                            "-movflags", "+faststart", path});
    // Encoding 600 s may take a while, so the wait is up to two minutes.
    QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray recording = file.readAll();
    // A private server with a 3 s check limit. A fixed limit of that size would be too short for
    // this sound.
    ServerProcess s({"--media-time-s", "3"});
    QVERIFY2(s.started(), s.log().constData());
    const QByteArray link = upload(s, recording);
    QVERIFY2(!link.isEmpty(), s.log().constData());
    const HttpResponse kept = s.request("GET", "/v/" + idOf(link) + ".mp4");
    QCOMPARE(kept.status, 200);
    const QJsonArray streams = streamsOf(kept.body, m_fixtureDir.path()).value("streams").toArray();
    QCOMPARE(streams.size(), 2);
    QCOMPARE(streams.at(1).toObject().value("codec_name").toString(), QStringLiteral("aac"));
    // The stored AAC track lasts 600 s, give or take 0.1 s.
    QVERIFY(std::abs(streams.at(1).toObject().value("duration").toString().toDouble() - 600) < 0.1);
}

void TestServerHttp::ranges_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("status");
    // For HEAD rows, -1 marks that no body is expected.
    QTest::addColumn<qint64>("first"); // expected slice of the file; -1 no body
    QTest::addColumn<qint64>("length");
    // The size of the stored, rewritten file, which is what every range refers to.
    const qint64 size = m_media.stored.size();
    QTest::newRow("whole") << QByteArray("GET") << QByteArray() << QByteArray() << 200 << qint64(0) << size;
    // An open range from 0 still gets 206 and the whole file.
    QTest::newRow("bytes=0-") << QByteArray("GET") << QByteArray("Range") << QByteArray("bytes=0-") << 206 << qint64(0)
                              << size;
    QTest::newRow("bytes=100-199") << QByteArray("GET") << QByteArray("Range") << QByteArray("bytes=100-199") << 206
                                   << qint64(100) << qint64(100);
    // A suffix range: the last 500 bytes, starting at size - 500.
    QTest::newRow("suffix") << QByteArray("GET") << QByteArray("Range") << QByteArray("bytes=-500") << 206 << size - 500
                            << qint64(500);
    // A range starting at the file's size is unsatisfiable. The test returns before `first` and
    // `length` are used.
    QTest::newRow("past the end") << QByteArray("GET") << QByteArray("Range")
                                  << "bytes=" + QByteArray::number(size) + "-" << 416 << qint64(-1) << qint64(0);
    // Several ranges are answered with the whole file and 200, not a multipart reply.
    QTest::newRow("several ranges") << QByteArray("GET") << QByteArray("Range")
                                    << QByteArray("bytes=0-0,0-0,0-0,0-0,0-0") << 200 << qint64(0) << size;
    // An If-Range tag that does not match the current one also gives the whole file.
    QTest::newRow("stale If-Range") << QByteArray("GET") << QByteArray("If-Range") << QByteArray("\"other\"") << 200
                                    << qint64(0) << size;
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray() << QByteArray() << 200 << qint64(-1) << size;
    // `first` is -1 here because no body comes; the Content-Range check below substitutes 10 for
    // it.
    QTest::newRow("HEAD with range") << QByteArray("HEAD") << QByteArray("Range") << QByteArray("bytes=10-19") << 206
                                     << qint64(-1) << qint64(10);
}

void TestServerHttp::ranges()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    // A function-level static survives across data rows, so one upload serves them all. If that
    // upload fails, the id stays empty and the next row tries again.
    static QByteArray id;
    if (id.isEmpty())
        id = idOf(upload(*m_server, m_media.mp4));
    QVERIFY(!id.isEmpty());
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!header.isEmpty())
        headers.append({header, value});
    const HttpResponse r = m_server->request(method, "/v/" + id + ".mp4", headers);
    QCOMPARE(r.status, status);
    if (status == 416) {
        QCOMPARE(r.header("Content-Range"), "bytes */" + QByteArray::number(m_media.stored.size()));
        return;
    }
    // For HEAD, Content-Length still announces the length that a GET would send.
    QCOMPARE(r.header("Content-Length").toLongLong(), length);
    QVERIFY(!r.header("ETag").isEmpty());
    QVERIFY(!r.header("Last-Modified").isEmpty());
    if (method == "HEAD") {
        QVERIFY(r.body.isEmpty());
    } else {
        QCOMPARE(r.body, m_media.stored.mid(first, length));
    }
    // For HEAD with bytes=10-19, `first` is -1, so the expected start of 10 is written directly.
    if (status == 206)
        QVERIFY(r.header("Content-Range").startsWith("bytes " + QByteArray::number(first < 0 ? 10 : first) + "-"));

    // The same file again with its tag or date: nothing is sent.
    const HttpResponse byTag = m_server->request("GET", "/v/" + id + ".mp4", {{"If-None-Match", r.header("ETag")}});
    QCOMPARE(byTag.status, 304);
    QVERIFY(byTag.body.isEmpty());
    const HttpResponse byDate =
        m_server->request("GET", "/v/" + id + ".mp4", {{"If-Modified-Since", r.header("Last-Modified")}});
    QCOMPARE(byDate.status, 304);
}

void TestServerHttp::pagesAndHeaders()
{
    ServerProcess &s = *m_server;
    const QByteArray id = idOf(upload(s, m_media.mp4));
    QVERIFY(!id.isEmpty());
    // `html` marks answers that must carry a Content-Security-Policy. `framable` marks the embed
    // page, the only one without frame-ancestors 'none'.
    struct Case {
        QByteArray target;
        int status;
        bool html;
        bool framable;
        QByteArray contains;
    };
    // The last three cases cover an unknown id of the right length, an id that is too short, and a
    // path that climbs out of /v/. Each must give 404.
    const std::vector<Case> cases = {
        {"/v/" + id, 200, true, false, "<video"},
        {"/e/" + id, 200, true, true, "<video"},
        {"/faq", 200, true, false, "What is stored?"},
        {"/faq?lang=es", 200, true, false, "¿Qué se guarda?"},
        {"/faq?lang=pt", 200, true, false, "O que é guardado?"},
        {"/healthz", 200, false, false, "ok"},
        {"/metrics", 200, false, false, "vidlark_open_connections"},
        {"/static/page.js", 200, false, false, "clipboard"},
        {"/v/" + id + ".mp4", 200, false, false, ""},
        {"/v/AAAAAAAAAAAAAAAAAAAAAA", 404, false, false, ""},
        {"/v/short", 404, false, false, ""},
        {"/v/../videos.sqlite", 404, false, false, ""},
    };
    for (const Case &c : cases) {
        const HttpResponse r = s.request("GET", c.target);
        QVERIFY2(r.status == c.status, c.target.constData());
        QCOMPARE(r.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(r.header("Referrer-Policy"), QByteArray("no-referrer"));
        const QByteArray csp = r.header("Content-Security-Policy");
        // A CSP header appears exactly on HTML answers.
        QCOMPARE(csp.isEmpty(), !c.html);
        if (c.html) {
            QVERIFY(csp.contains("default-src 'none'"));
            QVERIFY(csp.contains("media-src 'self'"));
            QCOMPARE(csp.contains("frame-ancestors 'none'"), !c.framable);
        }
        // An empty `contains` matches every body, so those cases check only status and headers.
        QVERIFY2(r.body.contains(c.contains), c.target.constData());
    }
    const HttpResponse wrongMethod = s.request("PUT", "/v/" + id + ".mp4");
    // Stored files accept only GET and HEAD, and the Allow header names both.
    QCOMPARE(wrongMethod.status, 405);
    QCOMPARE(wrongMethod.header("Allow"), QByteArray("GET, HEAD"));
    const HttpResponse metrics = s.request("GET", "/metrics");
    // The newline anchors the counter at the start of a line; its value must be at least 1.
    QVERIFY(QRegularExpression("\nvidlark_uploads_total [1-9]").match(QString::fromLatin1(metrics.body)).hasMatch());
    // The not_mp4 refusal counter must appear in the metrics.
    QVERIFY(metrics.body.contains("vidlark_refusals_total{reason=\"not_mp4\"}"));
    // The log holds one line per request, and never a deletion token.
    QTRY_VERIFY(QRegularExpression("\nGET /v/" + QString::fromLatin1(id) + " 200 [0-9]+ [0-9]+ms\n")
                    .match(QString::fromLatin1(s.log()))
                    .hasMatch());
}

void TestServerHttp::refusedHeads_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    // The head declares 3 GiB, but only 64 KiB of body follows. The 413 must come from the head.
    QTest::newRow("too large") << programHead(kTooLarge) << QByteArray(kBodyBeforeRefusal, 'x') << 413
                               << QByteArray("too_large");
    // With Expect: 100-continue and no body, the refusal arrives instead of the interim 100.
    QTest::newRow("too large, Expect") << programHead(kTooLarge, "width=320&height=240", "Expect: 100-continue\r\n")
                                       << QByteArray() << 413 << QByteArray("too_large");
    // An upload with chunked framing has no length announced in advance, so it gets 411.
    QTest::newRow("chunked") << QByteArray(
        "POST /upload.php?width=1&height=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
        "Content-Type: multipart/form-data; boundary=Wq9OCivza\r\n\r\n")
                             << QByteArray("10\r\n0123456789abcdef\r\n") << 411 << QByteArray("length_required");
    // A compressed body is refused with 415, whatever follows.
    QTest::newRow("compressed") << programHead(1000, "width=320&height=240", "Content-Encoding: gzip\r\n")
                                << QByteArray(1000, 'z') << 415 << QByteArray("content_encoding");
    // The "body" is a second request. With this framing the answer is a 400, and the test then
    // expects the connection to close.
    QTest::newRow("chunked, identity") << QByteArray(
        "POST /upload.php?width=1&height=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n"
        "Content-Type: multipart/form-data; boundary=Wq9OCivza\r\n\r\n")
                                       << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n") << 400
                                       << QByteArray("bad_framing");
    // Any transfer coding other than chunked is bad framing, even on a GET.
    QTest::newRow("gzip transfer coding")
        << QByteArray("GET /faq HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n") << QByteArray() << 400
        << QByteArray("bad_framing");
    // Two Transfer-Encoding lines make the framing ambiguous.
    QTest::newRow("two transfer codings")
        << QByteArray("POST /upload.php?width=1&height=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n")
        << QByteArray("0\r\n\r\n") << 400 << QByteArray("bad_framing");
    // A header continued on an indented line, which the server refuses.
    QTest::newRow("folded header line") << QByteArray("GET /faq HTTP/1.1\r\nHost: x\r\nX-Note: one\r\n two\r\n\r\n")
                                        << QByteArray() << 400 << QByteArray("bad_framing");
    // A single 9 KiB header line exceeds the head limit and gets 431.
    QTest::newRow("head too large") << "GET /faq HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(9 * 1024, 'b')
            + "\r\n\r\n" << QByteArray()
                                    << 431 << QByteArray("head_too_large");
}

// Each answered from the head alone: the client has sent at most 64 KiB of
// body (or none, waiting for 100 Continue) when the answer comes.
void TestServerHttp::refusedHeads()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    // A raw socket, so heads that an HTTP library would refuse to build can be sent.
    RawClient c(m_server->port());
    QVERIFY(c.send(head + body));
    const HttpResponse r = c.readResponse(8000);
    QCOMPARE(r.status, status);
    QVERIFY(!r.body.isEmpty());
    // After a refusal, the server closes the connection instead of reading on.
    QVERIFY(c.waitClosed(8000));
    QCOMPARE(m_server->temporaryFiles(), QStringList());
    const HttpResponse metrics = m_server->request("GET", "/metrics");
    // The counter for this row's reason must be at least 1. Counters are not reset between rows on
    // the shared server.
    QVERIFY(QRegularExpression("vidlark_refusals_total\\{reason=\"" + QString::fromLatin1(reason) + "\"\\} [1-9]")
                .match(QString::fromLatin1(metrics.body))
                .hasMatch());
}

void TestServerHttp::tooManyUploadsAtOnce()
{
    ServerProcess &s = *m_server;
    const QByteArray body = programBody(m_media.mp4);
    std::vector<std::unique_ptr<RawClient>> running;
    for (int i = 0; i < 4; ++i) {
        running.push_back(std::make_unique<RawClient>(s.port()));
        // Only 100 bytes of body are sent, so each upload stays in progress.
        QVERIFY(running.back()->send(programHead(body.size()) + body.left(100)));
    }
    // A temporary file appears once the server has begun each upload; four running uploads fill
    // this client's allowance.
    QTRY_COMPARE(s.temporaryFiles().size(), 4);
    RawClient fifth(s.port());
    QVERIFY(fifth.send(programHead(body.size()) + body));
    // The fifth upload from the same client is refused with 429.
    QCOMPARE(fifth.readResponse(8000).status, 429);
    // Destroying the clients closes their sockets, and the server then removes their temporary
    // files.
    running.clear(); // the clients go away mid-upload
    QTRY_COMPARE(s.temporaryFiles(), QStringList());
    QVERIFY(!upload(s, m_media.mp4).isEmpty()); // room again
}

// Sent straight to the server, X-Forwarded-For changes nothing: every upload
// counts against the peer. From a trusted proxy it names the client, each
// with its own allowance.
void TestServerHttp::forwardedForOnlyFromTrustedProxies()
{
    const QByteArray body = programBody(m_media.mp4);
    for (const bool trusted : {false, true}) {
        ServerProcess s(trusted ? QStringList {"--trusted-proxies", "127.0.0.1"} : QStringList {});
        QVERIFY(s.started());
        std::vector<std::unique_ptr<RawClient>> running;
        for (int i = 0; i < 4; ++i) {
            running.push_back(std::make_unique<RawClient>(s.port()));
            // All four claim the same forwarded client.
            const QByteArray xff = "X-Forwarded-For: 198.51.100.1\r\n";
            QVERIFY(running.back()->send(programHead(body.size(), "width=320&height=240", xff) + body.left(100)));
        }
        QTRY_COMPARE(s.temporaryFiles().size(), 4);
        RawClient fifth(s.port());
        QVERIFY(
            fifth.send(programHead(body.size(), "width=320&height=240", "X-Forwarded-For: 198.51.100.99\r\n") + body));
        // Untrusted, the header is ignored, so the fifth upload is the peer's fifth and gets 429.
        // Trusted, it names a different client with its own allowance.
        QCOMPARE(fifth.readResponse(8000).status, trusted ? 200 : 429);
        RawClient sameClient(s.port());
        QVERIFY(sameClient.send(programHead(body.size(), "width=320&height=240", "X-Forwarded-For: 198.51.100.1\r\n")
                                + body));
        // A fifth upload claiming the client that already has four running is refused either way.
        QCOMPARE(sameClient.readResponse(8000).status, 429);
    }
}

static quint16 freePort()
{
    // Binds a loopback socket to port 0 so the kernel picks a free port, reads that port back, and
    // closes the socket. The result is 0 when socket, bind or getsockname fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
    ::close(fd);
    return ok ? ntohs(addr.sin_port) : 0;
}

// nginx's part of the README's configuration, in front of one instance.
static QByteArray nginxConfig(const QString &prefix, quint16 listen, quint16 upstream)
{
    // Every path nginx writes (pid, logs, temporary folders) is under `prefix`, so it runs from a
    // temporary folder without system paths. With request buffering off, nginx passes the body to
    // the server as it arrives, so head-time refusals reach the client before the body has gone
    // through. The /d/ location turns access logging off for deletion links.
    return QStringLiteral("daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log stderr;\n"
                          "events { worker_connections 64; }\n"
                          "http {\n"
                          "  access_log %1/access.log;\n"
                          "  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fcgi;\n"
                          "  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                          "  server {\n"
                          "    listen 127.0.0.1:%2;\n"
                          "    client_max_body_size 2048m;\n"
                          "    proxy_request_buffering off;\n"
                          "    proxy_buffering off;\n"
                          "    proxy_set_header Host $host;\n"
                          "    proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
                          "    location / { proxy_pass http://127.0.0.1:%3; }\n"
                          "    location /d/ { access_log off; proxy_pass http://127.0.0.1:%3; }\n"
                          "  }\n"
                          "}\n")
        .arg(prefix)
        .arg(listen)
        .arg(upstream)
        .toUtf8();
}

// Through Debian's nginx configured as the README says: two clients (two
// source addresses) each have their own upload allowance, a client's own
// X-Forwarded-For changes nothing, and deletion links stay out of nginx's
// access log.
void TestServerHttp::behindNginx()
{
    // Looks in the sbin folders as well, since they may not be on PATH.
    const QString nginx = QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/bin"});
    if (nginx.isEmpty())
        QSKIP("nginx is not installed (tools/deps.sh installs nginx-light)");
    ServerProcess s({"--trusted-proxies", "127.0.0.1"});
    QVERIFY(s.started());
    QTemporaryDir prefix;
    // The port nginx will listen on, found free just before nginx starts.
    const quint16 port = freePort();
    QFile conf(prefix.path() + "/nginx.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(nginxConfig(prefix.path(), port, s.port()));
    conf.close();
    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -p sets the prefix and -c the configuration; "daemon off" keeps nginx in the foreground as
    // this child process.
    proxy.start(nginx, {"-p", prefix.path(), "-c", conf.fileName()});
    // A guard that stops nginx on every way out of the test, including an early return from a
    // failed QVERIFY.
    struct Stop {
        QProcess &p;
        ~Stop()
        {
            p.terminate();
            p.waitForFinished(5000);
        }
    } stop {proxy};
    // Polled until nginx accepts connections.
    QTRY_VERIFY(RawClient(port).connected());
    const QByteArray body = programBody(m_media.mp4);
    std::vector<std::unique_ptr<RawClient>> first;
    for (int i = 0; i < 4; ++i) {
        // The second argument is the source address, so the four connections share 127.0.0.2.
        // Through nginx, the server learns it from X-Forwarded-For.
        first.push_back(std::make_unique<RawClient>(port, "127.0.0.2"));
        QVERIFY(first.back()->send(programHead(body.size()) + body.left(100)));
    }
    QTRY_COMPARE(s.temporaryFiles().size(), 4);
    RawClient firstAgain(port, "127.0.0.2");
    // The client's own X-Forwarded-For comes before the address nginx appends, and it does not
    // win: the upload is still the fifth from 127.0.0.2.
    QVERIFY(firstAgain.send(programHead(body.size(), "width=320&height=240", "X-Forwarded-For: 127.0.0.9\r\n") + body));
    QCOMPARE(firstAgain.readResponse(10000).status, 429);
    RawClient second(port, "127.0.0.3");
    // A client from another source address has its own allowance.
    QVERIFY(second.send(programHead(body.size()) + body));
    const HttpResponse stored = second.readResponse(10000);
    QCOMPARE(stored.status, 200);
    // The path part of the deletion address, sent through nginx below.
    const QByteArray deletePath = stored.header("X-Delete-Url").mid(s.baseUrl().size());
    RawClient deleting(port, "127.0.0.3");
    QVERIFY(deleting.send("POST " + deletePath + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
    QCOMPARE(deleting.readResponse(10000).status, 200);
    QFile log(prefix.path() + "/access.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY(logged.contains("POST /upload.php"));
    // The token, the last path segment, is absent from nginx's access log.
    QVERIFY(!logged.contains(deletePath.mid(deletePath.lastIndexOf('/') + 1)));
}

// A PROXY header (version 1 or 2) from a trusted proxy names the client for
// per-client limits; from anyone else it is not a request (400).
void TestServerHttp::proxyProtocolOnlyFromTrustedProxies()
{
    ServerProcess s({"--trusted-proxies", "127.0.0.1"});
    QVERIFY(s.started());
    const QByteArray body = programBody(m_media.mp4);
    // A version 1 PROXY line naming 198.51.100.1. Each connection below starts with it.
    const QByteArray v1 = "PROXY TCP4 198.51.100.1 127.0.0.1 40000 443\r\n";
    std::vector<std::unique_ptr<RawClient>> running;
    for (int i = 0; i < 4; ++i) {
        running.push_back(std::make_unique<RawClient>(s.port()));
        // All four name the same client through the PROXY header.
        QVERIFY(running.back()->send(v1 + programHead(body.size()) + body.left(100)));
    }
    QTRY_COMPARE(s.temporaryFiles().size(), 4);
    RawClient sameClient(s.port());
    QVERIFY(sameClient.send(v1 + programHead(body.size()) + body));
    // A fifth upload naming the same client gets 429.
    QCOMPARE(sameClient.readResponse(8000).status, 429);
    // Version 2, another client: its own allowance.
    const QByteArray v2 =
        QByteArray("\r\n\r\n\0\r\nQUIT\n", 12) + QByteArray::fromHex("2111000cc63364097f000001c82201bb");
    RawClient other(s.port());
    QVERIFY(other.send(v2 + programHead(body.size()) + body));
    QCOMPARE(other.readResponse(8000).status, 200);
    RawClient untrusted(s.port(), "127.0.0.2");
    QVERIFY(untrusted.send("PROXY TCP4 198.51.100.3 127.0.0.1 40000 443\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    QCOMPARE(untrusted.readResponse(8000).status, 400);
    // Without a header, a trusted peer is its own client.
    QCOMPARE(s.request("GET", "/healthz").status, 200);
}

// The service's own caps, each answered and closed cleanly: connections per
// client (429) and in all (503), uploads in progress in all (503); clients
// under them are served.
void TestServerHttp::serviceCaps()
{
    {
        // Three connections for one client, five for the whole service.
        ServerProcess s({"--max-connections-per-client", "3", "--max-connections", "5"});
        QVERIFY(s.started());
        std::vector<std::unique_ptr<RawClient>> held;
        // Opens a connection from `source`, completes one request on it, and keeps it open in
        // `held`, so it goes on counting.
        const auto holdOne = [&](const char *source) {
            held.push_back(std::make_unique<RawClient>(s.port(), source));
            return held.back()->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                && held.back()->readResponse(5000).status == 200;
        };
        for (int i = 0; i < 3; ++i)
            QVERIFY(holdOne("127.0.0.2"));
        RawClient overClient(s.port(), "127.0.0.2");
        QCOMPARE(overClient.readResponse(5000).status, 429);
        QVERIFY(overClient.waitClosed(5000));
        // Two more from another client bring the service to its five.
        QVERIFY(holdOne("127.0.0.3"));
        QVERIFY(holdOne("127.0.0.3"));
        // A sixth connection, from a client with none open, is turned away by the service cap with
        // 503.
        RawClient overService(s.port(), "127.0.0.4");
        const HttpResponse busy = overService.readResponse(5000);
        QCOMPARE(busy.status, 503);
        QCOMPARE(busy.header("Retry-After"), QByteArray("10"));
        // Closing the held connections frees room; polled because the server sees the closes
        // asynchronously.
        held.clear();
        QTRY_COMPARE(s.request("GET", "/healthz").status, 200);
    }
    // Two uploads at once across all clients; each comes from its own address, so no per-client
    // limit is reached.
    ServerProcess s({"--max-uploads", "2"});
    QVERIFY(s.started());
    const QByteArray body = programBody(m_media.mp4);
    RawClient a(s.port(), "127.0.0.2"), b(s.port(), "127.0.0.3");
    QVERIFY(a.send(programHead(body.size()) + body.left(100)));
    QVERIFY(b.send(programHead(body.size()) + body.left(100)));
    QTRY_COMPARE(s.temporaryFiles().size(), 2);
    RawClient third(s.port(), "127.0.0.4");
    // Only the head, with Expect: 100-continue; the 503 must come before any body is sent.
    QVERIFY(third.send(programHead(body.size(), "width=320&height=240", "Expect: 100-continue\r\n")));
    const HttpResponse refused = third.readResponse(5000);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.header("Retry-After"), QByteArray("10"));
    // Finishing the first upload shows the capped service still completes work already admitted.
    QVERIFY(a.send(body.mid(100)));
    QCOMPARE(a.readResponse(10000).status, 200);
}

// The client waits for "100 Continue" before sending the body, and only
// gets it once the head has passed every check.
void TestServerHttp::expectContinue()
{
    const QByteArray body = programBody(m_media.mp4);
    RawClient c(m_server->port());
    QVERIFY(c.send(programHead(body.size(), "width=320&height=240", "Expect: 100-continue\r\n")));
    // Waits up to 8 s for the interim answer before sending anything more.
    pollfd p {c.fd(), POLLIN, 0};
    QVERIFY(::poll(&p, 1, 8000) == 1);
    // Zero-filled and read with one byte to spare, so the buffer stays NUL-terminated for
    // startsWith and the message.
    char interim[64] = {};
    const ssize_t n = ::recv(c.fd(), interim, sizeof interim - 1, 0);
    QVERIFY(n > 0);
    QVERIFY2(QByteArray(interim).startsWith("HTTP/1.1 100 Continue\r\n\r\n"), interim);
    // The body is sent only after the interim answer, as a client honouring Expect does.
    QVERIFY(c.send(body));
    const HttpResponse r = c.readResponse(8000);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.startsWith("http://"));
}

// True only if the tool ends normally within 60 s with exit code 0. Standard output is handed back
// only then.
static bool runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// Over TLS the links are https, the page announces the secure video address,
// and files are sent through the TLS stream (no sendfile there).
void TestServerHttp::tls()
{
    const QString dir = m_fixtureDir.path();
    QVERIFY(runTool("openssl",
                    {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1"}));
    ServerProcess s({"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"});
    QVERIFY2(s.started(), s.log().constData());
    QFile bodyFile(dir + "/body.bin");
    QVERIFY(bodyFile.open(QIODevice::WriteOnly));
    // curl reads the body from a file with --data-binary, which sends it byte for byte.
    bodyFile.write(programBody(m_media.mp4));
    bodyFile.close();
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(s.port());
    QByteArray link;
    // -s silences progress, -f makes HTTP errors fail the run, and -k accepts the self-signed
    // certificate.
    QVERIFY(runTool("curl",
                    {"-sfk", "--max-time", "30", "-H", "Content-Type: multipart/form-data; boundary=Wq9OCivza",
                     "--data-binary", "@" + bodyFile.fileName(), base + "/upload.php?width=320&height=240"},
                    &link));
    // The link uses the https scheme and this server's port.
    QVERIFY2(link.startsWith(base.toLatin1() + "/v/"), link.constData());
    QByteArray file, part, page;
    QVERIFY(runTool("curl", {"-sfk", "--max-time", "30", QString::fromLatin1(link) + ".mp4"}, &file));
    QCOMPARE(file, m_media.stored);
    // -r asks for bytes 100 to 199 through the TLS stream.
    QVERIFY(runTool("curl", {"-sfk", "--max-time", "30", "-r", "100-199", QString::fromLatin1(link) + ".mp4"}, &part));
    QCOMPARE(part, m_media.stored.mid(100, 100));
    QVERIFY(runTool("curl", {"-sfk", "--max-time", "30", QString::fromLatin1(link)}, &page));
    QVERIFY(page.contains("<meta property=\"og:video:secure_url\" content=\"" + link + ".mp4\">"));
    // Plain HTTP on the TLS port gets no answer, and the service carries on.
    RawClient plain(s.port());
    QVERIFY(plain.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Status 0 is the result when no HTTP answer could be read.
    QCOMPARE(plain.readResponse(8000).status, 0);
    // A normal TLS request still succeeds afterwards.
    QVERIFY(runTool("curl", {"-sfk", "--max-time", "30", base + "/healthz"}));
}

void TestServerHttp::deletion()
{
    ServerProcess &s = *m_server;
    QByteArray deleteUrl;
    const QByteArray link = upload(s, m_media.mp4, &deleteUrl);
    QVERIFY(!link.isEmpty());
    const QByteArray id = idOf(link);
    // The deletion path with the base URL removed; its last segment is the token.
    const QByteArray path = deleteUrl.mid(s.baseUrl().size());
    const QByteArray token = path.mid(path.lastIndexOf('/') + 1);
    const qint64 rows = s.rowCount();
    const int files = int(s.storedFiles().size());
    // The same length as a real token, so it is well-formed but wrong (403). The 42-character
    // prefix below is malformed and gives 404.
    const QByteArray wrongToken = QByteArray(43, 'A');

    struct Attempt {
        QByteArray method;
        QByteArray target;
        QByteArray tokenHeader;
        int status;
    };
    // Each attempt must leave the row, both files and the video in place.
    const std::vector<Attempt> refused = {
        {"POST", "/d/" + id + "/" + wrongToken, {}, 403},
        {"POST", "/d/" + id + "/" + token.left(42), {}, 404},
        {"DELETE", "/v/" + id, {}, 403},
        {"DELETE", "/v/" + id, wrongToken, 403},
        {"GET", "/d/" + id + "/" + wrongToken, {}, 403},
        {"GET", path, {}, 200}, // the confirmation page only asks
    };
    for (const Attempt &a : refused) {
        QList<QPair<QByteArray, QByteArray>> h;
        if (!a.tokenHeader.isEmpty())
            h.append({"X-Delete-Token", a.tokenHeader});
        QCOMPARE(s.request(a.method, a.target, h).status, a.status);
        QCOMPARE(s.rowCount(), rows);
        QCOMPARE(int(s.storedFiles().size()), files);
        QCOMPARE(s.request("GET", "/v/" + id + ".mp4").status, 200);
    }
    // GET only shows a form that posts back to the same address.
    QVERIFY(s.request("GET", path).body.contains("<form method=\"post\""));
    // Showing the confirmation page does not put the token in the log.
    QVERIFY(!s.log().contains(token));

    const HttpResponse done = s.request("POST", path);
    QCOMPARE(done.status, 200);
    QVERIFY(done.body.contains("Video deleted"));
    QCOMPARE(s.rowCount(), rows - 1);
    // Two files fewer: the video and its poster.
    QCOMPARE(int(s.storedFiles().size()), files - 2);
    // Everything tied to the id, the deletion page included, now answers 404.
    for (const QByteArray &t : {"/v/" + id, "/v/" + id + ".mp4", "/v/" + id + ".jpg", "/e/" + id, path})
        QCOMPARE(s.request("GET", t).status, 404);

    // The same through DELETE with the token in a header.
    QByteArray otherUrl;
    const QByteArray other = idOf(upload(s, m_media.mp4, &otherUrl));
    const HttpResponse api =
        s.request("DELETE", "/v/" + other, {{"X-Delete-Token", otherUrl.mid(otherUrl.lastIndexOf('/') + 1)}});
    QCOMPARE(api.status, 200);
    QCOMPARE(s.request("GET", "/v/" + other + ".mp4").status, 404);
    QVERIFY(!s.log().contains(token));
}

// Clients that trickle their request head do not hold up anyone else, and
// are dropped at the head deadline.
void TestServerHttp::slowHeaderClients()
{
    const int headTimeoutS = 4;
    // A short head deadline keeps the wait for the drops brief.
    ServerProcess s({"--head-timeout-s", QString::number(headTimeoutS)});
    QVERIFY(s.started());
    std::vector<std::unique_ptr<RawClient>> slow;
    // 400 connections, each stopping inside a header value, so no head is ever complete.
    for (int i = 0; i < 400; ++i) {
        slow.push_back(std::make_unique<RawClient>(s.port()));
        QVERIFY(slow.back()->connected());
        QVERIFY(slow.back()->send("GET /faq HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    }
    QElapsedTimer t;
    t.start();
    // One ordinary request, timed while all 400 remain open.
    const HttpResponse r = s.request("GET", "/healthz");
    const qint64 ms = t.elapsed();
    qInfo("normal request answered in %lld ms beside 400 slow-header clients", ms);
    QCOMPARE(r.status, 200);
    // It is answered well before the head deadline, so it did not wait behind the slow clients.
    QVERIFY(ms < headTimeoutS * 1000);
    // Every 40th slow client is checked to be closed within the deadline plus 5 s.
    for (int i = 0; i < 400; i += 40)
        QVERIFY(slow[size_t(i)]->waitClosed((headTimeoutS + 5) * 1000));
}

void TestServerHttp::slowBodyIsCut_data()
{
    QTest::addColumn<bool>("resumable");
    QTest::newRow("form upload") << false;
    // A piece is cut as a form upload is; what arrived is kept.
    QTest::newRow("resumable piece") << true;
}

void TestServerHttp::slowBodyIsCut()
{
    QFETCH(bool, resumable);
    // A 2 s grace before the rate is judged, and a 2 s window over which it is measured.
    ServerProcess s({"--body-grace-s", "2", "--body-rate-window-s", "2"});
    QVERIFY(s.started());
    const int length = 1024 * 1024;
    QByteArray path;
    // For a resumable upload, the upload is created first and one PATCH then announces the full
    // length.
    if (resumable) {
        path = createResumable(s, length).header("Location");
        QVERIFY(!path.isEmpty());
    }
    RawClient c(s.port());
    QVERIFY(c.send(resumable ? "PATCH " + path
                           + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTus-Resumable: 1.0.0\r\n"
                             "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\n"
                             "Content-Length: "
                           + QByteArray::number(length) + "\r\n\r\n"
                             : programHead(length)));
    QElapsedTimer t;
    t.start();
    bool closed = false;
    // 1 KiB a second, far under 16 KiB/s; the grace and the window are 2 s here.
    while (!closed && t.elapsed() < 15000) {
        // The second argument is the wait allowed for sending. Then up to 1 s is spent watching
        // for the close.
        c.send(QByteArray(1024, 'k'), 1000);
        closed = c.waitClosed(1000);
    }
    QVERIFY(closed);
    // Cut well under 10 s, not at the 15 s limit of the loop.
    QVERIFY(t.elapsed() < 10000);
    QTRY_COMPARE(s.temporaryFiles(), QStringList());
    // Exactly one slow_body refusal on this private server.
    QVERIFY(s.request("GET", "/metrics").body.contains("vidlark_refusals_total{reason=\"slow_body\"} 1"));
    if (resumable) {
        // The piece's bytes that arrived are kept, and the offset lies strictly between 0 and the
        // length.
        const qint64 kept = offsetOf(s, path);
        QVERIFY2(kept > 0 && kept < length, QByteArray::number(kept).constData());
    }
}

// A fast burst does not pay for a long trickle after it: the rate is
// judged over the last window, not since the start (1 MiB would have
// bought a minute at 16 KiB/s on average).
void TestServerHttp::burstThenTrickleIsCut()
{
    const int windowS = 4;
    // No grace, so only the window decides.
    ServerProcess s({"--body-grace-s", "0", "--body-rate-window-s", QString::number(windowS)});
    QVERIFY(s.started());
    RawClient c(s.port());
    // The first 1 MiB of a form body that holds 1 MiB of payload. The head announces 2 MiB, so the
    // body never completes.
    const QByteArray burst = programBody(QByteArray(1024 * 1024, 'b')).left(1024 * 1024);
    QVERIFY(c.send(programHead(2 * 1024 * 1024) + burst));
    QElapsedTimer t;
    t.start();
    bool closed = false;
    // One byte a second after the burst, until the server cuts or 30 s pass.
    while (!closed && t.elapsed() < 30000) {
        c.send("x", 1000);
        closed = c.waitClosed(1000);
    }
    qInfo("a 1 MiB burst then a byte a second: cut after %lld ms", t.elapsed());
    QVERIFY(closed);
    // Cut within the window plus 3 s of the trickle starting.
    QVERIFY(t.elapsed() < (windowS + 3) * 1000);
    QTRY_COMPARE(s.temporaryFiles(), QStringList());
    QVERIFY(s.request("GET", "/metrics").body.contains("vidlark_refusals_total{reason=\"slow_body\"} 1"));
}

void TestServerHttp::bigUploadKeepsMemoryFlat()
{
    ServerProcess s;
    QVERIFY(s.started());
    // A real video of 1 GiB: the padding is filler data inside its last
    // picture, so the rewrite keeps all of it.
    const qint64 fileSize = 1024LL * 1024 * 1024;
    // A 1 GiB video built from the fixture.
    const mp4test::GrownVideo video = mp4test::grownVideo(m_media.mp4, fileSize);
    RawClient c(s.port());
    QElapsedTimer t;
    t.start();
    QVERIFY(sendGrownVideo(c, video));
    // Up to two minutes for the answer once all of it has been sent.
    const HttpResponse r = c.readResponse(120000);
    const qint64 ms = t.elapsed();
    QVERIFY2(r.status == 200, r.body.constData());
    const qint64 peakKb = s.peakMemoryKb();
    qInfo("1 GiB upload stored in %lld ms; server peak memory %lld KiB", ms, peakKb);
    QVERIFY(peakKb > 0);
    // Peak memory stays under 64 MiB although 1 GiB went through.
    QVERIFY(peakKb < 64 * 1024);
    // The rewrite keeps every sample byte; only the index may differ a little.
    const HttpResponse head = s.request("HEAD", idOf(r.body).prepend("/v/") + ".mp4");
    // The stored size is within 4096 bytes of the upload's.
    QVERIFY(qAbs(head.header("Content-Length").toLongLong() - video.size()) < 4096);
}

// A data folder on a small file system: an upload that cannot fit is
// refused from its head; of two that fit alone but not together, one ends
// with 507, leaving nothing behind.
void TestServerHttp::fullDataFolder()
{
    const SmallTmpfs tmpfs("40m");
    if (!tmpfs.mounted)
        QSKIP("cannot mount a small tmpfs here (needs root)");
    const QString data = tmpfs.path() + "/data";
    // Each needs twice its size while it is checked (the upload and its
    // rewrite): 24 MiB of the 40.
    const qint64 fileSize = 12LL * 1024 * 1024;
    // whole() builds the 12 MiB file in memory for sending as one body.
    const QByteArray video = mp4test::grownVideo(m_media.mp4, fileSize).whole();
    const QByteArray body = programBody(video);
    {
        // A 30 MiB minimum on 40 MiB leaves at most 10 MiB, short of the 24 MiB one check needs.
        // The head alone is refused with 507.
        ServerProcess s({"--min-free-mb", "30"}, data);
        QVERIFY(s.started());
        RawClient c(s.port());
        QVERIFY(c.send(programHead(body.size())));
        QCOMPARE(c.readResponse(8000).status, 507);
    }
    // The default minimum, so one upload fits; the second server runs on the same data folder.
    ServerProcess s({}, data);
    QVERIFY(s.started());
    RawClient a(s.port()), b(s.port());
    QVERIFY(a.send(programHead(body.size())));
    QVERIFY(b.send(programHead(body.size())));
    // Both heads are admitted first; the bodies are sent with a 10 s allowance each.
    a.send(body, 10000); // the refused one may stop reading
    b.send(body, 10000);
    const int first = a.readResponse(30000).status;
    const int second = b.readResponse(30000).status;
    // At least one 507, and each status is 200 or 507.
    QVERIFY2((first == 507 || second == 507) && (first == 200 || first == 507) && (second == 200 || second == 507),
             qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));
    QTRY_COMPARE(s.temporaryFiles(), QStringList());
    // Counts the stored uploads; the rows and files must match them exactly.
    const int stored = (first == 200) + (second == 200);
    QCOMPARE(s.rowCount(), qint64(stored));
    QCOMPARE(int(s.storedFiles().size()), 2 * stored);
}

// Parallel uploads on a small file system: each is promised its room when
// its head arrives, so together they never take the free space under the
// minimum; those that would are refused from their head.
void TestServerHttp::parallelUploadsKeepTheMinimumFree()
{
    const SmallTmpfs tmpfs("64m");
    if (!tmpfs.mounted)
        QSKIP("cannot mount a small tmpfs here (needs root)");
    const QString data = tmpfs.path() + "/data";
    // 16 MiB in bytes, compared with the sampled free space below.
    const quint64 minFree = 16ULL * 1024 * 1024;
    ServerProcess s({"--min-free-mb", "16"}, data);
    QVERIFY(s.started());
    const QByteArray body = programBody(mp4test::grownVideo(m_media.mp4, 10LL * 1024 * 1024).whole());
    // A thread that samples the free space every 2 ms and keeps the lowest value; f_bavail times
    // f_frsize is the space available to an unprivileged writer.
    std::atomic<bool> done {false};
    // Starts at the largest value, so the first sample replaces it.
    std::atomic<quint64> lowest {~0ULL};
    std::thread sampler([&] {
        while (!done) {
            struct statvfs fs {};
            if (::statvfs(data.toLocal8Bit().constData(), &fs) == 0)
                lowest = std::min<quint64>(lowest, quint64(fs.f_bavail) * fs.f_frsize);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // All four heads are sent before any body, so each is judged while the others are promised
    // room.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawClient>(s.port()));
        QVERIFY(clients.back()->send(programHead(body.size())));
    }
    for (auto &c : clients)
        c->send(body, 10000); // the refused ones may stop reading
    QList<int> statuses;
    for (auto &c : clients)
        statuses.append(c->readResponse(30000).status);
    done = true;
    sampler.join();
    qInfo("four 10 MiB uploads on 64 MiB, 16 MiB to keep: %s; lowest free %llu KiB",
          qPrintable(QString::number(statuses.count(200)) + " stored, " + QString::number(statuses.count(507))
                     + " refused"),
          static_cast<unsigned long long>(lowest / 1024));
    // Each of the four ends as 200 or 507.
    QCOMPARE(statuses.count(200) + statuses.count(507), 4);
    QVERIFY(statuses.count(200) >= 1);
    QVERIFY(statuses.count(507) >= 1);
    // No sample saw the free space under the minimum.
    QVERIFY(lowest >= minFree);
    QTRY_COMPARE(s.temporaryFiles(), QStringList());
    QCOMPARE(s.rowCount(), qint64(statuses.count(200)));
}

void TestServerHttp::killedMidUpload()
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    // 4 MiB of padding after the video, so half the body is a few MiB and the upload is clearly in
    // progress.
    const QByteArray body = programBody(m_media.mp4 + QByteArray(4 * 1024 * 1024, 'p'));
    {
        ServerProcess s({}, data);
        QVERIFY(s.started());
        RawClient c(s.port());
        QVERIFY(c.send(programHead(body.size()) + body.left(body.size() / 2)));
        QTRY_COMPARE(s.temporaryFiles().size(), 1);
        // SIGKILL gives the server no chance to clean up.
        s.sendSignal(SIGKILL);
        QVERIFY(s.waitFinished(10000));
    }
    ServerProcess again({}, data);
    QVERIFY(again.started());
    // A start on the same folder removes the leftover temporary file, and nothing was stored or
    // listed.
    QCOMPARE(again.temporaryFiles(), QStringList());
    QCOMPARE(again.storedFiles(), QStringList());
    QCOMPARE(again.rowCount(), qint64(0));
    // The restarted server still takes uploads.
    QVERIFY(!upload(again, m_media.mp4).isEmpty());
}

void TestServerHttp::sigtermFinishesRunningUploads()
{
    // Five seconds for running uploads after SIGTERM.
    ServerProcess s({"--shutdown-grace-s", "5"});
    QVERIFY(s.started());
    const QByteArray body = programBody(m_media.mp4);
    RawClient finishing(s.port()), stalled(s.port());
    QVERIFY(finishing.send(programHead(body.size()) + body.left(200)));
    QVERIFY(stalled.send(programHead(body.size()) + body.left(200)));
    // Two uploads in progress when the signal arrives.
    QTRY_COMPARE(s.temporaryFiles().size(), 2);
    s.sendSignal(SIGTERM);
    // The listening socket closes, so new connections are refused.
    QTRY_VERIFY(!RawClient(s.port()).connected()); // no new connections
    // An upload already running may finish and is stored.
    QVERIFY(finishing.send(body.mid(200)));
    const HttpResponse r = finishing.readResponse(8000);
    QCOMPARE(r.status, 200);
    // The stalled upload never completes, but the server still exits, with code 0.
    QVERIFY(s.waitFinished(15000));
    QCOMPARE(s.exitCode(), 0);
    // The stalled upload's temporary file is gone as well.
    QCOMPARE(s.temporaryFiles(), QStringList());
    QCOMPARE(s.rowCount(), qint64(1));
    QCOMPARE(s.storedFiles().size(), 2);
}

void TestServerHttp::expiredVideosAreSwept()
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    QByteArray keptId, oldId;
    {
        ServerProcess s({}, data);
        QVERIFY(s.started());
        oldId = idOf(upload(s, m_media.mp4));
        keptId = idOf(upload(s, m_media.mp4));
    }
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open((data + "/videos.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        // Moves the `created` column back 3 × 86400 seconds, three days, past the two-day expiry
        // set below.
        const QByteArray sql = "UPDATE videos SET created = created - 3 * 86400 WHERE id = '" + oldId + "'";
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ServerProcess s({"--expire-days", "2"}, data);
    QVERIFY(s.started());
    // Polled, because the sweep runs after the server has started.
    QTRY_COMPARE(s.rowCount(), qint64(1));
    QCOMPARE(s.request("GET", "/v/" + oldId + ".mp4").status, 404);
    QCOMPARE(s.request("GET", "/v/" + keptId + ".mp4").status, 200);
    // Two files: the kept video and its poster.
    QCOMPARE(s.storedFiles().size(), 2);
}

// Files without a row (a crash between storing and listing) are removed at
// the next start; listed videos are untouched, and so are files stored
// moments ago, which another instance sharing the store may be about to list.
void TestServerHttp::unlistedFilesRemovedAtStart()
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    QByteArray kept, unfinished;
    {
        ServerProcess s({}, data);
        QVERIFY(s.started());
        kept = idOf(upload(s, m_media.mp4));
        // A resumable upload with 100 bytes written, left unfinished.
        unfinished = createResumable(s, m_media.mp4.size()).header("Location");
        QCOMPARE(patchResumable(s, unfinished, 0, m_media.mp4.left(100)).status, 204);
    }
    // Resumable bytes without a record (a crash between making and
    // recording them) go once they are older than any record can be.
    const QDateTime dayAndTwoHoursAgo = QDateTime::currentDateTime().addSecs(-26 * 3600);
    // Two fake partial files named like 64-digit hashes. The 'a' one is backdated by 26 hours, and
    // the 'b' one is fresh.
    for (const QByteArray &hash : {QByteArray(64, 'a'), QByteArray(64, 'b')}) {
        QFile f(data + "/partial/" + hash);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("bytes");
        // Flushed before setting the time, so no buffered write on close can renew it.
        QVERIFY(f.flush());
        if (hash.startsWith('a'))
            QVERIFY(f.setFileTime(dayAndTwoHoursAgo, QFileDevice::FileModificationTime));
    }
    // The folder repeats the orphans' first four characters in two levels; each orphan name before
    // its extension is 22 characters, as ids are.
    const QString orphanDir = data + "/videos/Or/ph";
    QVERIFY(QDir().mkpath(orphanDir));
    const QDateTime twoHoursAgo = QDateTime::currentDateTime().addSecs(-2 * 3600);
    for (const char *name :
         {"OrphanOrphanOrphan_-12.mp4", "OrphanOrphanOrphan_-12.jpg", "OrphanFreshOrphan_-123.mp4"}) {
        QFile f(orphanDir + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_media.mp4);
        QVERIFY(f.flush()); // a later write would renew the time set here
        // The two older orphans are set two hours back; the "Fresh" one keeps the current time.
        if (!QByteArray(name).contains("Fresh"))
            QVERIFY(f.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
    }
    ServerProcess s({}, data);
    QVERIFY(s.started());
    // Three files: the kept video, its poster, and the fresh orphan.
    QCOMPARE(s.storedFiles().size(), 3);
    QVERIFY(!QFile::exists(orphanDir + "/OrphanOrphanOrphan_-12.mp4"));
    QVERIFY(QFile::exists(orphanDir + "/OrphanFreshOrphan_-123.mp4"));
    QCOMPARE(s.request("GET", "/v/" + kept + ".mp4").body, m_media.stored);
    // The unfinished upload's file and the fresh 'b' file stay; the 26-hour-old one without a
    // record is removed.
    QStringList partial = s.partialFiles();
    QStringList expected {data + "/partial/" + uploadHash(unfinished), data + "/partial/" + QByteArray(64, 'b')};
    partial.sort();
    expected.sort();
    QCOMPARE(partial, expected);
    // The unfinished upload still reports its 100 bytes.
    QCOMPARE(offsetOf(s, unfinished), qint64(100));
}

// Hostile files made from the fixture recording, each as the issue's
// attacks made them: refused before anything is decoded, or stored as
// their media alone.
void TestServerHttp::hostileUploads_data()
{
    using namespace mp4test;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("media"); // for 200: the same upload without its foreign bytes
    // A recording with its index after the media data.
    const QByteArray last = m_media.mp4IndexLast;
    const QByteArray sound = m_media.withSound;
    // The same recording with its SPS altered to declare a larger picture and 16 reference frames.
    const QByteArray huge = withDeclaredPicture(last, 16240, 16240, 16);
    const QByteArray big = withDeclaredPicture(last, 8192, 8192, 16);
    QTest::newRow("SPS declares 16240x16240, 16 references") << huge << 415 << QByteArray();
    QTest::newRow("SPS declares 8192x8192, 16 references") << big << 415 << QByteArray();
    QTest::newRow("SPS declares 8192x4400 (36.04 megapixels)")
        << withDeclaredPicture(last, 8192, 4400, 4) << 415 << QByteArray();
    // The 8192x8192 track plus 39 copies: 40 video tracks.
    QTest::newRow("40 tracks each declaring 8192x8192")
        << withTrackCopies(big, tracks(big, "vide").first(), 39) << 415 << QByteArray();
    QTest::newRow("two video tracks") << withTrackCopies(last, tracks(last, "vide").first(), 1) << 415 << QByteArray();
    // Constant sample size with no size table, declaring 89 million samples.
    QTest::newRow("89,000,000 picture samples of constant size, no table")
        << withConstantSamples(last, tracks(last, "vide").first(), 89'000'000, 1) << 415 << QByteArray();
    QTest::newRow("89,000,000 sound samples of constant size, no table")
        << withConstantSamples(sound, tracks(sound, "soun").first(), 89'000'000, 1) << 415 << QByteArray();
    QTest::newRow("two sound tracks") << withTrackCopies(sound, tracks(sound, "soun").first(), 1) << 415
                                      << QByteArray();
    // Foreign bytes after the file are stored away: the stored video must equal the plain
    // fixture's.
    QTest::newRow("ZIP appended") << m_media.mp4 + m_zip << 200 << m_media.mp4;
    QTest::newRow("ZIP appended, index last, with sound") << sound + m_zip << 200 << sound;
    // The recording's media data box, which the next two rows splice at.
    const Box mdat = chain(last, "mdat").first();
    // The ZIP is inserted at the end of mdat with mdat named for splice, as the row name says it
    // lands inside it.
    QTest::newRow("ZIP inside the media data box") << splice(last, {mdat}, mdat.end(), 0, m_zip) << 200 << last;
    // A free box header whose size covers its 8 header bytes plus the archive.
    QTest::newRow("ZIP in a free box between media and index")
        << splice(last, {}, mdat.end(), 0, freeBoxHeader(quint32(m_zip.size() + 8)) + m_zip) << 200 << last;
}

void TestServerHttp::hostileUploads()
{
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QByteArray, media);
    const int limitS = 10; // the default wall-clock limit of a check
    // Made once and reused by every row.
    if (!m_hostileServer)
        m_hostileServer = std::make_unique<ServerProcess>();
    ServerProcess &s = *m_hostileServer;
    QVERIFY2(s.started(), s.log().constData());
    // A snapshot, since earlier rows stored files on the same server.
    const qint64 rows = s.rowCount();
    const QStringList stored = s.storedFiles();
    QElapsedTimer t;
    t.start();
    const HttpResponse r = s.request("POST", "/upload.php?width=320&height=240",
                                     {{"Content-Type", "multipart/form-data; boundary=Wq9OCivza"}}, programBody(file));
    const qint64 ms = t.elapsed();
    // The server's peak since it started, so it also covers earlier rows.
    const qint64 peakKb = s.peakMemoryKb();
    qInfo("%s: %d in %lld ms, server peak memory %lld KiB; %s", QTest::currentDataTag(), r.status, ms, peakKb,
          r.body.trimmed().constData());
    QVERIFY2(r.status == status, r.body.constData());
    // Answered within the check limit plus 2 s.
    QVERIFY(ms < (limitS + 2) * 1000);
    // Under 300 MiB, even for files declaring huge pictures or sample counts.
    QVERIFY(peakKb > 0 && peakKb < 300 * 1024);
    QCOMPARE(s.temporaryFiles(), QStringList());
    // The same file in resumable pieces meets the same judgement.
    const HttpResponse resumed = uploadResumable(s, file, 8 * 1024 * 1024);
    QCOMPARE(resumed.status, r.status);
    QCOMPARE(s.temporaryFiles(), QStringList());
    // Neither path leaves a partial file, whether the upload was stored or refused.
    QCOMPARE(s.partialFiles(), QStringList());
    // A refusal gives the same text both ways and changes nothing in the folder or the list.
    if (status != 200) {
        QCOMPARE(resumed.body, r.body);
        QCOMPARE(s.rowCount(), rows);
        QCOMPARE(s.storedFiles(), stored);
        QTRY_VERIFY(s.log().contains("upload: refused: "));
        return;
    }
    // Both ways store the same bytes.
    QCOMPARE(s.request("GET", "/v/" + idOf(resumed.body) + ".mp4").body,
             s.request("GET", "/v/" + idOf(r.body) + ".mp4").body);
    const HttpResponse kept = s.request("GET", "/v/" + idOf(r.body) + ".mp4");
    QCOMPARE(kept.status, 200);
    // No ZIP signature remains in what is served.
    QVERIFY(!kept.body.contains("PK\x03\x04"));
    // At most 1 KiB larger than the clean media.
    QVERIFY(kept.body.size() < media.size() + 1024);
    // The same packets, with the index in front.
    QCOMPARE(packetList(kept.body, m_fixtureDir.path()), packetList(media, m_fixtureDir.path()));
    // The list is checked to be non-empty, so that two empty lists cannot pass the comparison
    // above.
    QVERIFY(!packetList(media, m_fixtureDir.path()).isEmpty());
    QCOMPARE(mp4test::typeOf(kept.body, mp4test::children(kept.body).value(1)), QByteArray("moov"));
}

// The processes the server started; with `runningWorkers`, only media
// workers that run their own program (past the exec: a child stopped before
// it would hold the thread that starts it) and have not ended.
static QList<pid_t> childrenOf(qint64 parent, bool runningWorkers = false)
{
    QList<pid_t> out;
    // Every numeric entry of /proc is a process, and its stat file holds its name, state and
    // parent.
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name lies between the first '(' and the last ')', since a process name may itself
        // contain spaces or parentheses.
        const QByteArray name = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
        // After ") " come the state and then the parent pid.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The name as the kernel shows it is at most 15 characters. A "Z" state is a zombie, which
        // is no longer running.
        const bool worker = name == "vidlark-media-w" && fields.value(0) != "Z";
        // Without `runningWorkers`, every child counts, zombies included.
        if (fields.value(1).toLongLong() == parent && (worker || !runningWorkers))
            out.append(pid);
    }
    return out;
}

// Stops the first worker of `s` not in `stopped` (SIGSTOP), as a check
// that hangs would leave it; false when none shows up within 10 s.
static bool stopNextWorker(const ServerProcess &s, QList<pid_t> &stopped)
{
    // Polls until one worker is found, for up to 10 s.
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < 10000) {
        for (pid_t pid : childrenOf(s.pid(), true)) {
            // A worker is stopped only when the signal reaches it; it is then remembered so it is
            // not picked twice.
            if (!stopped.contains(pid) && ::kill(pid, SIGSTOP) == 0) {
                stopped.append(pid);
                return true;
            }
        }
    }
    return false;
}

// Checks that hang for their whole time limit (two real workers stopped
// mid-copy, which is what a decoding bomb would do to them) are ended at
// that limit with 415 and leave no process behind; meanwhile two bombs, an
// ordinary upload and a deletion are answered at once.
void TestServerHttp::stuckChecksHoldUpNoOne()
{
    const int limitS = 3;
    // Every client here is 127.0.0.1: room for all five uploads at once.
    ServerProcess s({"--media-time-s", QString::number(limitS), "--max-uploads-per-client", "8"});
    QVERIFY2(s.started(), s.log().constData());
    QByteArray deleteUrl;
    // An upload to delete later, while the checks are stuck.
    QVERIFY(!upload(s, m_media.mp4, &deleteUrl).isEmpty());
    // Large enough that copying it takes a while; its allowance grows by
    // a second per 32 MiB.
    const mp4test::GrownVideo slow = mp4test::grownVideo(m_media.mp4, 160LL * 1024 * 1024);
    // The allowance grows by a second per 32 MiB: 3 + 160 / 32 = 8 s for this video.
    const int allowedS = limitS + int(slow.size() / (32 * 1024 * 1024));
    std::vector<std::unique_ptr<RawClient>> stuck;
    QList<pid_t> stopped;
    QElapsedTimer sinceStuck;
    // Each stuck upload is sent in full, and the worker checking it is then stopped.
    for (int i = 0; i < 2; ++i) {
        stuck.push_back(std::make_unique<RawClient>(s.port()));
        QVERIFY(sendGrownVideo(*stuck.back(), slow));
        QVERIFY(stopNextWorker(s, stopped));
    }
    // Timed from the moment both workers are stopped.
    sinceStuck.start();
    // A bomb whose head is small but whose picture is declared huge.
    const QByteArray bomb = mp4test::withDeclaredPicture(m_media.mp4IndexLast, 8192, 8192, 16);
    RawClient bombA(s.port()), bombB(s.port());
    QVERIFY(bombA.send(programHead(programBody(bomb).size()) + programBody(bomb)));
    QVERIFY(bombB.send(programHead(programBody(bomb).size()) + programBody(bomb)));
    QElapsedTimer t;
    t.start();
    // An ordinary upload and a deletion, each timed, beside the stuck checks and the bombs.
    const QByteArray link = upload(s, m_media.mp4);
    const qint64 uploadMs = t.elapsed();
    t.restart();
    const HttpResponse deleted = s.request("POST", deleteUrl.mid(s.baseUrl().size()));
    const qint64 deleteMs = t.elapsed();
    qInfo("beside two stuck checks and two bombs: upload answered in %lld ms, deletion in %lld ms", uploadMs, deleteMs);
    QVERIFY(!link.isEmpty());
    QCOMPARE(deleted.status, 200);
    // Both answered in under 2 s.
    QVERIFY(uploadMs < 2000);
    QVERIFY(deleteMs < 2000);
    // The bombs are refused with 415 without waiting on the stuck workers.
    QCOMPARE(bombA.readResponse(5000).status, 415);
    QCOMPARE(bombB.readResponse(5000).status, 415);
    for (auto &c : stuck) {
        // Each stuck check ends with 415 within its allowance plus 2 s.
        const HttpResponse r = c->readResponse((allowedS + 2) * 1000);
        QCOMPARE(r.status, 415);
    }
    qInfo("stuck checks answered %lld ms after they stopped (allowance %d s)", sinceStuck.elapsed(), allowedS);
    QVERIFY(sinceStuck.elapsed() < (allowedS + 2) * 1000);
    // The log names the allowance that was exceeded.
    QTRY_VERIFY(s.log().contains("took longer than " + QByteArray::number(allowedS) + " s"));
    // No child of the server remains, zombies included, so the stopped workers were ended and
    // reaped.
    QTRY_COMPARE(childrenOf(s.pid()), QList<pid_t>());
    QTRY_COMPARE(s.temporaryFiles(), QStringList());
    // The service still stores uploads afterwards.
    QVERIFY(!upload(s, m_media.mp4).isEmpty());
}

// One check at once and none waiting: while it runs, another upload is
// told 503 with Retry-After from its head, before sending its body.
void TestServerHttp::fullQueueAnswers503()
{
    // One worker, with no room for a waiting check.
    ServerProcess s({"--media-time-s", "2", "--media-workers", "1", "--media-queue", "0"});
    QVERIFY2(s.started(), s.log().constData());
    RawClient held(s.port());
    // A 64 MiB video, so its check takes the only worker, which is then stopped.
    QVERIFY(sendGrownVideo(held, mp4test::grownVideo(m_media.mp4, 64LL * 1024 * 1024)));
    QList<pid_t> stopped;
    QVERIFY(stopNextWorker(s, stopped));
    const QByteArray body = programBody(m_media.mp4);
    RawClient early(s.port());
    // Only the head is sent; the answer must come before the body.
    QVERIFY(early.send(programHead(body.size(), "width=320&height=240", "Expect: 100-continue\r\n")));
    const HttpResponse fromHead = early.readResponse(5000);
    QCOMPARE(fromHead.status, 503);
    QCOMPARE(fromHead.header("Retry-After"), QByteArray("2"));
    // The held upload ends with 415 once its time limit passes.
    QCOMPARE(held.readResponse(10000).status, 415);
    // With the worker free again, an upload is stored.
    QVERIFY(!upload(s, m_media.mp4).isEmpty()); // the place is free again
    QVERIFY(s.request("GET", "/metrics").body.contains("vidlark_refusals_total{reason=\"media_busy\"} 1"));
}

void TestServerHttp::uploadKeys_data()
{
    // "KEY:name" is replaced by that key's secret in uploadKeys; an empty value sends no
    // Authorization header.
    QTest::addColumn<QByteArray>("authorization"); // "KEY:name" stands for that key; empty: none
    QTest::addColumn<bool>("noisy"); // the 750 KB video instead of the small one
    QTest::addColumn<bool>("bodyWithheld"); // only the head is sent
    QTest::addColumn<int>("status");
    QTest::newRow("no key, body withheld") << QByteArray() << false << true << 401;
    QTest::newRow("no key, body sent") << QByteArray() << false << false << 401;
    QTest::newRow("wrong key") << QByteArray("Bearer ") + QByteArray(43, 'A') << false << true << 401;
    QTest::newRow("revoked key") << QByteArray("Bearer KEY:revoked") << false << true << 401;
    QTest::newRow("not a bearer key") << QByteArray("Basic KEY:right") << false << true << 401;
    QTest::newRow("right key") << QByteArray("Bearer KEY:right") << false << false << 200;
    QTest::newRow("scheme in lower case") << QByteArray("bearer KEY:right") << false << false << 200;
    // The quota rows depend on their order on the shared key server: the first noisy upload uses
    // about 750 KB of the key's 1 MiB.
    QTest::newRow("quota: a large upload fits") << QByteArray("Bearer KEY:quota") << true << false << 200;
    // A second noisy upload with the same key would bring the day's total to about 1500 KB, over
    // the 1 MiB quota.
    QTest::newRow("quota: a second one does not") << QByteArray("Bearer KEY:quota") << true << true << 429;
    QTest::newRow("quota: another key has its own") << QByteArray("Bearer KEY:right") << true << false << 200;
}

ServerProcess *TestServerHttp::keyServer()
{
    // Built once; later callers get the same server.
    if (m_keyServer)
        return m_keyServer.get();
    // The noisy video must lie between 600 and 900 KB: one fits in 1 MiB, two do not.
    m_noisy = makeNoisyVideo(m_fixtureDir.path());
    if (m_noisy.size() < 600 * 1024 || m_noisy.size() > 900 * 1024)
        return nullptr;
    const QString data = m_fixtureDir.path() + "/keyed";
    // The keys are created through the command line on the data folder before the server starts.
    // "resumed" is used only by resumableQuotaAtCompletion.
    for (const QByteArray name : {"right", "revoked", "quota", "resumed"}) {
        const CommandResult added = runServerCommand({"keys", "add", name, "--data", data});
        if (added.exitCode != 0)
            return nullptr;
        // The command prints the new key's secret.
        m_keys[name] = added.out.trimmed();
    }
    if (runServerCommand({"keys", "revoke", "revoked", "--data", data}).exitCode != 0)
        return nullptr;
    // A server that takes uploads only with a key, each key with 1 MiB a day.
    m_keyServer =
        std::make_unique<ServerProcess>(QStringList {"--uploads", "keys", "--key-quota-mb-per-day", "1"}, data);
    // The log line confirms the upload mode. On failure the pointer is reset, so a nullptr comes
    // back and a later call tries again.
    if (!m_keyServer->started() || !m_keyServer->log().contains("uploads: need a key")) {
        qWarning("%s", m_keyServer->log().constData());
        m_keyServer.reset();
    }
    return m_keyServer.get();
}

// With uploads = keys, each upload is judged by its key from the head
// alone: refused ones are answered while their body is still held back,
// and leave nothing in the folder or the list. The keys never reach the
// log, and each stored video lists the key it came with.
void TestServerHttp::uploadKeys()
{
    QFETCH(QByteArray, authorization);
    QFETCH(bool, noisy);
    QFETCH(bool, bodyWithheld);
    QFETCH(int, status);
    QVERIFY(keyServer());
    ServerProcess &s = *m_keyServer;
    QByteArray keyName;
    // The secret replaces the marker: "Bearer KEY:right" becomes "Bearer " plus right's secret.
    // Rows without the marker keep keyName empty.
    const qsizetype keyAt = authorization.indexOf("KEY:");
    if (keyAt >= 0) {
        keyName = authorization.mid(keyAt + 4);
        authorization = authorization.left(keyAt) + m_keys.value(keyName);
    }
    const QByteArray body = programBody(noisy ? m_noisy : m_media.mp4);
    // No Authorization header is sent when the row gives none.
    const QByteArray head =
        programHead(body.size(), "width=320&height=240",
                    authorization.isEmpty() ? QByteArray() : "Authorization: " + authorization + "\r\n");
    const QStringList stored = s.storedFiles();
    const qint64 rows = s.rowCount();

    RawClient c(s.port());
    // When the body is withheld, the answer must come from the head alone.
    QVERIFY(c.send(bodyWithheld ? head : head + body));
    const HttpResponse r = c.readResponse(15000);
    QCOMPARE(r.status, status);
    QCOMPARE(s.temporaryFiles(), QStringList());
    // No key secret appears in the log, whatever the row.
    for (const QByteArray &key : m_keys)
        QVERIFY(!s.log().contains(key));
    if (status == 200) {
        QCOMPARE(s.rowCount(), rows + 1);
        // The video list filtered by key shows the new id followed by a space.
        const CommandResult listed = runServerCommand({"videos", "list", "--key", keyName, "--data", s.dataDir()});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(idOf(r.body) + " "), listed.out.constData());
        return;
    }
    // After a refusal, the server closes the connection.
    QVERIFY(c.waitClosed(8000));
    QCOMPARE(s.rowCount(), rows);
    QCOMPARE(s.storedFiles(), stored);
    if (status == 401) {
        // A 401 names the Bearer scheme and asks for a valid key.
        QVERIFY(r.header("WWW-Authenticate").startsWith("Bearer realm="));
        QVERIFY(r.body.contains("valid upload key"));
    } else {
        QVERIFY(r.body.startsWith("Upload quota of this key is used up for today"));
    }
}

// The operator's commands through the executable, on the data folder two
// running instances share (one open, one taking keys): what a command
// changes, the services see at once.
void TestServerHttp::operatorCommands()
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    // Each command runs on this test's own data folder.
    const auto run = [&](QStringList args) { return runServerCommand(args << "--data" << data); };
    const CommandResult added = run({"keys", "add", "alpha"});
    QCOMPARE(added.exitCode, 0);
    const QByteArray key = added.out.trimmed();
    // A key is 43 characters from the URL-safe base64 alphabet.
    QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(QString::fromLatin1(key)).hasMatch());
    struct Refused {
        QStringList args;
        int exitCode;
        QByteArray says;
    };
    // Exit code 1 marks a state refusal (the key exists, is missing or the video is missing), and
    // 2 marks a malformed argument. Each refusal is checked for its message on stderr.
    const std::vector<Refused> refused = {
        {{"keys", "add", "alpha"}, 1, "exists already"},
        {{"keys", "add", "al pha"}, 2, "not a key name"},
        {{"keys", "add", "a/b"}, 2, "not a key name"},
        {{"keys", "revoke", "ghost"}, 1, "no key named \"ghost\""},
        {{"keys", "list", "--key", "alpha"}, 2, "unknown setting \"key\""},
        {{"videos", "delete", "../videos.sqlite"}, 2, "not a video ID"},
        {{"videos", "delete", "AAAAAAAAAAAAAAAAAAAAAA"}, 1, "no video"},
    };
    for (const Refused &r : refused) {
        const CommandResult got = run(r.args);
        QVERIFY2(got.exitCode == r.exitCode && got.err.contains(r.says), (r.args.join(' ') + ": " + got.err).toUtf8());
    }
    const CommandResult keys = run({"keys", "list"});
    QCOMPARE(keys.exitCode, 0);
    // Each key listing line holds the name, a UTC time ending in Z, and the state.
    QVERIFY(QRegularExpression("\nalpha +[0-9-]+T[0-9:]+Z +valid\n").match(QString::fromLatin1(keys.out)).hasMatch());
    // The secret is printed only when the key is added.
    QVERIFY(!keys.out.contains(key) && !keys.err.contains(key));

    // Two instances on one folder: one open, one taking only keys.
    ServerProcess open({}, data);
    ServerProcess keyed({"--uploads", "keys"}, data);
    QVERIFY(open.started() && keyed.started());
    // Without keys, uploads are open only to loopback clients.
    QVERIFY(open.log().contains("uploads: open (loopback only)"));
    const QByteArray openId = idOf(upload(open, m_media.mp4));
    const QList<QPair<QByteArray, QByteArray>> withKey = {{"Content-Type", "multipart/form-data; boundary=Wq9OCivza"},
                                                          {"Authorization", "Bearer " + key}};
    const HttpResponse keyedUpload =
        keyed.request("POST", "/upload.php?width=320&height=240", withKey, programBody(m_media.mp4));
    QCOMPARE(keyedUpload.status, 200);
    const QByteArray keyedId = idOf(keyedUpload.body);
    QVERIFY(!openId.isEmpty() && !keyedId.isEmpty());

    const CommandResult all = run({"videos", "list"});
    QCOMPARE(all.exitCode, 0);
    const QString bytes = QString::number(m_media.stored.size());
    // Each video line holds the id, the time, the stored size in bytes, and the key name, or "-"
    // for none.
    for (const auto &[id, name] : {std::pair(openId, QString("-")), std::pair(keyedId, QString("alpha"))})
        QVERIFY2(
            QRegularExpression("\n" + QString::fromLatin1(id) + " +[0-9-]+T[0-9:]+Z +" + bytes + " +" + name + "\n")
                .match(QString::fromLatin1(all.out))
                .hasMatch(),
            all.out.constData());
    const CommandResult byKey = run({"videos", "list", "--key", "alpha"});
    QVERIFY(byKey.out.contains(keyedId) && !byKey.out.contains(openId));

    const qint64 rows = open.rowCount();
    const qsizetype files = open.storedFiles().size();
    // Deleted through the command while both servers run: the open server's count drops at once.
    QCOMPARE(run({"videos", "delete", keyedId}).exitCode, 0);
    QCOMPARE(open.rowCount(), rows - 1);
    QCOMPARE(open.storedFiles().size(), files - 2);
    // The keyed server no longer serves the video either.
    QCOMPARE(keyed.request("GET", "/v/" + keyedId + ".mp4").status, 404);
    QCOMPARE(open.request("GET", "/v/" + openId + ".mp4").status, 200);
    // Deleting it again finds no video and exits with 1.
    QCOMPARE(run({"videos", "delete", keyedId}).exitCode, 1);

    QCOMPARE(run({"keys", "revoke", "alpha"}).exitCode, 0);
    QVERIFY(run({"keys", "list"}).out.contains(" revoked "));
    // After revocation, the running keyed server refuses the key with 401.
    QCOMPARE(keyed.request("POST", "/upload.php?width=320&height=240", withKey, programBody(m_media.mp4)).status, 401);
    QVERIFY(!keyed.log().contains(key) && !open.log().contains(key));
}

void TestServerHttp::metricsOnlyForAllowedPeers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("source"); // the client's own loopback address; empty: 127.0.0.1
    QTest::addColumn<QByteArray>("prefix"); // sent before the request (a PROXY header)
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    const QStringList proxy {"--trusted-proxies", "127.0.0.1"};
    const QByteArray outsider = "PROXY TCP4 198.51.100.1 127.0.0.1 40000 443\r\n";
    QTest::newRow("loopback peer") << QStringList() << QByteArray() << QByteArray() << QByteArray() << 200;
    QTest::newRow("another loopback address")
        << QStringList() << QByteArray("127.0.0.2") << QByteArray() << QByteArray() << 200;
    // Without trusted proxies, the header is ignored and the loopback peer is allowed.
    QTest::newRow("X-Forwarded-For from an untrusted peer is ignored")
        << QStringList() << QByteArray() << QByteArray() << QByteArray("X-Forwarded-For: 203.0.113.5\r\n") << 200;
    // Through a trusted proxy, the forwarded outside address decides, and /metrics is hidden with
    // 404.
    QTest::newRow("local proxy for an outside client")
        << proxy << QByteArray() << QByteArray() << QByteArray("X-Forwarded-For: 203.0.113.5\r\n") << 404;
    // A forwarded loopback client is allowed.
    QTest::newRow("local proxy for a loopback client")
        << proxy << QByteArray() << QByteArray() << QByteArray("X-Forwarded-For: 127.0.0.5\r\n") << 200;
    QTest::newRow("PROXY header for an outside client") << proxy << QByteArray() << outsider << QByteArray() << 404;
    // --metrics-from with a block containing the PROXY-named client allows it.
    QTest::newRow("outside client in metrics-from") << (proxy + QStringList {"--metrics-from", "198.51.100.0/24"})
                                                    << QByteArray() << outsider << QByteArray() << 200;
    // A block that does not contain the client leaves /metrics hidden.
    QTest::newRow("outside client, another block in metrics-from")
        << (proxy + QStringList {"--metrics-from", "10.0.0.0/8"}) << QByteArray() << outsider << QByteArray() << 404;
}

// Judged by the socket's peer and, through a trusted proxy, by the client
// it forwards for: a stranger's request through a proxy on this machine
// gets the same 404 as an unknown path. (Every peer here is a loopback
// one; the rule with outside peers is in tst_serverunits.)
void TestServerHttp::metricsOnlyForAllowedPeers()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    ServerProcess s(args);
    QVERIFY(s.started());
    // A null source leaves the connection at its default address.
    RawClient c(s.port(), source.isEmpty() ? nullptr : source.constData());
    QVERIFY(c.connected());
    QVERIFY(c.send(prefix + "GET /metrics HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n"));
    const HttpResponse r = c.readResponse(8000);
    QCOMPARE(r.status, status);
    QCOMPARE(r.body.contains("vidlark_open_connections"), status == 200);
    // The 404 body equals an unknown path's, so /metrics cannot be told apart from a missing page.
    if (status == 404)
        QCOMPARE(r.body, s.request("GET", "/no-such-page").body);
}

void TestServerHttp::resumableRefusals_data()
{
    QTest::addColumn<QByteArray>("method");
    // "new" is replaced by a freshly created upload, and "unknown" by a path no upload has.
    QTest::addColumn<QByteArray>("target"); // "new": a fresh upload of the small video; "unknown": no upload's
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QByteArrayList tus {"Tus-Resumable: 1.0.0"};
    // The headers every piece needs.
    const QByteArrayList piece = tus + QByteArrayList {"Content-Type: application/offset+octet-stream"};
    const QByteArray size = QByteArray::number(m_media.mp4.size());
    const QByteArray collection = "/files/";
    // The creation rows cover missing or other protocol versions (412), a missing or bad length
    // (400), a size over the limit (413), and bad metadata (400).
    QTest::newRow("creation without Tus-Resumable")
        << QByteArray("POST") << collection << QByteArrayList {"Upload-Length: 100"} << QByteArray() << 412;
    QTest::newRow("creation in another version")
        << QByteArray("POST") << collection << QByteArrayList {"Tus-Resumable: 0.2.2", "Upload-Length: 100"}
        << QByteArray() << 412;
    QTest::newRow("creation without Upload-Length") << QByteArray("POST") << collection << tus << QByteArray() << 400;
    QTest::newRow("Upload-Length not a number")
        << QByteArray("POST") << collection << tus + QByteArrayList {"Upload-Length: -5"} << QByteArray() << 400;
    QTest::newRow("creation over the size limit")
        << QByteArray("POST") << collection << tus + QByteArrayList {"Upload-Length: " + QByteArray::number(kTooLarge)}
        << QByteArray() << 413;
    QTest::newRow("picture size out of bounds")
        << QByteArray("POST") << collection
        << tus + QByteArrayList {"Upload-Length: 100", "Upload-Metadata: " + uploadMetadata("0", "240")} << QByteArray()
        << 400;
    QTest::newRow("metadata not base64") << QByteArray("POST") << collection
                                         << tus
            + QByteArrayList {"Upload-Length: 100", "Upload-Metadata: width 320,height 240"}
                                         << QByteArray() << 400;
    QTest::newRow("state of an unknown upload")
        << QByteArray("HEAD") << QByteArray("unknown") << tus << QByteArray() << 404;
    QTest::newRow("state without Tus-Resumable")
        << QByteArray("HEAD") << QByteArray("new") << QByteArrayList() << QByteArray() << 412;
    QTest::newRow("piece of an unknown upload")
        << QByteArray("PATCH") << QByteArray("unknown") << piece + QByteArrayList {"Upload-Offset: 0"}
        << QByteArray("abc") << 404;
    // A fresh upload is at offset 0, so a piece at 5 conflicts and gets 409.
    QTest::newRow("piece at another offset") << QByteArray("PATCH") << QByteArray("new")
                                             << piece + QByteArrayList {"Upload-Offset: 5"} << QByteArray("abc") << 409;
    QTest::newRow("piece without Upload-Offset")
        << QByteArray("PATCH") << QByteArray("new") << piece << QByteArray("abc") << 400;
    QTest::newRow("piece of another type")
        << QByteArray("PATCH") << QByteArray("new")
        << tus + QByteArrayList {"Content-Type: application/octet-stream", "Upload-Offset: 0"} << QByteArray("abc")
        << 415;
    // One byte more than the declared length gets 400.
    QTest::newRow("piece beyond the length") << QByteArray("PATCH") << QByteArray("new")
                                             << piece + QByteArrayList {"Upload-Offset: 0"} << m_media.mp4 + "x" << 400;
    QTest::newRow("piece with Content-Encoding")
        << QByteArray("PATCH") << QByteArray("new")
        << piece + QByteArrayList {"Upload-Offset: 0", "Content-Encoding: gzip"} << QByteArray("abc") << 415;
    QTest::newRow("piece without Tus-Resumable")
        << QByteArray("PATCH") << QByteArray("new")
        << QByteArrayList {"Content-Type: application/offset+octet-stream", "Upload-Offset: 0"} << QByteArray("abc")
        << 412;
    QTest::newRow("termination of an unknown upload")
        << QByteArray("DELETE") << QByteArray("unknown") << tus << QByteArray() << 404;
    // GET is not a method of an upload's path.
    QTest::newRow("GET of an upload") << QByteArray("GET") << QByteArray("new") << tus << QByteArray() << 405;
    Q_UNUSED(size);
}

// Each refusal leaves the upload where it was and nothing else behind;
// every answer of the protocol names its version, a 412 the one spoken.
void TestServerHttp::resumableRefusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArrayList, headers);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    ServerProcess &s = *m_server;
    // Each "new" row makes its own upload on the shared server, so no row sees another's offset.
    if (target == "new") {
        const HttpResponse created = createResumable(s, m_media.mp4.size());
        QCOMPARE(created.status, 201);
        target = created.header("Location");
    } else if (target == "unknown") {
        // 32 characters, the shape of a real upload id, but with no upload behind it.
        target = "/files/" + QByteArray(32, 'a');
    }
    const qint64 rows = s.rowCount();
    const int partial = s.partialFiles().size();
    Headers h;
    // Each header line is split at its first colon, and the value is trimmed.
    for (const QByteArray &line : headers)
        h.append({line.left(line.indexOf(':')), line.mid(line.indexOf(':') + 1).trimmed()});
    const HttpResponse r = s.request(method, target, h, body);
    QCOMPARE(r.status, status);
    // Every answer but the 405 and the gzip row names the protocol version.
    if (status != 405 && !headers.contains("Content-Encoding: gzip"))
        QCOMPARE(r.header("Tus-Resumable"), kTus);
    // A 412 also names the version the server speaks.
    if (status == 412)
        QCOMPARE(r.header("Tus-Version"), kTus);
    QCOMPARE(s.rowCount(), rows);
    QCOMPARE(s.partialFiles().size(), partial);
    // For a real upload, the refusal left its offset at 0. The collection path and the unknown
    // path are excluded.
    if (target.startsWith("/files/") && target.size() > 7 && !target.endsWith(QByteArray(32, 'a')))
        QCOMPARE(offsetOf(s, target), qint64(0));
}

void TestServerHttp::resumableUploadLikeSinglePost_data()
{
    QTest::addColumn<QByteArray>("video");
    QTest::addColumn<qint64>("piece");
    QTest::newRow("one piece") << m_media.mp4 << qint64(m_media.mp4.size());
    // size / 3 + 1 gives three pieces with the last one shorter. For 3000 bytes, that is 1001,
    // 1001 and 998.
    QTest::newRow("three pieces") << m_media.mp4 << qint64(m_media.mp4.size() / 3 + 1);
    QTest::newRow("pieces of 1000 bytes") << m_media.mp4 << qint64(1000);
    QTest::newRow("MP3 sound, two pieces") << m_media.withMp3 << qint64(m_media.withMp3.size() / 2 + 1);
}

// The offer; creation; each piece moves the offset HEAD gives; the last
// one answers as /upload.php does (the same link and deletion address
// forms, the same stored file); an empty piece after it gives that answer
// again and stores nothing twice.
void TestServerHttp::resumableUploadLikeSinglePost()
{
    QFETCH(QByteArray, video);
    QFETCH(qint64, piece);
    ServerProcess &s = *m_server;
    // OPTIONS on the collection announces the protocol and its limits.
    const HttpResponse offer = s.request("OPTIONS", "/files/");
    QCOMPARE(offer.status, 204);
    QCOMPARE(offer.header("Tus-Resumable"), kTus);
    QCOMPARE(offer.header("Tus-Version"), kTus);
    QCOMPARE(offer.header("Tus-Extension"), QByteArray("creation,termination,expiration"));
    // 2048 MiB, the same limit as the single POST.
    QCOMPARE(offer.header("Tus-Max-Size"), QByteArray::number(2048LL * 1024 * 1024));

    const int partialBefore = s.partialFiles().size();
    const HttpResponse created = createResumable(s, video.size());
    QCOMPARE(created.status, 201);
    const QByteArray path = created.header("Location");
    // The path is /files/ followed by 32 lowercase hex digits.
    QVERIFY2(QRegularExpression("^/files/[0-9a-f]{32}$").match(QString::fromLatin1(path)).hasMatch(), path.constData());
    // An HTTP date, parsed in the C locale so the English day and month names match.
    QDateTime expires = QLocale::c().toDateTime(QString::fromLatin1(created.header("Upload-Expires")),
                                                "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    // The date is in GMT, so the parsed value is marked as UTC.
    expires.setTimeSpec(Qt::UTC);
    QVERIFY(expires.isValid());
    // Expires about a day after creation, within two minutes.
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(expires) - 24 * 3600) < 120);
    // Creation makes one partial file.
    QCOMPARE(s.partialFiles().size(), partialBefore + 1);

    HttpResponse last;
    for (qint64 at = 0; at < video.size(); at += piece) {
        last = patchResumable(s, path, at, video.mid(at, piece));
        // The offset the server should report after this piece; the last piece stops at the
        // video's size.
        const qint64 now = qMin<qint64>(at + piece, video.size());
        QCOMPARE(last.header("Upload-Offset"), QByteArray::number(now));
        // Before the last piece, each answer is 204, and HEAD agrees on the offset and the length.
        if (now < video.size()) {
            QCOMPARE(last.status, 204);
            const HttpResponse state = s.request("HEAD", path, {{"Tus-Resumable", kTus}});
            QCOMPARE(state.header("Upload-Offset"), QByteArray::number(now));
            QCOMPARE(state.header("Upload-Length"), QByteArray::number(video.size()));
            // Upload state must not be cached.
            QCOMPARE(state.header("Cache-Control"), QByteArray("no-store"));
        }
    }
    QCOMPARE(last.status, 200);
    QCOMPARE(last.header("Tus-Resumable"), kTus);
    QByteArray singleDelete;
    // The same video through /upload.php, to compare against.
    const QByteArray single = upload(s, video, &singleDelete);
    const QRegularExpression link("^" + s.baseUrl() + "/v/[A-Za-z0-9_-]{22}$");
    const QRegularExpression deletion("^" + s.baseUrl() + "/d/[A-Za-z0-9_-]{22}/[A-Za-z0-9_-]{43}$");
    QVERIFY2(link.match(QString::fromLatin1(last.body)).hasMatch(), last.body.constData());
    QVERIFY(link.match(QString::fromLatin1(single)).hasMatch());
    QVERIFY(deletion.match(QString::fromLatin1(last.header("X-Delete-Url"))).hasMatch());
    QVERIFY(deletion.match(QString::fromLatin1(singleDelete)).hasMatch());
    QCOMPARE(last.header("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    const QByteArray served = s.request("GET", "/v/" + idOf(last.body) + ".mp4").body;
    QVERIFY(!served.isEmpty());
    QCOMPARE(served, s.request("GET", "/v/" + idOf(single) + ".mp4").body);
    // Completion removes the partial file and leaves no temporary one.
    QCOMPARE(s.partialFiles().size(), partialBefore);
    QCOMPARE(s.temporaryFiles(), QStringList());

    const qint64 rows = s.rowCount();
    const QStringList stored = s.storedFiles();
    // An empty piece at the final offset, sent twice: each time it gives the same answer and
    // stores nothing new.
    for (int again = 0; again < 2; ++again) {
        const HttpResponse repeated = patchResumable(s, path, video.size(), QByteArray());
        QCOMPARE(repeated.status, 200);
        QCOMPARE(repeated.body, last.body);
        QCOMPARE(repeated.header("X-Delete-Url"), last.header("X-Delete-Url"));
        QCOMPARE(repeated.header("Upload-Offset"), QByteArray::number(video.size()));
    }
    QCOMPARE(s.rowCount(), rows);
    QCOMPARE(s.storedFiles(), stored);
    // The resumable upload's deletion address works like any other.
    QCOMPARE(s.request("POST", last.header("X-Delete-Url").mid(s.baseUrl().size())).status, 200);
    QCOMPARE(s.request("GET", "/v/" + idOf(last.body) + ".mp4").status, 404);
}

// A piece whose connection breaks keeps the bytes that arrived: HEAD says
// so, and the next piece goes on from there.
void TestServerHttp::resumableCutPieceIsKept()
{
    ServerProcess &s = *m_server;
    const QByteArray &video = m_media.mp4;
    const HttpResponse created = createResumable(s, video.size());
    QCOMPARE(created.status, 201);
    const QByteArray path = created.header("Location");
    // Half the video is sent, but the head announces all of it.
    const int sent = video.size() / 2;
    {
        RawClient c(s.port());
        QVERIFY(c.send("PATCH " + path
                       + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTus-Resumable: 1.0.0\r\n"
                         "Content-Type: application/offset+octet-stream\r\nUpload-Offset: 0\r\nContent-Length: "
                       + QByteArray::number(video.size()) + "\r\n\r\n" + video.left(sent)));
        // The partial file grows to the bytes sent while the connection is still open. The block
        // then ends, destroying the client and cutting the piece.
        QTRY_COMPARE(QFileInfo(s.dataDir() + "/partial/" + uploadHash(path)).size(), qint64(sent));
    }
    // Polled, because the server notices the broken connection asynchronously.
    QTRY_COMPARE(offsetOf(s, path), qint64(sent));
    // The rest of the video, from the reported offset, completes the upload.
    const HttpResponse last = patchResumable(s, path, sent, video.mid(sent));
    QCOMPARE(last.status, 200);
    QCOMPARE(s.request("GET", "/v/" + idOf(last.body) + ".mp4").body, m_media.stored);
}

// The service killed while a piece arrives, and started again on its data
// folder: the upload goes on from where HEAD says, and ends as any other.
void TestServerHttp::resumableAfterKill()
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QByteArray &video = m_media.mp4;
    // The first third goes in as a completed piece.
    const int first = video.size() / 3;
    QByteArray path;
    {
        ServerProcess s({}, data);
        QVERIFY(s.started());
        const HttpResponse created = createResumable(s, video.size());
        QCOMPARE(created.status, 201);
        path = created.header("Location");
        QCOMPARE(patchResumable(s, path, 0, video.left(first)).status, 204);
        RawClient c(s.port());
        QVERIFY(c.send("PATCH " + path
                       + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTus-Resumable: 1.0.0\r\n"
                         "Content-Type: application/offset+octet-stream\r\nUpload-Offset: "
                       + QByteArray::number(first) + "\r\nContent-Length: " + QByteArray::number(video.size() - first)
                       + "\r\n\r\n" + video.mid(first, 1000)));
        // Those bytes reach the partial file before the kill.
        QTRY_COMPARE(QFileInfo(data + "/partial/" + uploadHash(path)).size(), qint64(first + 1000));
        s.sendSignal(SIGKILL);
        QVERIFY(s.waitFinished(10000));
    }
    ServerProcess again({}, data);
    QVERIFY(again.started());
    const qint64 at = offsetOf(again, path);
    // After the restart, the offset is the end of the first piece: the interrupted piece's 1000
    // bytes are not counted.
    QCOMPARE(at, qint64(first));
    const HttpResponse last = patchResumable(again, path, at, video.mid(at));
    QCOMPARE(last.status, 200);
    QCOMPARE(again.request("GET", "/v/" + idOf(last.body) + ".mp4").body, m_media.stored);
    QCOMPARE(again.rowCount(), qint64(1));
    // Completion leaves no partial file.
    QCOMPARE(again.partialFiles(), QStringList());
}

// DELETE ends an upload at once; the sweep ends those left for a day.
void TestServerHttp::resumableTerminationAndExpiry()
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QByteArray &video = m_media.mp4;
    QByteArray ended, expired, kept;
    {
        ServerProcess s({}, data);
        QVERIFY(s.started());
        // Three uploads, each with 100 bytes in.
        for (QByteArray *path : {&ended, &expired, &kept}) {
            *path = createResumable(s, video.size()).header("Location");
            QCOMPARE(patchResumable(s, *path, 0, video.left(100)).status, 204);
        }
        // Termination answers 204 and names the protocol version.
        const HttpResponse r = s.request("DELETE", ended, {{"Tus-Resumable", kTus}});
        QCOMPARE(r.status, 204);
        QCOMPARE(r.header("Tus-Resumable"), kTus);
        // The ended upload is gone: HEAD, a further piece and a second DELETE all fail.
        QCOMPARE(offsetOf(s, ended), qint64(-1));
        QCOMPARE(patchResumable(s, ended, 100, video.mid(100)).status, 404);
        QCOMPARE(s.request("DELETE", ended, {{"Tus-Resumable", kTus}}).status, 404);
        // Only the other two uploads keep partial files.
        QCOMPARE(s.partialFiles().size(), 2);
    }
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open((data + "/videos.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        // Both times move back 86401 s. An expiry that was about a day ahead now lies about a
        // second in the past.
        const QByteArray sql = "UPDATE resumable_uploads SET created = created - 86401, expires = expires - 86401"
                               " WHERE id_hash = '"
            + uploadHash(expired) + "'";
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ServerProcess s({}, data);
    QVERIFY(s.started());
    QCOMPARE(offsetOf(s, expired), qint64(-1));
    // Polled until only the kept upload's partial file remains.
    QTRY_COMPARE(s.partialFiles(), QStringList {data + "/partial/" + uploadHash(kept)});
    QTRY_VERIFY(s.log().contains("expiry: removed 1 resumable uploads"));
    // The kept upload is untouched and completes from offset 100.
    QCOMPARE(offsetOf(s, kept), qint64(100));
    QCOMPARE(patchResumable(s, kept, 100, video.mid(100)).status, 200);
}

void TestServerHttp::resumableKeys_data()
{
    // An empty value sends no Authorization header.
    QTest::addColumn<QByteArray>("creator"); // the key name that creates; empty: none
    QTest::addColumn<QByteArray>("asker"); // the key name of the next request; empty: none
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    // Rows without a method check only the creation answer.
    QTest::newRow("creation without a key") << QByteArray() << QByteArray() << QByteArray() << 401;
    QTest::newRow("creation with a revoked key") << QByteArray("revoked") << QByteArray() << QByteArray() << 401;
    QTest::newRow("state with the creator's key")
        << QByteArray("right") << QByteArray("right") << QByteArray("HEAD") << 200;
    QTest::newRow("state without a key") << QByteArray("right") << QByteArray() << QByteArray("HEAD") << 401;
    // A missing key gives 401; another valid key gives 403.
    QTest::newRow("state with another key") << QByteArray("right") << QByteArray("quota") << QByteArray("HEAD") << 403;
    QTest::newRow("piece with another key") << QByteArray("right") << QByteArray("quota") << QByteArray("PATCH") << 403;
    QTest::newRow("termination with another key")
        << QByteArray("right") << QByteArray("quota") << QByteArray("DELETE") << 403;
    QTest::newRow("whole upload with the creator's key")
        << QByteArray("right") << QByteArray("right") << QByteArray("PATCH") << 200;
}

// With keys, an upload is created as /upload.php is admitted, and only the
// key that created it may ask about it, go on with it or end it.
void TestServerHttp::resumableKeys()
{
    QFETCH(QByteArray, creator);
    QFETCH(QByteArray, asker);
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QVERIFY(keyServer());
    ServerProcess &s = *m_keyServer;
    // The Authorization header for a named key, or no header at all.
    auto keyed = [&](const QByteArray &name) {
        return name.isEmpty() ? Headers() : Headers {{"Authorization", "Bearer " + m_keys.value(name)}};
    };
    const HttpResponse created = createResumable(s, m_media.mp4.size(), keyed(creator));
    if (method.isEmpty()) {
        QCOMPARE(created.status, status);
        QCOMPARE(created.header("Tus-Resumable"), kTus);
        return;
    }
    QCOMPARE(created.status, 201);
    const QByteArray path = created.header("Location");
    HttpResponse r;
    // The whole video at offset 0, which completes the upload when allowed.
    if (method == "PATCH")
        r = patchResumable(s, path, 0, m_media.mp4, keyed(asker));
    else
        r = s.request(method, path, Headers {{"Tus-Resumable", kTus}} + keyed(asker));
    QCOMPARE(r.status, status);
    // Asked with the creator's key: the full size after a completing PATCH, 0 after any refusal.
    QCOMPARE(offsetOf(s, path, keyed(creator)), status == 200 && method == "PATCH" ? m_media.mp4.size() : 0);
    if (status == 200 && method == "PATCH") {
        // The video is listed under the creator's key.
        const CommandResult listed = runServerCommand({"videos", "list", "--key", creator, "--data", s.dataDir()});
        QVERIFY2(listed.out.contains(idOf(r.body) + " "), listed.out.constData());
    }
}

// Uploads created within a key's quota are held to it again by the piece
// that would store them: the second of two that together pass it is
// refused (429) before that piece is read, and stays where it was.
void TestServerHttp::resumableQuotaAtCompletion()
{
    QVERIFY(keyServer());
    ServerProcess &s = *m_keyServer;
    // A key no other test uploads with, so its quota starts unused.
    const Headers key {{"Authorization", "Bearer " + m_keys.value("resumed")}};
    QByteArray paths[2];
    // Both uploads are created, each small enough to fit the quota alone, and each receives its
    // first 1000 bytes.
    for (QByteArray &path : paths) {
        const HttpResponse created = createResumable(s, m_noisy.size(), key);
        QCOMPARE(created.status, 201);
        path = created.header("Location");
        QCOMPARE(patchResumable(s, path, 0, m_noisy.left(1000), key).status, 204);
    }
    // The first one completes and uses about 750 KB of the key's 1 MiB.
    QCOMPARE(patchResumable(s, paths[0], 1000, m_noisy.mid(1000), key).status, 200);
    const qint64 rows = s.rowCount();
    // Completing the second would bring the total to about 1500 KB, so it is refused with 429.
    const HttpResponse refused = patchResumable(s, paths[1], 1000, m_noisy.mid(1000), key);
    QCOMPARE(refused.status, 429);
    QVERIFY(refused.body.startsWith("Upload quota of this key is used up for today"));
    // The refused piece was not read: the offset stays 1000 and no row is added.
    QCOMPARE(offsetOf(s, paths[1], key), qint64(1000));
    QCOMPARE(s.rowCount(), rows);
}

// A test main with a core application and no GUI, which QSignalSpy and the QTRY macros need for
// their event loop.
QTEST_GUILESS_MAIN(TestServerHttp)
#include "tst_serverhttp.moc"
