// The desktop-wide key through the portal's GlobalShortcuts, against the real
// xdg-desktop-portal and the stand-in backend.
#include "PortalShortcut.h"
#include "PortalTestSupport.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Bounds each wait on the portal, so a missing answer fails the test instead of hanging it.
constexpr int kWaitMs = 20000;

uint press(const QString &id)
{
    QDBusInterface standIn(QStringLiteral("org.freedesktop.impl.portal.desktop.vidlarktest"),
                           QStringLiteral("/org/vidlark/PortalStandIn"), QStringLiteral("org.vidlark.PortalStandIn"));
    const QDBusReply<uint> reply = standIn.call(QStringLiteral("PressShortcut"), id);
    return reply.isValid() ? reply.value() : 0;
}

} // namespace

class TestPortalShortcut : public QObject
{
    Q_OBJECT

private slots:
    void boundKeyToggles();
};

void TestPortalShortcut::boundKeyToggles()
{
    portaltest::clearEvents();
    PortalShortcut shortcut(QStringLiteral("toggle-recording"), QStringLiteral("Start or stop a recording"));
    // The spies are attached before start() so no signal is missed.
    QSignalSpy bound(&shortcut, &PortalShortcut::bound);
    QSignalSpy unavailable(&shortcut, &PortalShortcut::unavailable);
    QSignalSpy activated(&shortcut, &PortalShortcut::activated);
    shortcut.start();
    QVERIFY(QTest::qWaitFor([&] { return !bound.isEmpty() || !unavailable.isEmpty(); }, kWaitMs));
    // value(0).value(0) is empty when unavailable never fired, so the message matters only on
    // failure.
    QVERIFY2(unavailable.isEmpty(), qPrintable(unavailable.value(0).value(0).toString()));
    QVERIFY(shortcut.isBound());

    const QStringList events = portaltest::events();
    QCOMPARE(events.size(), 1);
    QVERIFY2(events.first().startsWith(QLatin1String("bind toggle-recording ")), qPrintable(events.first()));
    // mid drops the "bind toggle-recording " prefix and leaves the JSON properties the shortcut
    // was bound with.
    const QJsonObject props =
        QJsonDocument::fromJson(events.first().mid(QStringLiteral("bind toggle-recording ").size()).toUtf8()).object();
    QCOMPARE(props.value(QStringLiteral("description")).toString(), QStringLiteral("Start or stop a recording"));
    QCOMPARE(props.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("Print"));

    // Another program's key does nothing here; ours toggles, each press once.
    QCOMPARE(press(QStringLiteral("something-else")), 0u);
    QCOMPARE(press(QStringLiteral("toggle-recording")), 1u);
    QVERIFY(activated.wait(kWaitMs));
    QCOMPARE(press(QStringLiteral("toggle-recording")), 1u);
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 2, kWaitMs);
    // The short wait gives a duplicate activation time to arrive, so a count still at 2 shows that
    // each press fired exactly once.
    QTest::qWait(100);
    QCOMPARE(activated.size(), 2);
}

QTEST_GUILESS_MAIN(TestPortalShortcut)
#include "tst_portalshortcut.moc"
