// One set of checks for every place videos can live: the data folder and an
// S3 bucket on the test cluster's radosgw. Each behaviour runs as a row per
// backend; the S3 address rules and answer reading are plain tables.

#include "FolderStorage.h"
#include "S3PartialUploads.h"
#include "S3Storage.h"
#include "S3TestSupport.h"
#include "UploadFile.h"
#include "VideoId.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>

using namespace server;

namespace {

// Parts as small as the store allows, so a few MiB take the multipart road.
constexpr std::uint64_t kSmallPart = 5ull * 1024 * 1024;

QByteArray randomBytes(qsizetype n)
{
    // Fills the first n/4 whole 32-bit words with random values, then sets the 0 to 3 trailing
    // bytes to their own index. For example, n = 11 MiB + 3 gives 2883584 random words and a
    // 3-byte tail, and n = 0 fills nothing.
    QByteArray b(n, Qt::Uninitialized);
    // fillRange counts quint32 words, not bytes, so n/4 words cover exactly the first n/4*4 bytes,
    // and the loop below finishes the rest.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    for (qsizetype i = n / 4 * 4; i < n; ++i)
        b[i] = char(i);
    return b;
}

// A synced file in the storage's temporary folder, as uploads leave it.
std::filesystem::path writeUpload(const VideoStorage &storage, const QByteArray &bytes)
{
    // The file goes into the storage's own temporary folder with an .mp4 suffix, which is where
    // store() expects to find uploads.
    UploadFile f(storage.temporaryFolder(), ".mp4");
    // An empty path means the write or sync failed, and every caller checks for it with empty()
    // before storing.
    if (f.write(std::string_view(bytes.constData(), size_t(bytes.size()))) != 0 || f.sync() != 0)
        return {};
    // The file is closed and released before its path is returned, so the path names a finished
    // file that store() may move or leave for the caller.
    f.closeFile();
    f.release();
    return f.path();
}

QByteArray readRange(const StoredObject &o, std::uint64_t offset, std::uint64_t length)
{
    // Gathers the range in reads of at most 256 KiB and stops early if readAt returns 0, so a
    // short object shows up as a short result. For example, 600 KiB is read as 256 + 256 + 88 KiB.
    QByteArray out;
    QByteArray chunk(256 * 1024, '\0'); // what the HTTP session asks for
    while (std::uint64_t(out.size()) < length) {
        // Asks for whatever is smaller: a full chunk or what is still missing from the range.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(chunk.size(), length - out.size()));
        const std::size_t got = o.readAt(offset + out.size(), chunk.data(), want);
        if (got == 0)
            break;
        out.append(chunk.constData(), qsizetype(got));
    }
    return out;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and each _data slot supplies the
// rows for the slot of the same name. The S3 rows need m_s3 loaded by initTestCase.
class TestStorageConformance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void s3Addresses_data();
    void s3Addresses();
    void s3Answers();
    void putAndGetRanges_data();
    void putAndGetRanges();
    void removeAndMissing_data();
    void removeAndMissing();
    void failedPutLeavesNothing_data();
    void failedPutLeavesNothing();
    void unfinishedUploadsSwept();
    void resumablePartsInTheBucket();

private:
    std::unique_ptr<VideoStorage> make(const QString &backend, std::uint64_t partBytes = kSmallPart);
    QString pendingUploads(const VideoStorage &storage) const;

    S3TestEnv m_s3;
    // Every temporary folder stays alive until the test object is destroyed, so no storage
    // outlives the folder it writes into.
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
};

void TestStorageConformance::initTestCase()
{
    QString error;
    // If this fails, QtTest skips every test function, so no row runs without S3 settings.
    QVERIFY2(m_s3.load(error), qPrintable(error));
}

std::unique_ptr<VideoStorage> TestStorageConformance::make(const QString &backend, std::uint64_t partBytes)
{
    // Each call gets a fresh folder, and for S3 also a fresh bucket, so rows never see each
    // other's objects or uploads. partBytes matters only for the S3 backend.
    m_dirs.push_back(std::make_unique<QTemporaryDir>());
    const std::filesystem::path dir = m_dirs.back()->path().toStdString();
    if (backend == "folder")
        return std::make_unique<FolderStorage>(dir / "data");
    return std::make_unique<S3Storage>(m_s3.client(m_s3.newBucket(), partBytes), dir / "data");
}

// "KEY UPLOAD-ID" lines of the unfinished multipart uploads; empty for
// the folder backend, which has none.
QString TestStorageConformance::pendingUploads(const VideoStorage &storage) const
{
    // A FolderStorage makes the cast null and the result empty. An S3Storage is asked for its open
    // uploads through its own client, so the answer covers that storage's bucket.
    const auto *s3 = dynamic_cast<const S3Storage *>(&storage);
    QString out;
    if (s3) {
        for (const S3PendingUpload &u : s3->client().listMultipartUploads(""))
            out += QString::fromStdString(u.key + " " + u.uploadId + "\n");
    }
    return out;
}

void TestStorageConformance::s3Addresses_data()
{
    // A row with an empty bucket is expected to be refused, and its other columns are then never
    // read.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("bucket"); // empty: refused
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("region");
    QTest::addColumn<qulonglong>("partMb");
    const QString ep = "endpoint=http://127.0.0.1:7480";
    // part-mb is in MiB, so 16 is expected to become 16 × 1024 × 1024 bytes.
    QTest::newRow("full") << "s3://videos?" + ep + "&region=eu-west-1&part-mb=16"
                          << "videos"
                          << "http://127.0.0.1:7480"
                          << "eu-west-1" << 16ull;
    // Without region or part-mb, the parser is expected to fall back to us-east-1 and 64 MiB. It
    // must also drop the endpoint's trailing slash.
    QTest::newRow("defaults") << "s3://my.videos-1?endpoint=https://s3.example.org/"
                              << "my.videos-1"
                              << "https://s3.example.org"
                              << "us-east-1" << 64ull;
    // The endpoint is percent-decoded before it is checked, and the brackets of the IPv6 host
    // survive.
    QTest::newRow("encoded endpoint") << "s3://abc?endpoint=http%3A%2F%2F[::1]%3A9000"
                                      << "abc"
                                      << "http://[::1]:9000"
                                      << "us-east-1" << 64ull;
    QTest::newRow("no endpoint") << "s3://videos?region=x"
                                 << ""
                                 << ""
                                 << "" << 0ull;
    // An endpoint must be a bare http or https origin, so this row and the next two, with a path,
    // credentials or another scheme, are refused.
    QTest::newRow("endpoint with a path") << "s3://videos?endpoint=http://h/other"
                                          << ""
                                          << ""
                                          << "" << 0ull;
    QTest::newRow("endpoint with credentials") << "s3://videos?endpoint=http://a:b@h"
                                               << ""
                                               << ""
                                               << "" << 0ull;
    QTest::newRow("ftp endpoint") << "s3://videos?endpoint=ftp://h"
                                  << ""
                                  << ""
                                  << "" << 0ull;
    // This row and the next three break bucket name rules: a slash, an upper-case letter, fewer
    // than three characters, or a trailing hyphen.
    QTest::newRow("bucket with a slash") << "s3://a/b?" + ep << ""
                                         << ""
                                         << "" << 0ull;
    QTest::newRow("bucket upper case") << "s3://Videos?" + ep << ""
                                       << ""
                                       << "" << 0ull;
    QTest::newRow("bucket too short") << "s3://ab?" + ep << ""
                                      << ""
                                      << "" << 0ull;
    QTest::newRow("bucket ends with a hyphen") << "s3://abc-?" + ep << ""
                                               << ""
                                               << "" << 0ull;
    QTest::newRow("region with a slash") << "s3://abc?" + ep + "&region=a/b"
                                         << ""
                                         << ""
                                         << "" << 0ull;
    // This row and the next sit just outside the part sizes the rows name as the store's limits,
    // at 4 MiB and 5121 MiB.
    QTest::newRow("parts under the store's minimum") << "s3://abc?" + ep + "&part-mb=4"
                                                     << ""
                                                     << ""
                                                     << "" << 0ull;
    QTest::newRow("parts over the store's maximum") << "s3://abc?" + ep + "&part-mb=5121"
                                                    << ""
                                                    << ""
                                                    << "" << 0ull;
    QTest::newRow("not s3") << "/srv/videos"
                            << ""
                            << ""
                            << "" << 0ull;
}

void TestStorageConformance::s3Addresses()
{
    QFETCH(QString, address);
    QFETCH(QString, bucket);
    std::string error;
    const auto loc = parseS3Location(address.toStdString(), error);
    // A refused address must give both no location and a non-empty error, so a silent failure also
    // fails the row.
    if (bucket.isEmpty()) {
        QVERIFY(!loc);
        QVERIFY(!error.empty());
        return;
    }
    QVERIFY2(loc, error.c_str());
    QFETCH(QString, endpoint);
    QFETCH(QString, region);
    QFETCH(qulonglong, partMb);
    QCOMPARE(QString::fromStdString(loc->bucket), bucket);
    QCOMPARE(QString::fromStdString(loc->endpoint), endpoint);
    QCOMPARE(QString::fromStdString(loc->region), region);
    // partMb is turned into bytes in the same way as the parser, for example 64 × 1048576 =
    // 67108864.
    QCOMPARE(loc->partBytes, partMb * 1024 * 1024);
}

void TestStorageConformance::s3Answers()
{
    // The listing holds escaped entities, two Contents elements (one with nested fields) and a
    // token with / and =, so decoding and nesting are both checked.
    const std::string list =
        "<ListBucketResult><IsTruncated>true</IsTruncated><Contents><Key>videos/a&amp;b.mp4</Key>"
        "<LastModified>2026-03-01T12:30:15.000Z</LastModified><ETag>&quot;x&quot;</ETag></Contents>"
        "<Contents><Key>videos/c.jpg</Key></Contents><NextContinuationToken>t/1=</NextContinuationToken>"
        "</ListBucketResult>";
    // xmlValues returns the inner text of each element with that tag. The Contents texts are
    // searched again for their own fields.
    const auto contents = xmlValues(list, "Contents");
    QCOMPARE(contents.size(), size_t(2));
    // The &amp; and &quot; entities must come back decoded, as & and a double quote.
    QCOMPARE(xmlValues(contents[0], "Key"), std::vector<std::string> {"videos/a&b.mp4"});
    QCOMPARE(xmlValues(contents[0], "ETag"), std::vector<std::string> {"\"x\""});
    QCOMPARE(xmlValues(list, "NextContinuationToken"), std::vector<std::string> {"t/1="});
    QVERIFY(xmlValues(list, "Missing").empty());
    // An opening tag without its closing tag yields nothing rather than the rest of the text.
    QVERIFY(xmlValues("<Key>unclosed", "Key").empty());
    // The result is whole seconds since the Unix epoch, and the millisecond fraction is dropped.
    // An impossible month or free text gives nullopt.
    QCOMPARE(parseIsoTime("2026-03-01T12:30:15.000Z"), std::optional<std::int64_t>(1772368215));
    QCOMPARE(parseIsoTime("1970-01-01T00:00:00Z"), std::optional<std::int64_t>(0));
    QCOMPARE(parseIsoTime("2026-13-01T12:30:15Z"), std::nullopt);
    QCOMPARE(parseIsoTime("yesterday"), std::nullopt);
}

void TestStorageConformance::putAndGetRanges_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<qint64>("size");
    // The sizes sit around kSmallPart. 70000 bytes goes in a single request, exactly 5 MiB is one
    // part, 2 × 5 MiB + 12345 is two full parts and a remainder, and 0 is an empty object. The
    // folder row of 11 MiB + 3 also covers randomBytes' odd tail.
    QTest::newRow("folder, small") << "folder" << qint64(70000);
    QTest::newRow("folder, a few MiB") << "folder" << qint64(11 * 1024 * 1024 + 3);
    QTest::newRow("s3, one PUT") << "s3" << qint64(70000);
    QTest::newRow("s3, exactly one part") << "s3" << qint64(kSmallPart);
    QTest::newRow("s3, three parts") << "s3" << qint64(2 * kSmallPart + 12345);
    QTest::newRow("s3, empty") << "s3" << qint64(0);
}

// What goes in comes back whole and in any range; the local file is taken
// over; the read window of a reader is no limit on what it reads.
void TestStorageConformance::putAndGetRanges()
{
    QFETCH(QString, backend);
    QFETCH(qint64, size);
    const auto storage = make(backend);
    const QByteArray bytes = randomBytes(size);
    const std::filesystem::path local = writeUpload(*storage, bytes);
    QVERIFY(!local.empty());
    const std::string id = newVideoId();
    storage->store(local, id, ObjectKind::Video);
    // store() takes over the local file, so it must be gone afterwards.
    QVERIFY(!std::filesystem::exists(local));
    // Only the video was stored, so the poster of the same id must not open.
    QVERIFY(!storage->open(id, ObjectKind::Poster));

    const auto object = storage->open(id, ObjectKind::Video);
    QVERIFY(object);
    QCOMPARE(object->size(), std::uint64_t(size));
    // The modification time may differ from this host's clock by up to 600 seconds, which allows
    // for clock drift between the test host and the store.
    QVERIFY(std::abs(object->modifiedUnix() - std::int64_t(std::time(nullptr))) < 600);
    QVERIFY(readRange(*object, 0, size) == bytes);
    const std::uint64_t n = std::uint64_t(size);
    // For n = 70000 the ranges are 35000+1, 69990+10, 23333+23333 and 100+17500, and
    // kSmallPart-5+10 is skipped. For the three-part row, that range crosses the first part
    // boundary.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {n / 2, 1}, {n > 10 ? n - 10 : 0, 10}, {n / 3, n / 3}, {kSmallPart - 5, 10}, {n > 100 ? 100 : 0, n / 4}};
    for (const auto &[first, length] : ranges) {
        // Ranges past the end are skipped. With n = 0 only the empty range 0+0 remains, and it
        // must read back empty.
        if (first + length > n)
            continue;
        QVERIFY2(readRange(*object, first, length) == bytes.mid(qsizetype(first), qsizetype(length)),
                 qPrintable(QStringLiteral("range %1+%2").arg(first).arg(length)));
    }
    char c = 0;
    // A read that starts exactly at the end returns 0 bytes, which is also what ends readRange's
    // loop.
    QCOMPARE(object->readAt(n, &c, 1), size_t(0));
    // A successful store leaves no open multipart upload behind, even when it used parts.
    QCOMPARE(pendingUploads(*storage), QString());
}

void TestStorageConformance::removeAndMissing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("folder") << "folder";
    QTest::newRow("s3") << "s3";
}

void TestStorageConformance::removeAndMissing()
{
    QFETCH(QString, backend);
    const auto storage = make(backend);
    // An unknown id, a path-like id and an empty id must all open to nothing rather than reach
    // outside the storage.
    QVERIFY(!storage->open(newVideoId(), ObjectKind::Video));
    QVERIFY(!storage->open("../../etc/passwd", ObjectKind::Video));
    QVERIFY(!storage->open("", ObjectKind::Poster));
    // If remove() threw here, QtTest would fail the row, so removing something that is absent has
    // to be quiet.
    storage->remove(newVideoId()); // nothing there: no error

    const std::string kept = newVideoId(), gone = newVideoId();
    // Each id gets a video and a poster, so one remove() is shown to take both kinds of object.
    for (const std::string &id : {kept, gone}) {
        storage->store(writeUpload(*storage, "video " + QByteArray::fromStdString(id)), id, ObjectKind::Video);
        storage->store(writeUpload(*storage, "poster"), id, ObjectKind::Poster);
    }
    storage->remove(gone);
    QVERIFY(!storage->open(gone, ObjectKind::Video));
    QVERIFY(!storage->open(gone, ObjectKind::Poster));
    // A second remove of the same id must be as quiet as the first.
    storage->remove(gone);
    const auto other = storage->open(kept, ObjectKind::Video);
    QVERIFY(other);
    // The video's content includes its id, so a mix-up between the two ids would show here.
    QCOMPARE(readRange(*other, 0, other->size()), "video " + QByteArray::fromStdString(kept));
    QVERIFY(storage->open(kept, ObjectKind::Poster));
}

void TestStorageConformance::failedPutLeavesNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("fault");
    // The fault string selects how failedPutLeavesNothing breaks the store for that row.
    QTest::newRow("folder, no room for the video's folder") << "folder"
                                                            << "blocked folder";
    QTest::newRow("s3, parts the store refuses at completion") << "s3"
                                                               << "parts too small";
    QTest::newRow("s3, wrong secret") << "s3"
                                      << "wrong secret";
    QTest::newRow("s3, nothing listening") << "s3"
                                           << "unreachable";
    QTest::newRow("s3, no such bucket") << "s3"
                                        << "no bucket";
}

// A store that fails throws, keeps nothing visible under the name, and
// leaves no unfinished upload behind; the local file stays the caller's.
void TestStorageConformance::failedPutLeavesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, fault);
    const std::string id = newVideoId();
    // At 3 MiB + 17 the video fits in one 5 MiB part. It only goes to several parts in the row
    // that lowers partBytes to 1 MiB, which gives three full parts and a 17-byte part.
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17);
    std::unique_ptr<VideoStorage> storage;
    // The inspector uses its own local folder, so its checks never touch the failing storage's
    // files.
    std::unique_ptr<VideoStorage> inspector; // sees the bucket with working settings
    m_dirs.push_back(std::make_unique<QTemporaryDir>());
    const std::filesystem::path dir = m_dirs.back()->path().toStdString();
    if (fault == "blocked folder") {
        auto folder = std::make_unique<FolderStorage>(dir / "data");
        // A file where the video's folder would go.
        std::filesystem::create_directories(dir / "data/videos" / id.substr(0, 2));
        // The video's folder path is built from the id's first two and next two characters. A
        // plain file is put where that folder would go, so the store cannot create it.
        std::ofstream(dir / "data/videos" / id.substr(0, 2) / id.substr(2, 2)) << "in the way";
        storage = std::move(folder);
    } else {
        // The no-bucket row names a bucket that is never made, and it gets no inspector because
        // there is nothing to look into.
        const QString bucket = fault == "no bucket" ? QStringLiteral("vl-never-made") : m_s3.newBucket();
        S3Location loc = m_s3.location(bucket, kSmallPart);
        S3Credentials keys {m_s3.accessKey.toStdString(), m_s3.secretKey.toStdString()};
        if (fault == "parts too small")
            loc.partBytes = 1024 * 1024;
        else if (fault == "wrong secret")
            keys.secretKey = "not-the-secret";
        else if (fault == "unreachable")
            loc.endpoint = "http://127.0.0.1:1";
        storage = std::make_unique<S3Storage>(S3Client(loc, keys), dir / "data");
        if (fault != "no bucket")
            inspector = std::make_unique<S3Storage>(m_s3.client(bucket), dir / "inspect");
    }
    const std::filesystem::path local = writeUpload(*storage, bytes);
    bool unavailable = false;
    // Any std::exception satisfies the macro. The inner catch only records whether it was a
    // StorageUnavailable and then rethrows it.
    QVERIFY_THROWS_EXCEPTION(std::exception, {
        try {
            storage->store(local, id, ObjectKind::Video);
        } catch (const StorageUnavailable &) {
            unavailable = true;
            throw;
        }
    });
    // Every S3 fault must be reported as StorageUnavailable, and the blocked folder fault must not
    // be.
    QCOMPARE(unavailable, backend == "s3");
    // A failed store leaves the local file with the caller.
    QVERIFY(std::filesystem::exists(local));
    if (fault == "blocked folder")
        QVERIFY(!storage->open(id, ObjectKind::Video));
    if (inspector) {
        QVERIFY(!inspector->open(id, ObjectKind::Video));
        QCOMPARE(pendingUploads(*inspector), QString());
    }
    // The temporary folder holds the caller's file and nothing else.
    int entries = 0;
    // The only entry left must be the caller's upload, with no partial copies or upload notes.
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(storage->temporaryFolder()))
        ++entries;
    QCOMPARE(entries, 1);
}

// An instance that died while storing in parts left its upload open; the
// next start aborts it. Someone else's young upload is left alone.
void TestStorageConformance::unfinishedUploadsSwept()
{
    const QString bucket = m_s3.newBucket();
    const S3Client client = m_s3.client(bucket, kSmallPart);
    m_dirs.push_back(std::make_unique<QTemporaryDir>());
    const std::filesystem::path data = std::filesystem::path(m_dirs.back()->path().toStdString()) / "data";
    S3Storage storage(client, data);
    // Two uploads are opened straight on the store. Only ours gets a note in the temporary folder,
    // in the "KEY UPLOAD-ID" form, and that note is what tells a sweep which upload is its own.
    const std::string ours = S3Storage::keyOf(newVideoId(), ObjectKind::Video);
    const std::string theirs = S3Storage::keyOf(newVideoId(), ObjectKind::Video);
    const std::string ourId = client.createMultipartUpload(ours);
    const std::string theirId = client.createMultipartUpload(theirs);
    std::ofstream(storage.temporaryFolder() / "x.s3upload") << ours << ' ' << ourId << '\n';
    // A half-written local upload of the kind a crash leaves behind.
    std::ofstream(storage.temporaryFolder() / "upload-abc.mp4") << "half an upload";
    QCOMPARE(client.listMultipartUploads("").size(), size_t(2));

    // A start while the store is out of reach clears the local leftovers
    // but keeps the note of the open upload for a later start.
    S3Location away = client.location();
    // Port 1 on localhost has nothing listening, so this storage reaches its local folder but not
    // the store.
    away.endpoint = "http://127.0.0.1:1";
    S3Storage(S3Client(away, {m_s3.accessKey.toStdString(), m_s3.secretKey.toStdString()}), data).removeLeftovers();
    // The local leftover goes even when the store is unreachable, but the note must stay, or the
    // open upload could never be aborted later.
    QVERIFY(!std::filesystem::exists(storage.temporaryFolder() / "upload-abc.mp4"));
    QVERIFY(std::filesystem::exists(storage.temporaryFolder() / "x.s3upload"));
    QCOMPARE(client.listMultipartUploads("").size(), size_t(2));

    // With the store reachable, the sweep aborts the upload named in the note and deletes the
    // note. The other upload has no note and is young, so it stays.
    storage.removeLeftovers();
    const auto left = client.listMultipartUploads("");
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left[0].key, theirs);
    QVERIFY(std::filesystem::is_empty(storage.temporaryFolder()));
    // Objects younger than the sweep age are not offered for removal.
    storage.store(writeUpload(storage, "fresh"), newVideoId(), ObjectKind::Video);
    // The object was just stored, so it is younger than the sweep age and must not be listed for
    // removal.
    QVERIFY(storage.storedIds().empty());
    // The other upload is aborted by hand so that the bucket is left with nothing open.
    client.abortMultipartUpload(theirs, theirId);
}

// A resumable upload's pieces in the bucket: a whole piece becomes a part,
// a cut one nothing; the parts join into the bytes sent, in order; what is
// left of an upload goes with it, and a staging upload without a record
// only once it is older than any record can be.
void TestStorageConformance::resumablePartsInTheBucket()
{
    const QString bucket = m_s3.newBucket();
    const S3Client client = m_s3.client(bucket, kSmallPart);
    m_dirs.push_back(std::make_unique<QTemporaryDir>());
    const std::filesystem::path local(m_dirs.back()->path().toStdString());
    // begin(), append(), keep(), assemble() and remove() all take the same hash, and they pass
    // along a state string that begin() creates and keep() rewrites.
    server::S3PartialUploads partial(client, local);
    const std::string hash(64, 'c');
    std::string state = partial.begin(hash);
    // One minimum part plus 1000 bytes, which yields one full part and a short last part.
    QByteArray bytes(int(server::S3PartialUploads::kMinPartBytes) + 1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    const int first = int(server::S3PartialUploads::kMinPartBytes);
    // Each call writes a single piece and keeps it as whole or cut. It returns what the writer
    // reports as kept, or all ones if the write or the keep fails.
    auto send = [&](const QByteArray &piece, bool whole) {
        auto writer = partial.append(hash, state, 0);
        if (writer->write(std::string_view(piece.constData(), std::size_t(piece.size()))) != 0
            || writer->keep(whole, state) != 0)
            return std::uint64_t(-1);
        return writer->kept();
    };
    // Half a part marked as cut is kept as nothing, so the next piece starts again from the
    // beginning.
    QCOMPARE(send(bytes.left(first / 2), false), std::uint64_t(0));
    QCOMPARE(send(bytes.left(first), true), std::uint64_t(first));
    // Only the 1000 new bytes are sent here. Because it is the last piece, it may be shorter than
    // the minimum part size.
    QCOMPARE(send(bytes.mid(first), true), std::uint64_t(bytes.size() - first));
    // The pieces went to the bucket, so nothing is staged locally.
    QVERIFY(std::filesystem::is_empty(local));
    // assemble() joins the parts in order into a local file, which must match the bytes sent
    // exactly.
    const std::filesystem::path whole = partial.assemble(hash, state, std::uint64_t(bytes.size()));
    QFile f(QString::fromStdString(whole.string()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == bytes);
    // release() removes the assembled local file, which leaves the folder empty again.
    partial.release(hash);
    QVERIFY(std::filesystem::is_empty(local));
    // A completion tried again finds the parts joined already.
    partial.assemble(hash, state, std::uint64_t(bytes.size()));
    partial.release(hash);
    // remove() deletes what is left of the upload, so nothing stays under partial/.
    partial.remove(hash, state);
    QVERIFY(client.listObjects("partial/").empty());

    const std::string orphan(64, 'd');
    // The state returned by begin() is thrown away, so this staging upload has no record.
    partial.begin(orphan);
    const std::int64_t now = std::int64_t(std::time(nullptr));
    // A cutoff an hour ago is older than the upload that was just begun, so the upload is kept. A
    // cutoff a minute ahead is newer, so the upload is aborted.
    partial.removeOrphans(now - 3600);
    QCOMPARE(client.listMultipartUploads("partial/").size(), std::size_t(1));
    partial.removeOrphans(now + 60);
    QVERIFY(client.listMultipartUploads("partial/").empty());
}

// Runs the tests without a GUI application. The moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStorageConformance)
#include "tst_storageconformance.moc"
