// "Check" against what an address may lead to, all on 127.0.0.1: the real
// vidlark-server taking uploads from anyone and one taking them only with a
// key, a port where nothing listens, a plain web server that is not ours,
// one that accepts the connection and never answers, and https spoken to a
// server that answers in plain http. Each outcome is checked in the words the user reads.
#include "../server/ServerTestSupport.h"

#include "ServiceCheck.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using Outcome = ServiceCheck::Outcome;

namespace {
// The plain web server's start, and a check's longest wait: its timeout and
// a margin for a loaded machine (ms).
constexpr int kStartTimeoutMs = 15000;
constexpr int kCheckWaitMs = ServiceCheck::kTimeoutMs + 5000;
} // namespace

class TestServiceCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void outcomes_data();
    void outcomes();
    void aNewCheckReplacesTheRunningOne();

private:
    quint16 startPlainWebServer();

    std::unique_ptr<ServerProcess> openService;
    std::unique_ptr<ServerProcess> keyService;
    QByteArray teamKey;
    QProcess plainWeb;
    quint16 plainWebPort = 0;
    QTcpServer silent;
    // Answers every connection at once in plain HTTP, as a web server does
    // to a TLS greeting on its http port.
    QTcpServer plainAnswerer;
    quint16 closedPort = 0;
    QTemporaryDir webRoot;
};

quint16 TestServiceCheck::startPlainWebServer()
{
    plainWeb.start("/usr/bin/python3",
                   {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", webRoot.path()});
    static const QRegularExpression port(QStringLiteral("port (\\d+)"));
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartTimeoutMs && plainWeb.state() != QProcess::NotRunning) {
        plainWeb.waitForReadyRead(1000);
        said += plainWeb.readAllStandardOutput();
        const QRegularExpressionMatch found = port.match(QString::fromUtf8(said));
        if (found.hasMatch())
            return quint16(found.captured(1).toUInt());
    }
    return 0;
}

void TestServiceCheck::initTestCase()
{
    openService = std::make_unique<ServerProcess>();
    QVERIFY2(openService->started(), openService->log().constData());
    keyService = std::make_unique<ServerProcess>(QStringList {"--uploads", "keys"});
    QVERIFY2(keyService->started(), keyService->log().constData());
    const CommandResult added = runServerCommand({"keys", "add", "team", "--data", keyService->dataDir()});
    QVERIFY2(added.exitCode == 0, added.err.constData());
    teamKey = added.out.trimmed();
    QVERIFY(!teamKey.isEmpty());

    plainWebPort = startPlainWebServer();
    QVERIFY2(plainWebPort != 0, plainWeb.readAllStandardError().constData());
    // Accepts connections into its backlog and never reads them.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QVERIFY(plainAnswerer.listen(QHostAddress::LocalHost));
    connect(&plainAnswerer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = plainAnswerer.nextPendingConnection()) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    closedPort = gone.serverPort();
}

void TestServiceCheck::cleanupTestCase()
{
    plainWeb.terminate();
    if (!plainWeb.waitForFinished(5000))
        plainWeb.kill();
}

void TestServiceCheck::outcomes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("words");

    const QString accepted =
        QStringLiteral("This is a Vidlark upload service, and it takes uploads from this computer.");
    QTest::newRow("open service") << openService->baseUrl() << QString() << Outcome::Accepted << accepted;
    QTest::newRow("open service, a key it has no use for")
        << openService->baseUrl() + "/" << QStringLiteral("anything") << Outcome::Accepted << accepted;
    QTest::newRow("keys only, the team's key")
        << keyService->baseUrl() << QString::fromLatin1(teamKey) << Outcome::Accepted << accepted;
    QTest::newRow("keys only, a wrong key")
        << keyService->baseUrl() << QStringLiteral("not-the-key") << Outcome::KeyRefused
        << QStringLiteral("The service refused the upload key: it is wrong or was revoked.");
    QTest::newRow("keys only, no key")
        << keyService->baseUrl() << QString() << Outcome::KeyNeeded
        << QStringLiteral("This service takes uploads only with an upload key, and none is stored for it. Ask its "
                          "operator for one.");
    QTest::newRow("nothing listening")
        << QStringLiteral("http://127.0.0.1:%1").arg(closedPort) << QString() << Outcome::ConnectionRefused
        << QStringLiteral("Nothing answers at this address (connection refused). Check the address and whether the "
                          "service runs.");
    QTest::newRow("a web server that is not ours")
        << QStringLiteral("http://127.0.0.1:%1").arg(plainWebPort) << QString() << Outcome::NotOurs
        << QStringLiteral("Something answers at this address, but it is not a Vidlark upload service (/healthz: "
                          "HTTP 404).");
    QTest::newRow("connection taken, no answer")
        << QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()) << QString() << Outcome::TimedOut
        << QStringLiteral("No answer within 8 seconds.");
}

void TestServiceCheck::outcomes()
{
    QFETCH(QString, address);
    QFETCH(QString, key);
    QFETCH(Outcome, outcome);
    QFETCH(QString, words);
    ServiceCheck check;
    QSignalSpy finished(&check, &ServiceCheck::finished);
    check.start(address, key);
    QVERIFY(check.running());
    QVERIFY(finished.wait(kCheckWaitMs));
    QCOMPARE(finished.count(), 1);
    const Outcome got = finished.at(0).at(0).value<Outcome>();
    const QString detail = finished.at(0).at(1).toString();
    QCOMPARE(got, outcome);
    QCOMPARE(ServiceCheck::describe(got, detail), words);
    QVERIFY(!check.running());
}

// https spoken to a plain http server, and a second check started before
// the first has answered: only the second reports.
void TestServiceCheck::aNewCheckReplacesTheRunningOne()
{
    ServiceCheck check;
    QSignalSpy finished(&check, &ServiceCheck::finished);
    check.start(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), QString());
    check.start(QStringLiteral("https://127.0.0.1:%1").arg(plainAnswerer.serverPort()), QString());
    QVERIFY(finished.wait(kCheckWaitMs));
    QCOMPARE(finished.at(0).at(0).value<Outcome>(), Outcome::TlsFailed);
    const QString words = ServiceCheck::describe(Outcome::TlsFailed, finished.at(0).at(1).toString());
    QVERIFY2(words.startsWith("The secure connection failed: ") && words.size() > 32, qPrintable(words));
    // The replaced check stays silent, also past its own timeout.
    QTest::qWait(ServiceCheck::kTimeoutMs + 500);
    QCOMPARE(finished.count(), 1);
}

QTEST_GUILESS_MAIN(TestServiceCheck)
#include "tst_servicecheck.moc"
