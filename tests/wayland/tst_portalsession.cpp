// The portal handshake against the real xdg-desktop-portal with the stand-in
// backend, and the frames of the shared monitor through PipeWire.
#include "PipeWireStream.h"
#include "PortalSession.h"
#include "PortalTestSupport.h"
#include "PortalTokenSetting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

using media::PipeWireStream;
using media::PortalSession;

namespace {

// Waits for the outcome of start(); long enough for a busy machine, the
// stand-in answers at once.
constexpr int kHandshakeWaitMs = 20000;
// Bounds each wait for the first PipeWire frame, so a stream that never delivers fails the test
// after ten seconds instead of hanging it.
constexpr auto kFrameWait = std::chrono::seconds(10);

// What runHandshake saw. started is true only if the started signal came within the wait. failure
// and message are filled only from a failed signal, so a timeout leaves started false,
// Failure::Failed and an empty message.
struct Outcome {
    bool started = false;
    PortalSession::Failure failure = PortalSession::Failure::Failed;
    QString message;
};

Outcome runHandshake(PortalSession &session)
{
    // Both spies are attached before start(), so a signal emitted from inside start() is still
    // recorded.
    QSignalSpy started(&session, &PortalSession::started);
    QSignalSpy failed(&session, &PortalSession::failed);
    session.start();
    Outcome o;
    // qWaitFor runs the event loop, which lets the portal's D-Bus replies arrive. It returns false
    // only when neither signal came within kHandshakeWaitMs, and then the default Outcome goes
    // back.
    if (!QTest::qWaitFor([&] { return !started.isEmpty() || !failed.isEmpty(); }, kHandshakeWaitMs))
        return o;
    o.started = !started.isEmpty();
    // failed carries two arguments: first the Failure kind, read back through its metatype, then
    // the text meant for the user.
    if (!failed.isEmpty()) {
        o.failure = failed.first().at(0).value<PortalSession::Failure>();
        o.message = failed.first().at(1).toString();
    }
    return o;
}

std::unique_ptr<PipeWireStream> openFirstStream(const PortalSession &session, QString *error)
{
    // Opens PipeWire on the session's descriptor for the first stream's node id. If the session
    // has no streams, value(0) gives a default-constructed entry. On a null result the reason is
    // in *error.
    return PipeWireStream::open(session.duplicatePipeWireFd(), session.streams().value(0).nodeId, error);
}

} // namespace

class TestPortalSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void handshakeSharesTheMonitor();
    void streamDeliversTheTestPicture();
    void croppedFramesHoldTheSelection();
    void restoreTokenSkipsTheSecondGrant();
    void withoutAStoreNoPermissionLasts();
    void refusalEndsTheHandshake_data();
    void refusalEndsTheHandshake();
    void revokedSessionIsReported();
};

void TestPortalSession::init()
{
    // With the stored token removed, a session given a PortalTokenSetting starts without a
    // restore_token, which handshakeSharesTheMonitor checks.
    QSettings().remove(PortalTokenSetting::key());
    portaltest::setAnswer(QStringLiteral("grant"));
    portaltest::clearEvents();
}

void TestPortalSession::handshakeSharesTheMonitor()
{
    PortalSession session(std::make_shared<PortalTokenSetting>());
    const Outcome o = runHandshake(session);
    QVERIFY2(o.started, qPrintable(o.message));
    QVERIFY(session.isRunning());

    const QStringList events = portaltest::events();
    QCOMPARE(events.size(), 2);
    QVERIFY2(events.at(0).startsWith(QLatin1String("select ")), qPrintable(events.at(0)));
    // mid(7) skips "select " (six letters and a space) and leaves only the JSON object.
    const QJsonObject options = QJsonDocument::fromJson(events.at(0).mid(7).toUtf8()).object();
    QCOMPARE(options.value(QStringLiteral("types")).toInt(), 1); // monitors
    QCOMPARE(options.value(QStringLiteral("multiple")).toBool(), true);
    QCOMPARE(options.value(QStringLiteral("cursor_mode")).toInt(), 2); // embedded, offered here
    QCOMPARE(options.value(QStringLiteral("persist_mode")).toInt(), 2); // until revoked
    QVERIFY(!options.contains(QStringLiteral("restore_token"))); // none saved yet
    QCOMPARE(events.at(1), QStringLiteral("asked grant"));

    QCOMPARE(session.streams().size(), 1);
    QCOMPARE(session.streams().first().geometry, QRect(0, 0, 1280, 720));
    // The descriptor is closed again so the test leaves none open. A negative value would mean
    // there is no PipeWire connection.
    const int fd = session.duplicatePipeWireFd();
    QVERIFY(fd >= 0);
    ::close(fd);
    // Because a PortalTokenSetting was passed, the grant's token is now kept under its settings
    // key.
    QVERIFY(!QSettings().value(PortalTokenSetting::key()).toString().isEmpty());
}

void TestPortalSession::streamDeliversTheTestPicture()
{
    // No token store is given, so this grant is not kept.
    PortalSession session;
    const Outcome o = runHandshake(session);
    QVERIFY2(o.started, qPrintable(o.message));
    QString error;
    const auto stream = openFirstStream(session, &error);
    QVERIFY2(stream, qPrintable(error));
    QVERIFY(stream->waitForFirstFrame(kFrameWait));
    QCOMPARE(stream->bufferSize(), QSize(1280, 720));

    const QImage picture = stream->newestImage();
    QCOMPARE(picture.size(), QSize(1280, 720));
    for (int bar = 0; bar < 7; ++bar) {
        // x is the middle of bar number bar out of seven equal bars across 1280 pixels. Bar 0
        // gives 1*1280/14 = 91 and bar 6 gives 13*1280/14 = 1188.
        const int x = (2 * bar + 1) * 1280 / 14;
        const QColor seen = picture.pixelColor(x, 200);
        QVERIFY2(portaltest::near(seen, portaltest::smpteBars().at(bar), 8),
                 qPrintable(QStringLiteral("bar %1 at x=%2 is %3").arg(bar).arg(x).arg(seen.name())));
    }
    QVERIFY(!stream->hasEnded());
}

void TestPortalSession::croppedFramesHoldTheSelection()
{
    PortalSession session;
    const Outcome o = runHandshake(session);
    QVERIFY2(o.started, qPrintable(o.message));
    QString error;
    const auto stream = openFirstStream(session, &error);
    QVERIFY2(stream, qPrintable(error));
    QVERIFY(stream->waitForFirstFrame(kFrameWait));

    // The crop is in the 1280x720 stream's own pixels. out has exactly the crop's size, so
    // copyNewest fills 400x300.
    const QRect crop(100, 50, 400, 300);
    stream->setCrop(crop);
    uint64_t first = 0;
    QImage out(crop.size(), QImage::Format_RGB32);
    // first receives the sequence number of the newest frame, which may still be uncut.
    QVERIFY(stream->copyNewest(out.bits(), out.bytesPerLine(), out.size(), &first));
    // The next frame is the first one cut to the selection.
    uint64_t seq = first;
    // Each poll copies the newest frame into out and updates seq. The comma operator then yields
    // the comparison, so the wait ends once a frame more than one past first has been copied.
    QTRY_VERIFY_WITH_TIMEOUT((stream->copyNewest(out.bits(), out.bytesPerLine(), out.size(), &seq), seq > first + 1),
                             10000);
    // The x values are offsets inside the crop. The wanted bar is looked up at crop.x() + x in the
    // full 1280-wide picture, so a crop taken from the wrong origin shows the wrong bars.
    for (int x : {10, 60, 150, 250, 300, 390}) {
        const QColor seen = out.pixelColor(x, 150);
        const QColor want = portaltest::smpteBarAt(crop.x() + x, 1280);
        QVERIFY2(portaltest::near(seen, want, 8),
                 qPrintable(QStringLiteral("x=%1: %2, want %3").arg(x).arg(seen.name(), want.name())));
    }
}

void TestPortalSession::restoreTokenSkipsTheSecondGrant()
{
    QString firstToken;
    {
        // The first session lives only in this block and is destroyed before the second starts.
        // The second handshake can therefore succeed only through the token stored by the first.
        PortalSession session(std::make_shared<PortalTokenSetting>());
        const Outcome o = runHandshake(session);
        QVERIFY2(o.started, qPrintable(o.message));
        firstToken = QSettings().value(PortalTokenSetting::key()).toString();
        QVERIFY(!firstToken.isEmpty());
    }
    // The user would say no now: only the kept permission can start it.
    portaltest::setAnswer(QStringLiteral("cancel"));
    portaltest::clearEvents();
    PortalSession again(std::make_shared<PortalTokenSetting>());
    const Outcome o = runHandshake(again);
    QVERIFY2(o.started, qPrintable(o.message));
    const QStringList events = portaltest::events();
    QCOMPARE(events.size(), 2);
    const QJsonObject options = QJsonDocument::fromJson(events.at(0).mid(7).toUtf8()).object();
    QCOMPARE(options.value(QStringLiteral("persist_mode")).toInt(), 2);
    QCOMPARE(events.at(1), QStringLiteral("restored"));
    // The portal hands out a new token each time; the newest is kept.
    const QString secondToken = QSettings().value(PortalTokenSetting::key()).toString();
    QVERIFY(!secondToken.isEmpty());
}

void TestPortalSession::withoutAStoreNoPermissionLasts()
{
    PortalSession session;
    const Outcome o = runHandshake(session);
    QVERIFY2(o.started, qPrintable(o.message));
    const QStringList events = portaltest::events();
    QVERIFY(!events.isEmpty());
    const QJsonObject options = QJsonDocument::fromJson(events.at(0).mid(7).toUtf8()).object();
    // Without a token store, the select options carry neither persist_mode nor restore_token, and
    // nothing is written to the settings.
    QVERIFY(!options.contains(QStringLiteral("persist_mode")));
    QVERIFY(!options.contains(QStringLiteral("restore_token")));
    QVERIFY(QSettings().value(PortalTokenSetting::key()).toString().isEmpty());
}

void TestPortalSession::refusalEndsTheHandshake_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<PortalSession::Failure>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("the user cancels") << "cancel" << PortalSession::Failure::Cancelled
                                      << "Screen sharing was not allowed, so nothing is recorded.";
    QTest::newRow("the desktop fails") << "fail" << PortalSession::Failure::Failed
                                       << "The desktop could not share the screen, so nothing is recorded.";
}

void TestPortalSession::refusalEndsTheHandshake()
{
    QFETCH(QString, answer);
    QFETCH(PortalSession::Failure, failure);
    QFETCH(QString, message);
    portaltest::setAnswer(answer);
    PortalSession session(std::make_shared<PortalTokenSetting>());
    // This spy outlives runHandshake's own, so a started signal that arrives late after the
    // failure is still counted below.
    QSignalSpy started(&session, &PortalSession::started);
    const Outcome o = runHandshake(session);
    QVERIFY(!o.started);
    QCOMPARE(o.failure, failure);
    QCOMPARE(o.message, message);
    QVERIFY(!session.isRunning());
    // -1 means there is no PipeWire descriptor after a failed handshake.
    QCOMPARE(session.duplicatePipeWireFd(), -1);
    QVERIFY(QSettings().value(PortalTokenSetting::key()).toString().isEmpty());
    QTest::qWait(200); // nothing else arrives late
    QCOMPARE(started.size(), 0);
}

void TestPortalSession::revokedSessionIsReported()
{
    PortalSession session;
    const Outcome o = runHandshake(session);
    QVERIFY2(o.started, qPrintable(o.message));
    QString error;
    const auto stream = openFirstStream(session, &error);
    QVERIFY2(stream, qPrintable(error));
    QVERIFY(stream->waitForFirstFrame(kFrameWait));

    // The spy is attached before CloseSessions, so the closed signal cannot be missed.
    QSignalSpy closed(&session, &PortalSession::closed);
    QVERIFY(portaltest::control(QStringLiteral("CloseSessions")));
    QVERIFY(closed.wait(kHandshakeWaitMs));
    QCOMPARE(closed.first().at(0).toString(), QStringLiteral("The desktop ended the screen sharing."));
    QVERIFY(!session.isRunning());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // These names decide where a default-constructed QSettings reads and writes, so the token key
    // the tests check lives in a test-only settings file.
    QCoreApplication::setOrganizationName(QStringLiteral("VidlarkTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_portalsession"));
    TestPortalSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalsession.moc"
