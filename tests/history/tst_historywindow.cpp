// The history window on the real test desktop: a real click on a row's open
// button hands the link to the desktop's browser (a stand-in "xdg-open" on
// PATH that records the link and opens a small window of its own, as a
// browser would), after which the history window has lost activation and
// closed itself; a real click on the copy button leaves the link on the X
// clipboard for other programs.
#include "../app/TestHome.h"

#include "HistoryManager.h"
#include "HistoryRecord.h"
#include "HistoryWidget.h"
#include "HistoryWidgetItem.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <csignal>

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The window's place as the X server has it. Qt's own idea can lag behind
// the window manager's reparenting for a moment after the window is mapped.
QPoint windowPositionOnScreen(const QWidget* window)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", QString::number(window->winId())});
    xdotool.waitForFinished(5000);
    QPoint position;
    for (const QByteArray& line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            position.setX(line.mid(2).toInt());
        if (line.startsWith("Y="))
            position.setY(line.mid(2).toInt());
    }
    return position;
}

void clickWithXdotool(QWidget* widget)
{
    const QPoint centre =
        windowPositionOnScreen(widget->window()) + widget->mapTo(widget->window(), widget->rect().center());
    QProcess::execute(QStringLiteral("xdotool"),
                      {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openHandsTheLinkToTheBrowserAndCloses();
    void copyReachesOtherPrograms();
    void clickElsewhereCloses();
    void staysOutOfTheTaskbar();

private:
    void showActive();
    QTemporaryDir browserDir;
    QString browserLog;
    std::unique_ptr<HistoryWidget> window;
};

void TestHistoryWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test desktop: run inside tests/desktop/with-desktop.sh");
    QCoreApplication::setApplicationName(QStringLiteral("Vidlark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vidlark.org"));

    // The stand-in browser: records the link and its own process id, then
    // becomes a small window that takes the activation, as a browser does.
    browserLog = browserDir.filePath(QStringLiteral("opened.txt"));
    QFile script(browserDir.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "printf '%s %s\\n' \"$$\" \"$1\" >> \""
                 + browserLog.toLocal8Bit()
                 + "\"\n"
                   "exec xmessage -name browser-stand-in \"$1\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", browserDir.path().toLocal8Bit() + ':' + qgetenv("PATH"));
}

void TestHistoryWindow::init()
{
    QSettings().clear();
    HistoryManager::instance()->load();
    QFile::remove(browserLog);
    window = std::make_unique<HistoryWidget>();
    connect(HistoryManager::instance(), &HistoryManager::itemAdded, window.get(), &HistoryWidget::addRecord);
    for (int n = 1; n <= 3; ++n) {
        HistoryRecord record;
        record.date = QDateTime(QDate(2024, 6, 1), QTime(10, n, 0));
        record.url = QUrl(QStringLiteral("http://127.0.0.1:8080/v/%1").arg(n));
        HistoryManager::instance()->add(record);
    }
}

void TestHistoryWindow::cleanup()
{
    window.reset();
    // End the stand-in browsers this test started, by their process ids.
    QFile log(browserLog);
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            const qint64 pid = line.split(' ').first().toLongLong();
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        }
    }
}

void TestHistoryWindow::showActive()
{
    window->move(600, 300);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestHistoryWindow::openHandsTheLinkToTheBrowserAndCloses()
{
    showActive();
    // The middle row is the second upload.
    clickWithXdotool(window->rows().at(1)->findChild<QPushButton*>(QStringLiteral("OpenButton")));
    QVERIFY2(waitFor([&] { return QFile::exists(browserLog); }), "the browser was started");
    QFile log(browserLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().trimmed().split(' ').value(1), QByteArray("http://127.0.0.1:8080/v/2"));

    QVERIFY2(waitFor([&] { return !window->isVisible(); }), "the window closes when the browser takes the activation");
    // Closed, not destroyed: the rows are all there next time.
    QCOMPARE(window->rows().size(), 3);
    QCOMPARE(HistoryManager::instance()->count(), 3);
}

void TestHistoryWindow::copyReachesOtherPrograms()
{
    showActive();
    QSignalSpy copied(window.get(), &HistoryWidget::copiedToClipboard);
    clickWithXdotool(window->rows().at(0)->findChild<QPushButton*>(QStringLiteral("CopyButton")));
    QVERIFY(waitFor([&] { return copied.count() == 1; }));

    // xclip asks this process for the selection, so the event loop must run
    // while it waits.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
    QVERIFY(waitFor([&] { return xclip.state() == QProcess::NotRunning; }));
    QCOMPARE(QString::fromUtf8(xclip.readAllStandardOutput()), QStringLiteral("http://127.0.0.1:8080/v/3"));
    // Copying keeps the window open.
    QVERIFY(window->isVisible());
}

void TestHistoryWindow::clickElsewhereCloses()
{
    showActive();
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "100", "100", "click", "1"});
    QVERIFY2(waitFor([&] { return !window->isVisible(); }), "a click on the desktop closes the window");
    QCOMPARE(window->rows().size(), 3);
}

void TestHistoryWindow::staysOutOfTheTaskbar()
{
    // The window manager drops the state when the window is hidden, so it is
    // checked on a second showing too.
    for (int showing = 1; showing <= 2; ++showing) {
        showActive();
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {"-id", QString::number(window->winId()), "_NET_WM_STATE"});
        QVERIFY(xprop.waitForFinished(5000));
        const QByteArray state = xprop.readAllStandardOutput();
        QVERIFY2(state.contains("_NET_WM_STATE_SKIP_TASKBAR"), state.constData());
        QVERIFY2(state.contains("_NET_WM_STATE_SKIP_PAGER"), state.constData());
        window->close();
        QVERIFY(waitFor([&] { return !window->isVisible(); }));
    }
}

int main(int argc, char** argv)
{
    TestHome home;
    // Without a display the tests skip instead of aborting.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHistoryWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_historywindow.moc"
