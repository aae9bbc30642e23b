// The list of videos behaves the same in SQLite and in PostgreSQL: every
// case runs against both, on real databases (PostgreSQL from the private
// cluster of with-postgres.sh), several stores on one database standing in
// for several instances of the service.

#include "ExpirySweep.h"
#include "FolderStorage.h"
#include "MetadataTestSupport.h"
#include "Migrations.h"
#include "PostgresMetadataStore.h"
#include "ServerConfig.h"
#include "SqliteMetadataStore.h"

#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

using server::MetadataStore;
using server::VideoRecord;

namespace {

// Enough rows that two sweepers overlap, and more than one batch.
constexpr int kExpiredVideos = 60;
constexpr int kSweepBatch = 25;
// A sweeper that finds the lease taken tries again; a fault that removes
// nothing must end the test, not hang it.
constexpr int kMaxSweepPasses = 5000;
// Stores opened at once on one empty database.
constexpr int kConcurrentStarts = 8;
// Threads sharing one store, as the service's network and blocking threads
// do, and the rows each writes and reads back.
constexpr int kThreads = 8;
constexpr int kRowsPerThread = 25;

VideoRecord record(const std::string &id, std::int64_t created)
{
    VideoRecord r;
    r.id = id;
    r.tokenHash = std::string(64, 'a');
    r.bytes = 5'000'000'000ULL; // beyond 32 bits
    r.width = 1920;
    r.height = 1080;
    r.durationMs = 3'600'123;
    r.createdUnix = created;
    r.hasPoster = true;
    return r;
}

// A 22-character ID as the service makes them.
std::string idNumber(int n)
{
    std::string id = "Video" + std::to_string(n);
    id.resize(22, 'x');
    return id;
}

// The real folder storage, counting which videos it was told to remove.
class CountingStorage : public server::FolderStorage
{
public:
    using FolderStorage::FolderStorage;
    void remove(std::string_view id) override
    {
        FolderStorage::remove(id);
        std::lock_guard lock(m_mutex);
        ++m_removed[std::string(id)];
    }
    std::map<std::string, int> removed()
    {
        std::lock_guard lock(m_mutex);
        return m_removed;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_removed;
};

void storeObject(server::FolderStorage &storage, const std::string &id)
{
    const std::filesystem::path tmp = storage.temporaryFolder() / (id + ".part");
    QFile f(QString::fromStdString(tmp.string()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a real video, only bytes to remove");
    f.close();
    storage.store(tmp, id, server::ObjectKind::Video);
}

// The first number the test's own query answers; -1 for none.
qint64 scalar(const TestDatabase &db, const std::string &sql) { return db.query(sql).value_or(-1); }

} // namespace

class TestMetadataConformance : public QObject
{
    Q_OBJECT

private slots:
    void addFindRemove_data() { backends(); }
    void addFindRemove();
    void oneStoreManyThreads_data() { backends(); }
    void oneStoreManyThreads();
    void createdBefore_data() { backends(); }
    void createdBefore();
    void migrationsFromEmptyAndAgain_data() { backends(); }
    void migrationsFromEmptyAndAgain();
    void newerSchemaIsRefused_data() { backends(); }
    void newerSchemaIsRefused();
    void instancesStartingTogether_data() { backends(); }
    void instancesStartingTogether();
    void sweepLease_data() { backends(); }
    void sweepLease();
    void twoSweepersRemoveEachVideoOnce_data() { backends(); }
    void twoSweepersRemoveEachVideoOnce();
    void staleListRemovesNothing_data() { backends(); }
    void staleListRemovesNothing();
    void uploadKeys_data() { backends(); }
    void uploadKeys();
    void videosByKey_data() { backends(); }
    void videosByKey();
    void resumableRecords_data() { backends(); }
    void resumableRecords();
    void unversionedSqliteFileIsAdopted();
    void postgresErrorsHidePassword();
    void maskedAddresses_data();
    void maskedAddresses();
    void metadataSetting_data();
    void metadataSetting();

private:
    void backends();
    std::unique_ptr<TestDatabase> freshDatabase();
};

void TestMetadataConformance::backends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

std::unique_ptr<TestDatabase> TestMetadataConformance::freshDatabase()
{
    QFETCH(QString, backend);
    QString error;
    auto db = TestDatabase::create(backend, error);
    if (!db)
        qWarning("%s", qPrintable(error));
    return db;
}

void TestMetadataConformance::addFindRemove()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const auto store = db->open();
    QCOMPARE(store->count(), qint64(0));
    VideoRecord a = record(idNumber(1), 1'700'000'000);
    VideoRecord b = record(idNumber(2), 1'700'000'001);
    b.hasPoster = false;
    b.bytes = 1;
    store->add(a);
    store->add(b);
    QCOMPARE(store->count(), qint64(2));

    const auto found = store->find(a.id);
    QVERIFY(found);
    QCOMPARE(found->id, a.id);
    QCOMPARE(found->tokenHash, a.tokenHash);
    QCOMPARE(found->bytes, a.bytes);
    QCOMPARE(found->width, a.width);
    QCOMPARE(found->height, a.height);
    QCOMPARE(found->durationMs, a.durationMs);
    QCOMPARE(found->createdUnix, a.createdUnix);
    QCOMPARE(found->hasPoster, true);
    QCOMPARE(store->find(b.id)->hasPoster, false);
    QVERIFY(!store->find(idNumber(3)));
    // Text that would change a spliced statement is only a value.
    QVERIFY(!store->find("x' OR '1'='1"));

    // The same ID twice is refused and keeps the first row.
    VideoRecord clash = record(a.id, 1);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store->add(clash));
    QCOMPARE(store->find(a.id)->createdUnix, a.createdUnix);

    QVERIFY(store->remove(a.id));
    QVERIFY(!store->remove(a.id));
    QVERIFY(!store->find(a.id));
    QCOMPARE(store->count(), qint64(1));
    // What one instance wrote, another sees.
    QCOMPARE(db->open()->find(b.id)->bytes, std::uint64_t(1));
}

void TestMetadataConformance::oneStoreManyThreads()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const auto store = db->open();
    std::latch ready(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.arrive_and_wait();
            try {
                for (int i = 0; i < kRowsPerThread; ++i) {
                    const std::string id = idNumber(t * 1000 + i);
                    store->add(record(id, t));
                    const auto back = store->find(id);
                    if (!back || back->id != id || back->createdUnix != t)
                        throw std::runtime_error("read back another row than " + id);
                    if (i % 2 == 0 && !store->remove(id))
                        throw std::runtime_error("could not remove " + id);
                }
            } catch (const std::exception &e) {
                errors[std::size_t(t)] = e.what();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const std::string &e : errors)
        QVERIFY2(e.empty(), e.c_str());
    QCOMPARE(store->count(), qint64(kThreads * (kRowsPerThread / 2)));
}

void TestMetadataConformance::createdBefore()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const auto store = db->open();
    for (int i : {5, 1, 4, 2, 3})
        store->add(record(idNumber(i), 1000 + i));
    using Ids = std::vector<std::string>;
    QCOMPARE(store->createdBefore(1004, 10), (Ids {idNumber(1), idNumber(2), idNumber(3)}));
    QCOMPARE(store->createdBefore(1004, 2), (Ids {idNumber(1), idNumber(2)}));
    QCOMPARE(store->createdBefore(1001, 10), Ids {});
    QCOMPARE(store->createdBefore(2000, 10).size(), std::size_t(5));
}

void TestMetadataConformance::migrationsFromEmptyAndAgain()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const qint64 steps = qint64(server::migrations().size());
    db->open()->add(record(idNumber(1), 1));
    QCOMPARE(scalar(*db, "SELECT MAX(version) FROM schema_version"), qint64(server::latestSchemaVersion()));
    QCOMPARE(scalar(*db, "SELECT COUNT(*) FROM schema_version"), steps);
    // A second start applies nothing again and keeps the rows.
    const auto again = db->open();
    QCOMPARE(scalar(*db, "SELECT COUNT(*) FROM schema_version"), steps);
    QVERIFY(again->find(idNumber(1)));
}

void TestMetadataConformance::newerSchemaIsRefused()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    db->open()->add(record(idNumber(1), 1));
    db->query("INSERT INTO schema_version (version, applied) VALUES ($1, 0)",
              {std::to_string(server::latestSchemaVersion() + 1)});
    try {
        db->open();
        QFAIL("a database from a newer program was opened");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QByteArray(e.what()).contains("newer"), e.what());
    }
    // Nothing was changed by the refused start.
    QCOMPARE(scalar(*db, "SELECT COUNT(*) FROM videos"), qint64(1));
}

// Instances that start together on an empty database each end up with the
// whole schema, and every step is applied once.
void TestMetadataConformance::instancesStartingTogether()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    std::latch ready(kConcurrentStarts);
    std::vector<std::string> errors(kConcurrentStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kConcurrentStarts; ++i) {
        starts.emplace_back([&, i] {
            ready.arrive_and_wait();
            try {
                db->open()->add(record(idNumber(i), i));
            } catch (const std::exception &e) {
                errors[std::size_t(i)] = e.what();
            }
        });
    }
    for (std::thread &t : starts)
        t.join();
    for (const std::string &e : errors)
        QVERIFY2(e.empty(), e.c_str());
    QCOMPARE(scalar(*db, "SELECT COUNT(*) FROM schema_version"), qint64(server::migrations().size()));
    QCOMPARE(db->open()->count(), qint64(kConcurrentStarts));
}

void TestMetadataConformance::sweepLease()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const auto first = db->open();
    const auto second = db->open();
    {
        const auto held = first->trySweepLease();
        QVERIFY(held);
        QVERIFY(!second->trySweepLease());
        QVERIFY(!first->trySweepLease());
    }
    const auto next = second->trySweepLease();
    QVERIFY(next);
}

// Two instances sweep the same expired rows at the same time: every video
// is removed, each exactly once, and younger ones stay.
void TestMetadataConformance::twoSweepersRemoveEachVideoOnce()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    QTemporaryDir dataDir;
    CountingStorage storage(dataDir.filePath("data").toStdString());
    const auto seed = db->open();
    for (int i = 0; i < kExpiredVideos; ++i) {
        seed->add(record(idNumber(i), 100 + i));
        storeObject(storage, idNumber(i));
    }
    seed->add(record("YoungYoungYoungYoungYo", 5000));
    storeObject(storage, "YoungYoungYoungYoungYo");

    std::array<std::unique_ptr<MetadataStore>, 2> instances {db->open(), db->open()};
    std::array<std::size_t, 2> removed {0, 0};
    std::latch ready(2);
    std::vector<std::thread> sweepers;
    std::vector<std::string> errors(2);
    for (std::size_t i = 0; i < 2; ++i) {
        sweepers.emplace_back([&, i] {
            ready.arrive_and_wait();
            try {
                // A skipped pass (the other holds the lease) comes again,
                // as the timer would bring it, until the list is clear.
                for (int pass = 0; pass < kMaxSweepPasses && !instances[i]->createdBefore(1000, 1).empty(); ++pass) {
                    removed[i] += server::sweepExpired(
                                      *instances[i], storage, 1000, 1000, kSweepBatch, [] { return false; }, [] {})
                                      .removed;
                }
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
        });
    }
    for (std::thread &t : sweepers)
        t.join();
    QVERIFY2(errors[0].empty() && errors[1].empty(), (errors[0] + errors[1]).c_str());
    QCOMPARE(removed[0] + removed[1], std::size_t(kExpiredVideos));
    const auto counts = storage.removed();
    QCOMPARE(int(counts.size()), kExpiredVideos);
    for (const auto &[id, n] : counts)
        QVERIFY2(n == 1, id.c_str());
    QCOMPARE(seed->count(), qint64(1));
    QCOMPARE(storage.storedIds(), std::vector<std::string> {"YoungYoungYoungYoungYo"});
}

// An instance that listed videos another then removed (by the sweep or a
// deletion link) leaves their objects to the one that removed the rows.
void TestMetadataConformance::staleListRemovesNothing()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    QTemporaryDir dataDir;
    CountingStorage storage(dataDir.filePath("data").toStdString());
    const auto first = db->open();
    const auto second = db->open();
    for (int i = 0; i < 3; ++i) {
        first->add(record(idNumber(i), 10));
        storeObject(storage, idNumber(i));
    }
    const auto listed = first->createdBefore(1000, 10);
    QCOMPARE(listed.size(), std::size_t(3));
    QCOMPARE(server::sweepExpired(
                 *second, storage, 1000, 1000, kSweepBatch, [] { return false; }, [] {})
                 .removed,
             std::size_t(3));
    for (const std::string &id : listed)
        QVERIFY(!server::removeVideo(*first, storage, id));
    QCOMPARE(storage.removed().size(), std::size_t(3));
    for (const auto &[id, n] : storage.removed())
        QCOMPARE(n, 1);
}

// Data folders from before schema versions have the videos table and no
// schema_version: they are taken over with their rows.
// Keys are kept by name with their hash; a name stays taken after its key
// is revoked, and every instance sees a revocation at once.
void TestMetadataConformance::uploadKeys()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const auto store = db->open();
    const auto other = db->open();
    QVERIFY(store->keys().empty());
    QVERIFY(store->addKey({"phone", std::string(64, 'b'), 1'700'000'002, 0}));
    QVERIFY(store->addKey({"Laptop", std::string(64, 'a'), 1'700'000'001, 0}));
    QVERIFY(!store->addKey({"phone", std::string(64, 'c'), 1'700'000'003, 0}));
    // Text that would change a spliced statement is only a name.
    QVERIFY(store->addKey({"x' OR '1'='1", std::string(64, 'd'), 1'700'000'004, 0}));
    auto keys = other->keys();
    QCOMPARE(keys.size(), std::size_t(3));
    QCOMPARE(keys[0].name, std::string("Laptop"));
    QCOMPARE(keys[1].name, std::string("phone"));
    QCOMPARE(keys[1].keyHash, std::string(64, 'b'));
    QCOMPARE(keys[1].createdUnix, std::int64_t(1'700'000'002));
    QVERIFY(!keys[1].revoked());

    QVERIFY(store->revokeKey("phone", 1'700'000'100));
    QVERIFY(!store->revokeKey("phone", 1'700'000'200));
    QVERIFY(!store->revokeKey("nobody", 1'700'000'200));
    QVERIFY(!store->revokeKey("x' OR '1'='1' --", 1'700'000'200));
    keys = other->keys();
    QCOMPARE(keys[1].revokedUnix, std::int64_t(1'700'000'100));
    QVERIFY(!keys[0].revoked());
    QVERIFY(!keys[2].revoked());
    QVERIFY(!other->addKey({"phone", std::string(64, 'e'), 1'700'000'300, 0}));
}

// A resumable upload's record: read back as written, its offset moved only
// from where it is (of two instances taking the same bytes one wins), its
// answer recorded once, listed for the sweep once its time ran out.
void TestMetadataConformance::resumableRecords()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const auto store = db->open();
    server::ResumableRecord open;
    open.idHash = std::string(64, 'a');
    open.length = 5'000'000'000ULL; // beyond 32 bits
    open.createdUnix = 1000;
    open.expiresUnix = 1000 + 86400;
    open.storeState = "upload-id-1";
    server::ResumableRecord keyed = open;
    keyed.idHash = std::string(64, 'b');
    keyed.keyName = "laptop";
    keyed.expiresUnix = 500;
    store->addResumable(open);
    store->addResumable(keyed);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store->addResumable(open));

    const auto back = store->findResumable(open.idHash);
    QVERIFY(back);
    QCOMPARE(back->length, open.length);
    QCOMPARE(back->offset, std::uint64_t(0));
    QCOMPARE(back->expiresUnix, open.expiresUnix);
    QCOMPARE(back->storeState, open.storeState);
    QCOMPARE(back->keyName, std::string());
    QVERIFY(!back->finished());
    QCOMPARE(store->findResumable(keyed.idHash)->keyName, std::string("laptop"));
    QVERIFY(!store->findResumable("x' OR '1'='1"));

    const std::uint64_t step = 4'294'967'296ULL;
    QVERIFY(store->advanceResumable(open.idHash, 0, step, "upload-id-1\n\"etag\""));
    QVERIFY(!db->open()->advanceResumable(open.idHash, 0, 8, "lost"));
    QCOMPARE(store->findResumable(open.idHash)->offset, step);
    QCOMPARE(store->findResumable(open.idHash)->storeState, std::string("upload-id-1\n\"etag\""));

    QVERIFY(store->finishResumable(open.idHash, 200, "VideoIdOfTheUpload0000", "5ea1ed"));
    QVERIFY(!store->finishResumable(open.idHash, 415, "refused", ""));
    QVERIFY(!store->advanceResumable(open.idHash, step, open.length, ""));
    const auto done = db->open()->findResumable(open.idHash);
    QCOMPARE(done->outcomeStatus, 200);
    QCOMPARE(done->outcomeText, std::string("VideoIdOfTheUpload0000"));
    QCOMPARE(done->outcomeSecret, std::string("5ea1ed"));

    const auto expired = store->resumablesExpiredBefore(1000, 10);
    QCOMPARE(expired.size(), std::size_t(1));
    QCOMPARE(expired.front().idHash, keyed.idHash);
    QCOMPARE(store->resumablesExpiredBefore(1'000'000, 1).size(), std::size_t(1));
    QVERIFY(store->removeResumable(keyed.idHash));
    QVERIFY(!store->removeResumable(keyed.idHash));
    QVERIFY(!store->findResumable(keyed.idHash));
}

// Each video remembers the key it came with (none for open uploads); the
// quota adds up one key's videos from a given time on.
void TestMetadataConformance::videosByKey()
{
    const auto db = freshDatabase();
    QVERIFY(db);
    const auto store = db->open();
    VideoRecord open = record(idNumber(1), 1000);
    VideoRecord early = record(idNumber(2), 1001);
    early.keyName = "laptop";
    early.bytes = 300;
    VideoRecord late = record(idNumber(3), 2000);
    late.keyName = "laptop";
    late.bytes = 50;
    VideoRecord phone = record(idNumber(4), 2001);
    phone.keyName = "phone";
    for (const VideoRecord &r : {late, open, phone, early})
        store->add(r);
    QCOMPARE(store->find(open.id)->keyName, std::string());
    QCOMPARE(store->find(early.id)->keyName, std::string("laptop"));
    QCOMPARE(scalar(*db, "SELECT COUNT(*) FROM videos WHERE key_name IS NULL"), qint64(1));

    const auto ids = [](const std::vector<VideoRecord> &list) {
        std::vector<std::string> out;
        for (const VideoRecord &r : list)
            out.push_back(r.id);
        return out;
    };
    using Ids = std::vector<std::string>;
    QCOMPARE(ids(store->videos(std::nullopt)), (Ids {open.id, early.id, late.id, phone.id}));
    QCOMPARE(ids(store->videos(std::string("laptop"))), (Ids {early.id, late.id}));
    QCOMPARE(ids(store->videos(std::string("nobody"))), Ids {});
    QCOMPARE(store->videos(std::string("laptop")).front().bytes, std::uint64_t(300));

    QCOMPARE(store->bytesStoredWithKeySince("laptop", 0), std::uint64_t(350));
    QCOMPARE(store->bytesStoredWithKeySince("laptop", 1001), std::uint64_t(350));
    QCOMPARE(store->bytesStoredWithKeySince("laptop", 1002), std::uint64_t(50));
    QCOMPARE(store->bytesStoredWithKeySince("laptop", 2001), std::uint64_t(0));
    QCOMPARE(store->bytesStoredWithKeySince("phone", 0), phone.bytes);
    QCOMPARE(store->bytesStoredWithKeySince("nobody", 0), std::uint64_t(0));
}

void TestMetadataConformance::unversionedSqliteFileIsAdopted()
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("videos.sqlite").toStdString();
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const char *old = "CREATE TABLE videos (id TEXT PRIMARY KEY NOT NULL, token_hash TEXT NOT NULL,"
                          " bytes INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,"
                          " duration_ms INTEGER NOT NULL, created INTEGER NOT NULL,"
                          " has_poster INTEGER NOT NULL DEFAULT 0);"
                          "CREATE INDEX videos_created ON videos(created);"
                          "INSERT INTO videos VALUES ('OldOldOldOldOldOldOldO', 'h', 7, 320, 240, 2000, 99, 1);";
        QCOMPARE(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    server::SqliteMetadataStore store(file);
    const auto old = store.find("OldOldOldOldOldOldOldO");
    QVERIFY(old);
    QCOMPARE(old->bytes, std::uint64_t(7));
    QCOMPARE(old->keyName, std::string()); // from before upload keys: an open upload
    QCOMPARE(store.createdBefore(100, 10).size(), std::size_t(1));
}

// A wrong password or an unknown database fails the start with the
// database's own reason, and the message never holds the password.
void TestMetadataConformance::postgresErrorsHidePassword()
{
    const QString url = testPostgresUrl();
    QVERIFY2(!url.isEmpty(), "run the test through tests/server/with-postgres.sh");
    const QString hostPart = url.mid(url.lastIndexOf('@') + 1);
    const struct {
        QString address;
        QByteArray secret;
        QByteArray reason;
    } cases[] = {
        {"postgresql://vidlark:Wr0ngSecret@" + hostPart + "/postgres", "Wr0ngSecret", "password authentication failed"},
        {url + "/no_such_database", url.section(':', 2).section('@', 0, 0).toUtf8(), "no_such_database"},
        {"postgresql://vidlark@" + hostPart + "/postgres?password=Qu3rySecret", "Qu3rySecret",
         "password authentication failed"},
        // libpq quotes what it cannot decode, here the password.
        {"postgresql://vidlark:Pct%zzSecret@" + hostPart + "/postgres", "zzSecret", "not valid"},
        {"postgresql://vidlark@" + hostPart + "/postgres?password=Pct%zzSecret", "zzSecret", "not valid"},
    };
    for (const auto &c : cases) {
        try {
            server::PostgresMetadataStore store(c.address.toStdString());
            QFAIL("the store opened");
        } catch (const std::runtime_error &e) {
            const QByteArray text = e.what();
            QVERIFY2(!text.contains(c.secret), text.constData());
            QVERIFY2(text.contains(c.reason), text.constData());
            QVERIFY2(text.contains("***"), text.constData());
        }
    }
}

void TestMetadataConformance::maskedAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "postgresql://app:s3cret@db.example:5432/videos"
                                       << "postgresql://app:***@db.example:5432/videos";
    QTest::newRow("no password") << "postgresql://app@db.example/videos"
                                 << "postgresql://app@db.example/videos";
    QTest::newRow("port without user") << "postgres://db.example:5432/videos"
                                       << "postgres://db.example:5432/videos";
    QTest::newRow("raw @ and / in password") << "postgresql://app:p@ss/w@db/v"
                                             << "postgresql://app:***@db/v";
    QTest::newRow("password parameter") << "postgresql://app@db/v?sslmode=require&password=s3cret&connect_timeout=5"
                                        << "postgresql://app@db/v?sslmode=require&password=***&connect_timeout=5";
    QTest::newRow("both") << "postgresql://app:a@db/v?PassWord=b"
                          << "postgresql://app:***@db/v?PassWord=***";
    QTest::newRow("sqlite file") << "/srv/vidlark/videos.sqlite"
                                 << "/srv/vidlark/videos.sqlite";
}

void TestMetadataConformance::maskedAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(server::maskPassword(address.toStdString())), shown);
}

void TestMetadataConformance::metadataSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("sqlite") << "sqlite:/srv/v.sqlite" << true;
    QTest::newRow("postgresql") << "postgresql://app:s3cret@db/v" << true;
    QTest::newRow("postgres") << "postgres://app@db/v" << true;
    QTest::newRow("sqlite without file") << "sqlite:" << false;
    QTest::newRow("bare path") << "/srv/v.sqlite" << false;
    QTest::newRow("scheme mistyped") << "postgresq://app:s3cret@db/v" << false;
}

// A refused value is never echoed: it may hold a password.
void TestMetadataConformance::metadataSetting()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    const auto noFile = [](const std::string &) { return std::optional<std::string>(); };
    const auto out = server::parseServerConfig({"--metadata", value.toStdString()}, noFile, "/home/u", "");
    QCOMPARE(bool(out.config), accepted);
    if (accepted) {
        QCOMPARE(QString::fromStdString(out.config->metadata), value);
    } else {
        QVERIFY2(out.error.find("--metadata") != std::string::npos, out.error.c_str());
        QVERIFY2(out.error.find("s3cret") == std::string::npos, out.error.c_str());
    }
}

QTEST_GUILESS_MAIN(TestMetadataConformance)
#include "tst_metadataconformance.moc"
