// The pure rules of resumable uploads and of judging an upload's answer:
// the offer check, header values, addresses, metadata, the pieces of a
// file and the waits between tries.
#include "ResumableRules.h"
#include "UploadRules.h"

#include <QtTest>

using namespace ResumableRules;

// QtTest pairs each slot with the slot of the same name plus "_data" and runs it once per row that
// the _data slot adds, so each check below sees one row's columns through QFETCH.
class TestResumableRules : public QObject
{
    Q_OBJECT

private slots:
    void offer_data();
    void offer();
    void offsets_data();
    void offsets();
    void filesAddress_data();
    void filesAddress();
    void uploadAddress_data();
    void uploadAddress();
    void metadata_data();
    void metadata();
    void chunks_data();
    void chunks();
    void retrySchedule();
    void retryableStatuses_data();
    void retryableStatuses();
    void answers_data();
    void answers();
};

// Only statuses 200 and 204 pass among those tried here. "1.0.0" must appear as a whole item of
// the comma-separated version list, and "creation" as a whole item of the extension list. Blanks
// after commas are ignored, but "1.0.01" and "creation-with-upload" do not match.
void TestResumableRules::offer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("versions");
    QTest::addColumn<QByteArray>("extensions");
    QTest::addColumn<bool>("offered");
    const QByteArray all = "creation,termination,expiration";
    QTest::newRow("the contract's answer") << 204 << QByteArray("1.0.0") << all << true;
    QTest::newRow("200 as well") << 200 << QByteArray("1.0.0") << all << true;
    QTest::newRow("several versions, blanks")
        << 204 << QByteArray("0.2.2, 1.0.0") << QByteArray("checksum, creation") << true;
    QTest::newRow("creation alone") << 204 << QByteArray("1.0.0") << QByteArray("creation") << true;
    QTest::newRow("no creation") << 204 << QByteArray("1.0.0") << QByteArray("termination,expiration") << false;
    QTest::newRow("creation-with-upload is not creation")
        << 204 << QByteArray("1.0.0") << QByteArray("creation-with-upload") << false;
    QTest::newRow("other version only") << 204 << QByteArray("0.2.2") << all << false;
    QTest::newRow("version as a prefix") << 204 << QByteArray("1.0.01") << all << false;
    QTest::newRow("no headers") << 204 << QByteArray() << QByteArray() << false;
    QTest::newRow("not found") << 404 << QByteArray("1.0.0") << all << false;
    QTest::newRow("method not allowed") << 405 << QByteArray() << QByteArray() << false;
    QTest::newRow("no answer") << 0 << QByteArray() << QByteArray() << false;
    QTest::newRow("redirect") << 301 << QByteArray("1.0.0") << all << false;
}

void TestResumableRules::offer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, versions);
    QFETCH(QByteArray, extensions);
    QFETCH(bool, offered);
    // Status and both header values go in as raw bytes, so the splitting and trimming the rows
    // expect must happen inside isOffered.
    QCOMPARE(isOffered(status, versions, extensions), offered);
}

// Only plain decimal digits are accepted, at most 18 of them. "999999999999999999" has 18 and
// parses. "1000000000000000000" has 19 and is refused even though it would fit in a qint64. Signs,
// blanks, hex prefixes and fractions are refused too.
void TestResumableRules::offsets_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("value"); // -1: refused
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("a piece") << QByteArray("8388608") << qint64(8388608);
    QTest::newRow("past 4 GiB") << QByteArray("5000000000") << qint64(5000000000);
    QTest::newRow("largest taken") << QByteArray("999999999999999999") << qint64(999999999999999999);
    QTest::newRow("too long") << QByteArray("1000000000000000000") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
    QTest::newRow("plus sign") << QByteArray("+5") << qint64(-1);
    QTest::newRow("blank inside") << QByteArray("1 0") << qint64(-1);
    QTest::newRow("trailing blank") << QByteArray("10 ") << qint64(-1);
    QTest::newRow("hex") << QByteArray("0x10") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
}

void TestResumableRules::offsets()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, value);
    const std::optional<qint64> parsed = parseOffset(text);
    // A value of -1 in the table stands for an expected empty optional. The value itself is
    // compared only when one was parsed, since dereferencing an empty optional is undefined.
    QCOMPARE(parsed.has_value(), value >= 0);
    if (parsed)
        QCOMPARE(*parsed, value);
}

void TestResumableRules::filesAddress_data()
{
    QTest::addColumn<QUrl>("uploadUrl");
    QTest::addColumn<QUrl>("files");
    QTest::newRow("the program's address")
        << QUrl("http://127.0.0.1:8080/upload.php?width=640&height=480") << QUrl("http://127.0.0.1:8080/files/");
    QTest::newRow("https") << QUrl("https://videos.example/upload.php?width=4&height=4")
                           << QUrl("https://videos.example/files/");
    QTest::newRow("service under a folder")
        << QUrl("https://example.org/vidlark/upload.php?width=4") << QUrl("https://example.org/vidlark/files/");
    QTest::newRow("fragment dropped") << QUrl("http://h/upload.php#x") << QUrl("http://h/files/");
}

void TestResumableRules::filesAddress()
{
    QFETCH(QUrl, uploadUrl);
    QFETCH(QUrl, files);
    QCOMPARE(filesUrl(uploadUrl), files);
}

// A Location value is resolved against the files address fixed in uploadAddress(). A bare id lands
// inside that folder, and a path starting with "/" replaces the path. Any result with another
// scheme, host or port, with user info, or that is empty or unparsable comes back as an empty
// QUrl, which these rows use to mean refused.
void TestResumableRules::uploadAddress_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QUrl>("resolved"); // empty: refused
    // A 32-character id, so the relative and absolute rows can be checked against the same
    // expected address.
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("absolute path") << QByteArray("/files/" + id.toLatin1())
                                   << QUrl("http://127.0.0.1:8080/files/" + id);
    QTest::newRow("relative") << id.toLatin1() << QUrl("http://127.0.0.1:8080/files/" + id);
    QTest::newRow("same origin in full") << QByteArray("http://127.0.0.1:8080/files/" + id.toLatin1())
                                         << QUrl("http://127.0.0.1:8080/files/" + id);
    QTest::newRow("other host") << QByteArray("http://evil.example/files/x") << QUrl();
    QTest::newRow("other port") << QByteArray("http://127.0.0.1:9090/files/x") << QUrl();
    QTest::newRow("other scheme") << QByteArray("https://127.0.0.1:8080/files/x") << QUrl();
    QTest::newRow("scheme-relative to another host") << QByteArray("//evil.example/files/x") << QUrl();
    QTest::newRow("user info") << QByteArray("http://me@127.0.0.1:8080/files/x") << QUrl();
    QTest::newRow("missing") << QByteArray() << QUrl();
    QTest::newRow("not a URL") << QByteArray("http://[::1") << QUrl();
}

void TestResumableRules::uploadAddress()
{
    QFETCH(QByteArray, location);
    QFETCH(QUrl, resolved);
    // The base ends in "/", which is what lets a bare id resolve inside files/ instead of
    // replacing its last segment.
    QCOMPARE(uploadResourceUrl(QUrl("http://127.0.0.1:8080/files/"), location), resolved);
}

// The expected value is comma-separated "key base64value" pairs in a fixed order: filename and
// filetype first. Width and height follow only when the upload address's query carries them,
// whatever order they appear in the query. Padding in the encoded value is kept, as in the
// width-only row.
void TestResumableRules::metadata_data()
{
    QTest::addColumn<QUrl>("uploadUrl");
    QTest::addColumn<QByteArray>("value");
    // "video.mp4" dmlkZW8ubXA0, "video/mp4" dmlkZW8vbXA0, "640" NjQw, "480" NDgw
    const QByteArray withSize = "filename dmlkZW8ubXA0,filetype dmlkZW8vbXA0,width NjQw,height NDgw";
    QTest::newRow("the program's upload") << QUrl("http://h/upload.php?width=640&height=480") << withSize;
    QTest::newRow("order of the query ignored") << QUrl("http://h/upload.php?height=480&width=640") << withSize;
    QTest::newRow("no size known") << QUrl("http://h/upload.php")
                                   << QByteArray("filename dmlkZW8ubXA0,filetype dmlkZW8vbXA0");
    QTest::newRow("only a width") << QUrl("http://h/upload.php?width=16")
                                  << QByteArray("filename dmlkZW8ubXA0,filetype dmlkZW8vbXA0,width MTY=");
}

void TestResumableRules::metadata()
{
    QFETCH(QUrl, uploadUrl);
    QFETCH(QByteArray, value);
    // Of the four form values, only the file name and the type appear in any expected metadata, so
    // the first and last do not feed uploadMetadata's result in these rows.
    const UploadForm form {QStringLiteral("attachment"), QStringLiteral("video.mp4"), QStringLiteral("video/mp4"),
                           QStringLiteral("Wq9OCivza")};
    QCOMPARE(uploadMetadata(form, uploadUrl), value);
}

// nextChunk first clamps the offset into 0..total, then returns at most kChunkBytes from there.
// For example, offset -5 with total 10 becomes offset 0 and length 10, and offset 1200 with total
// 1000 becomes offset 1000 and length 0. Resuming at 123457 with total piece+1 leaves fewer than a
// piece of bytes, so the length is the rest, piece+1-123457.
void TestResumableRules::chunks_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("length");
    const qint64 piece = kChunkBytes;
    QTest::newRow("first of many") << qint64(0) << 3 * piece << qint64(0) << piece;
    QTest::newRow("second") << piece << 3 * piece << piece << piece;
    QTest::newRow("short last") << 2 * piece << 2 * piece + 5 << 2 * piece << qint64(5);
    QTest::newRow("small file whole") << qint64(0) << qint64(1000) << qint64(0) << qint64(1000);
    QTest::newRow("resume mid-piece") << qint64(123457) << piece + 1 << qint64(123457) << piece + 1 - 123457;
    QTest::newRow("all held: empty piece") << qint64(1000) << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("past the end held as the end") << qint64(1200) << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("negative from the start") << qint64(-5) << qint64(10) << qint64(0) << qint64(10);
    // Offsets beyond the range of a 32-bit int check that the arithmetic stays in qint64.
    QTest::newRow("large file") << qint64(4'000'000'000) << qint64(4'000'000'001) << qint64(4'000'000'000) << qint64(1);
}

void TestResumableRules::chunks()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, total);
    QFETCH(qint64, from);
    QFETCH(qint64, length);
    const Chunk chunk = nextChunk(offset, total);
    QCOMPARE(chunk.offset, from);
    QCOMPARE(chunk.length, length);
}

// Three tries per streak, each wait twice the one before.
void TestResumableRules::retrySchedule()
{
    // The wait for try n is 1000 ms doubled n times: try 0 waits 1000 ms, try 1 waits 2000 ms and
    // try 2 waits 4000 ms.
    QCOMPARE(retryDelayMs(0), std::optional<int>(1000));
    QCOMPARE(retryDelayMs(1), std::optional<int>(2000));
    QCOMPARE(retryDelayMs(2), std::optional<int>(4000));
    // An empty optional means no further try. It is returned from try 3 on and for negative
    // counts.
    QCOMPARE(retryDelayMs(3), std::nullopt);
    QCOMPARE(retryDelayMs(-1), std::nullopt);
}

// No answer (0), an offset mismatch (409) and the server errors tried (500, 503) are worth another
// try. The client refusals 401, 403, 404, 413, 415 and 429 are not, and neither is 204.
void TestResumableRules::retryableStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retryable");
    QTest::newRow("no answer") << 0 << true;
    QTest::newRow("offset mismatch") << 409 << true;
    QTest::newRow("server error") << 500 << true;
    QTest::newRow("unavailable") << 503 << true;
    QTest::newRow("no key") << 401 << false;
    QTest::newRow("wrong key") << 403 << false;
    QTest::newRow("gone") << 404 << false;
    QTest::newRow("too large") << 413 << false;
    QTest::newRow("not a video") << 415 << false;
    QTest::newRow("over a limit") << 429 << false;
    QTest::newRow("no content") << 204 << false;
}

void TestResumableRules::retryableStatuses()
{
    QFETCH(int, status);
    QFETCH(bool, retryable);
    QCOMPARE(isRetryable(status), retryable);
}

// judgeUploadAnswer sorts a finished request into one of four kinds. A 200 is an Answer whose text
// is the body read one byte per character, so byte 0xE9 becomes one Latin-1 character. A 401 or
// 429 is a Refusal carrying the body's first line, or empty text when the body is an HTML page or
// 400 bytes long. A 415 is a Failure that quotes the status and reason. Failures without a usable
// reason, and status 0, fall back to the network words.
void TestResumableRules::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("canceled");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    using Kind = UploadAnswer::Kind;
    // This must equal the text that answers() passes to judgeUploadAnswer, since several rows
    // expect it back unchanged.
    const QString words = QStringLiteral("network words");
    QTest::newRow("link") << 200 << false << false << QByteArray("https://v.example/v/1") << int(Kind::Answer)
                          << QStringLiteral("https://v.example/v/1");
    QTest::newRow("bytes one per character")
        << 200 << false << false << QByteArray("caf\xe9") << int(Kind::Answer) << QString::fromLatin1("caf\xe9");
    QTest::newRow("no key") << 401 << true << false << QByteArray("An upload key is needed.\n") << int(Kind::Refusal)
                            << QStringLiteral("An upload key is needed.");
    QTest::newRow("over a limit, first line") << 429 << true << false << QByteArray("Quota used up.\nmore")
                                              << int(Kind::Refusal) << QStringLiteral("Quota used up.");
    QTest::newRow("a page is no reason") << 429 << true << false << QByteArray("<html>busy</html>")
                                         << int(Kind::Refusal) << QString();
    QTest::newRow("too long is no reason")
        << 401 << true << false << QByteArray(400, 'x') << int(Kind::Refusal) << QString();
    QTest::newRow("not a video: the service's reason")
        << 415 << true << false << QByteArray("Only MP4.\n") << int(Kind::Failure)
        << QStringLiteral("The upload service answered 415: Only MP4.");
    QTest::newRow("server error without a reason")
        << 500 << true << false << QByteArray() << int(Kind::Failure) << words;
    QTest::newRow("a page from a proxy") << 502 << true << false << QByteArray("<html>bad gateway</html>")
                                         << int(Kind::Failure) << words;
    // With status 0, the canceled flag alone decides the kind: NoAnswer when the request was not
    // canceled, Failure when it was.
    QTest::newRow("broken connection") << 0 << true << false << QByteArray() << int(Kind::NoAnswer) << words;
    QTest::newRow("timed out or aborted") << 0 << true << true << QByteArray() << int(Kind::Failure) << words;
}

void TestResumableRules::answers()
{
    QFETCH(int, status);
    QFETCH(bool, failed);
    QFETCH(bool, canceled);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const UploadAnswer answer = judgeUploadAnswer(status, failed, canceled, QStringLiteral("network words"), body);
    QCOMPARE(int(answer.kind), kind);
    QCOMPARE(answer.text, text);
    // Every row also expects the status to come back in httpStatus exactly as it was given,
    // including 0.
    QCOMPARE(answer.httpStatus, status);
}

QTEST_GUILESS_MAIN(TestResumableRules)
#include "tst_resumablerules.moc"
