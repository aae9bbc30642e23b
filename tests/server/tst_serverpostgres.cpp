// Several vidlark-server instances over one PostgreSQL database and one
// shared data folder, as they run behind a load balancer: real processes on
// 127.0.0.1, the database from the private cluster of with-postgres.sh.

#include "MetadataTestSupport.h"
#include "PgHandles.h"
#include "ServerTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

QByteArray idOf(const QByteArray &link) { return link.mid(link.lastIndexOf('/') + 1); }

// The password of the test cluster, which no log may show.
QByteArray clusterPassword()
{
    const QString url = testPostgresUrl();
    return url.section('@', 0, 0).section(':', 2).toUtf8();
}

// How many videos a log says its expiry sweeps removed.
int sweptInLog(const QByteArray &log)
{
    static const QRegularExpression line(QStringLiteral("expiry: removed (\\d+) videos"));
    int n = 0;
    for (auto it = line.globalMatch(QString::fromUtf8(log)); it.hasNext();)
        n += it.next().captured(1).toInt();
    return n;
}

} // namespace

class TestServerPostgres : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void twoInstancesShareOneList();
    void expirySweptOnceByTwoInstances();
    void databaseRestartIsOutlived();
    void databaseOutOfReach();
    void databaseProblemsStopTheStart_data();
    void databaseProblemsStopTheStart();
    void waitingLookupsLeaveTheNetworkThreadFree();

private:
    QStringList metadataArgs() const { return {"--metadata", QString::fromStdString(m_db->argument())}; }
    QByteArray upload(ServerProcess &s, QByteArray *deleteUrl = nullptr);
    void verifyLogHidesPassword(ServerProcess &s);

    QTemporaryDir m_fixtureDir;
    MediaFixtures m_media;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_dataDir;
};

void TestServerPostgres::initTestCase()
{
    QVERIFY2(!testPostgresUrl().isEmpty(), "run the test through tests/server/with-postgres.sh");
    QVERIFY(!clusterPassword().isEmpty());
    QVERIFY(m_media.make(m_fixtureDir.path()));
}

// Each case gets an empty database and an empty shared folder.
void TestServerPostgres::init()
{
    m_db.reset();
    QString error;
    m_db = TestDatabase::create("postgresql", error);
    QVERIFY2(m_db, qPrintable(error));
    m_dataDir = std::make_unique<QTemporaryDir>();
}

QByteArray TestServerPostgres::upload(ServerProcess &s, QByteArray *deleteUrl)
{
    const HttpResponse r =
        s.request("POST", "/upload.php?width=320&height=240",
                  {{"Content-Type", "multipart/form-data; boundary=Wq9OCivza"}}, programBody(m_media.mp4));
    if (deleteUrl)
        *deleteUrl = r.header("X-Delete-Url");
    return r.status == 200 ? idOf(r.body) : QByteArray();
}

void TestServerPostgres::verifyLogHidesPassword(ServerProcess &s)
{
    // The request lines come after the start; wait until they are read.
    QTRY_VERIFY(s.log().contains("/v/"));
    const QByteArray log = s.log();
    QVERIFY2(!log.contains(clusterPassword()), log.constData());
    QVERIFY2(log.contains("metadata in postgresql://vidlark:***@"), log.constData());
}

// Whatever instance the balancer picks serves, and deletes, every video.
void TestServerPostgres::twoInstancesShareOneList()
{
    const QString data = m_dataDir->filePath("data");
    ServerProcess first(metadataArgs(), data);
    ServerProcess second(metadataArgs(), data);
    QVERIFY2(first.started(), first.log().constData());
    QVERIFY2(second.started(), second.log().constData());

    QByteArray deleteUrl;
    const QByteArray id = upload(first, &deleteUrl);
    QVERIFY(!id.isEmpty());
    const QByteArray fromSecond = upload(second);
    QVERIFY(!fromSecond.isEmpty());

    QCOMPARE(second.request("GET", "/v/" + id + ".mp4").body, m_media.stored);
    const HttpResponse part = second.request("GET", "/v/" + id + ".mp4", {{"Range", "bytes=100-1099"}});
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body, m_media.stored.mid(100, 1000));
    QCOMPARE(second.request("GET", "/v/" + id).status, 200);
    QCOMPARE(first.request("GET", "/v/" + fromSecond + ".mp4").body, m_media.stored);
    QCOMPARE(m_db->open()->count(), qint64(2));

    // The deletion link names the first instance; the second takes it.
    const QByteArray path = deleteUrl.mid(first.baseUrl().size());
    QVERIFY(path.startsWith("/d/" + id + "/"));
    QCOMPARE(second.request("POST", path).status, 200);
    for (ServerProcess *s : {&first, &second}) {
        QCOMPARE(s->request("GET", "/v/" + id + ".mp4").status, 404);
        QCOMPARE(s->request("GET", "/v/" + id).status, 404);
    }
    // Gone already: the second request finds no video.
    QCOMPARE(first.request("POST", path).status, 404);
    QVERIFY(!m_db->open()->find(id.toStdString()));
    QCOMPARE(first.storedFiles().size(), 2); // the other video and its poster
    QCOMPARE(second.request("GET", "/v/" + fromSecond + ".mp4").status, 200);
    verifyLogHidesPassword(first);
    verifyLogHidesPassword(second);
}

// Both instances sweep expired videos from the start; each old video is
// removed by one of them, and younger ones stay.
void TestServerPostgres::expirySweptOnceByTwoInstances()
{
    const QString data = m_dataDir->filePath("data");
    QByteArrayList ids;
    {
        ServerProcess s(metadataArgs(), data);
        QVERIFY(s.started());
        for (int i = 0; i < 4; ++i)
            ids << upload(s);
        QVERIFY(!ids.contains(QByteArray()));
    }
    for (const QByteArray &old : ids.mid(0, 3))
        m_db->query("UPDATE videos SET created = created - 3 * 86400 WHERE id = $1", {old.toStdString()});

    ServerProcess first(metadataArgs() + QStringList {"--expire-days", "2"}, data);
    ServerProcess second(metadataArgs() + QStringList {"--expire-days", "2"}, data);
    QVERIFY(first.started() && second.started());
    QTRY_COMPARE(m_db->open()->count(), qint64(1));
    QTRY_COMPARE(sweptInLog(first.log()) + sweptInLog(second.log()), 3);
    for (const QByteArray &old : ids.mid(0, 3))
        QCOMPARE(second.request("GET", "/v/" + old + ".mp4").status, 404);
    QCOMPARE(first.request("GET", "/v/" + ids.last() + ".mp4").body, m_media.stored);
    QCOMPARE(first.storedFiles().size(), 2);
}

// The database restarts under a running instance (an upgrade, a fail-over):
// the instance goes on serving without a restart of its own.
void TestServerPostgres::databaseRestartIsOutlived()
{
    ServerProcess s(metadataArgs(), m_dataDir->filePath("data"));
    QVERIFY(s.started());
    const QByteArray before = upload(s);
    QVERIFY(!before.isEmpty());
    QCOMPARE(s.request("GET", "/v/" + before).status, 200);

    QProcess restart;
    restart.start(qEnvironmentVariable("VIDLARK_TEST_PG_RESTART"), {});
    QVERIFY(restart.waitForFinished(60000));
    QVERIFY2(restart.exitCode() == 0, restart.readAllStandardError().constData());

    QCOMPARE(s.request("GET", "/v/" + before + ".mp4").body, m_media.stored);
    const QByteArray after = upload(s);
    QVERIFY2(!after.isEmpty(), s.log().constData());
    QCOMPARE(s.request("GET", "/v/" + after).status, 200);
}

// The database goes away under a running instance: what needs it answers
// 503 with the reason in the log, an upload leaves nothing behind, and
// the rest of the service keeps answering.
void TestServerPostgres::databaseOutOfReach()
{
    ServerProcess s(metadataArgs(), m_dataDir->filePath("data"));
    QVERIFY(s.started());
    const QByteArray id = upload(s);
    QVERIFY(!id.isEmpty());
    const QStringList stored = s.storedFiles();

    m_db.reset(); // drops the database, closing the instance's connections

    QCOMPARE(s.request("GET", "/v/" + id + ".mp4").status, 503);
    QCOMPARE(s.request("GET", "/v/" + id).status, 503);
    QCOMPARE(upload(s), QByteArray());
    const HttpResponse refused =
        s.request("POST", "/upload.php?width=320&height=240",
                  {{"Content-Type", "multipart/form-data; boundary=Wq9OCivza"}}, programBody(m_media.mp4));
    QCOMPARE(refused.status, 503);
    QCOMPARE(s.storedFiles(), stored);
    QCOMPARE(s.temporaryFiles(), QStringList());
    QCOMPARE(s.request("GET", "/healthz").status, 200);
    QCOMPARE(s.request("GET", "/faq").status, 200);
    QTRY_VERIFY2(s.log().contains("cannot connect to the database postgresql://vidlark:***@"), s.log().constData());
    QVERIFY2(!s.log().contains(clusterPassword()), s.log().constData());
}

void TestServerPostgres::databaseProblemsStopTheStart_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("reason");
    const QString url = testPostgresUrl();
    const QString host = url.mid(url.lastIndexOf('@') + 1);
    QTest::newRow("wrong password") << "postgresql://vidlark:Wr0ngSecret@" + host + "/postgres"
                                    << QByteArray("password authentication failed");
    QTest::newRow("no such database") << url + "/no_such_database" << QByteArray("no_such_database");
    // Port 1 on the loopback: nothing listens, the refusal is immediate.
    QTest::newRow("nothing listening") << "postgresql://vidlark:Wr0ngSecret@127.0.0.1:1/postgres"
                                       << QByteArray("127.0.0.1");
}

// A database that cannot be reached ends the start with its reason and
// exit code 1, never with the password in the message.
void TestServerPostgres::databaseProblemsStopTheStart()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, reason);
    QProcess p;
    p.start(qEnvironmentVariable("VIDLARK_BUILD_DIR") + "/server/vidlark-server",
            {"--listen", "127.0.0.1:0", "--data", m_dataDir->filePath("data"), "--metadata", address});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.contains("cannot connect to the database postgresql://vidlark:***@"), err.constData());
    QVERIFY2(err.contains(reason), err.constData());
    QVERIFY2(!err.contains("Wr0ngSecret") && !err.contains(clusterPassword()), err.constData());
    QVERIFY2(!err.contains("listening on"), err.constData());
}

// A page looks its video up in the database. While that waits (here on a
// lock another session holds on the list), the one network thread still
// answers at once the requests that need no database; the page follows
// once the lock is gone. Generous bounds only: nothing here measures speed.
void TestServerPostgres::waitingLookupsLeaveTheNetworkThreadFree()
{
    ServerProcess s(metadataArgs() + QStringList {"--threads", "1"}, m_dataDir->filePath("data"));
    QVERIFY2(s.started(), s.log().constData());
    const QByteArray id = upload(s);
    QVERIFY(!id.isEmpty());

    server::PgConnection holder(PQconnectdb(m_db->location().target.c_str()));
    QVERIFY2(PQstatus(holder.get()) == CONNECTION_OK, PQerrorMessage(holder.get()));
    const auto run = [&](const char *sql) {
        const server::PgResult r(PQexec(holder.get(), sql));
        return PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    };
    QVERIFY2(run("BEGIN") && run("LOCK TABLE videos IN ACCESS EXCLUSIVE MODE"), PQerrorMessage(holder.get()));

    RawClient page(s.port());
    QVERIFY(page.connected());
    QVERIFY(page.send("GET /v/" + id + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Time for the page's request to reach its lookup before the others.
    QTest::qWait(500);
    for (const char *target : {"/healthz", "/static/page.css", "/faq"}) {
        RawClient other(s.port());
        QVERIFY(other.connected());
        QVERIFY(other.send(QByteArray("GET ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        QVERIFY2(other.readResponse(2000).status == 200, target);
    }
    QCOMPARE(page.readResponse(100).status, 0);
    QVERIFY2(run("COMMIT"), PQerrorMessage(holder.get()));
    QCOMPARE(page.readResponse(10000).status, 200);
}

QTEST_GUILESS_MAIN(TestServerPostgres)
#include "tst_serverpostgres.moc"
