// The popup's fade as the X server sees it: compositing managers show a
// window as transparent as its _NET_WM_WINDOW_OPACITY says, so that
// property, not the widget's own opacity, is what the user sees.
#include "PopupNotify.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The window's opacity property as xprop reads it (0 to 0xffffffff), or -1
// when it is not set.
qint64 opacityProperty(WId window)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window), "_NET_WM_WINDOW_OPACITY"});
    if (!xprop.waitForFinished(5000))
        return -1;
    static const QRegularExpression value(R"(=\s*(\d+))");
    const QRegularExpressionMatch m = value.match(QString::fromLocal8Bit(xprop.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

class TestNotifyX11 : public QObject
{
    Q_OBJECT

private slots:
    void popupFadeReachesTheServer();
};

void TestNotifyX11::popupFadeReachesTheServer()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "run inside tests/desktop/with-desktop.sh");
    PopupNotify popup;
    popup.setText(QStringLiteral("Video link copied to clipboard"));
    popup.showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));

    // Fully shown from 400 to 1600 ms: the server must hear of it while the
    // popup is up, with nothing else happening on the display meanwhile.
    const qint64 opaque = 0xffffffffLL;
    qint64 highest = -1;
    QElapsedTimer clock;
    clock.start();
    while (popup.isVisible() && clock.elapsed() < 1500) {
        highest = qMax(highest, opacityProperty(popup.winId()));
        QTest::qWait(50);
    }
    QVERIFY2(highest > opaque * 9 / 10,
             qPrintable(QStringLiteral("highest opacity seen: %1 of %2").arg(highest).arg(opaque)));
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 5000);
}

QTEST_MAIN(TestNotifyX11)
#include "tst_notify_x11.moc"
