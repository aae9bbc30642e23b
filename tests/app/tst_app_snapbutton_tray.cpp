// The tray controller and the record button in-process (offscreen): the
// first run, both menus kept in step, the button out of the way while the
// capture overlay is open, and the Print Screen code. Each test starts from
// empty settings.
#include "TestHome.h"

#include "CropCtrl.h"
#include "HistoryManager.h"
#include "MainWindow.h"
#include "MenuWindow.h"
#include "SnapshotButton.h"
#include "StartUp.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

#include <memory>

namespace {

template <typename T>
QList<T*> topLevels()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<T*>(widget))
            found.append(w);
    return found;
}

SnapshotButton* theButton()
{
    const QList<SnapshotButton*> buttons = topLevels<SnapshotButton>();
    return buttons.size() == 1 ? buttons.first() : nullptr;
}

QMenu* buttonMenu()
{
    for (QMenu* menu : topLevels<QMenu>())
        if (menu->objectName() == QLatin1String("SnapshotButtonMenu"))
            return menu;
    return nullptr;
}

// The only entry of the button's own menu.
QAction* buttonMenuEntry() { return buttonMenu() ? buttonMenu()->actions().value(0) : nullptr; }

QVariant stored(const QString& key) { return QSettings().value(key); }

} // namespace

class TestSnapButtonTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRunShowsTheButtonSlidingRight();
    void buttonOffStaysUnwiredUntilAskedFor();
    void bothMenusStayInStep();
    void overlayHidesTheButtonWhileOpen_data();
    void overlayHidesTheButtonWhileOpen();
    void globalKeyCodes_data();
    void globalKeyCodes();
    void withoutTrayTheWindowAndTheButtonCarryTheMenu();

private:
    void createWindow();
    QAction* trayEntry() const { return window->findChild<QAction*>(QStringLiteral("ShowHideAction")); }
    std::unique_ptr<MainWindow> window;
};

void TestSnapButtonTray::initTestCase()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
}

void TestSnapButtonTray::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

void TestSnapButtonTray::cleanup()
{
    window.reset();
    QVERIFY2(topLevels<SnapshotButton>().isEmpty(), "the button goes with the tray controller");
}

void TestSnapButtonTray::createWindow()
{
    window = std::make_unique<MainWindow>();
    QCoreApplication::processEvents();
}

void TestSnapButtonTray::firstRunShowsTheButtonSlidingRight()
{
    createWindow();
    SnapshotButton* button = theButton();
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QVERIFY(trayEntry()->isChecked());
    QVERIFY(buttonMenuEntry()->isChecked());

    // It starts as the moving image centred above the middle of the free
    // area, sliding to the right edge.
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(button->currentState(), SnapGeometry::Moving);
    QCOMPARE(button->pos(), QPoint(a.width() / 2 - button->width() / 2, a.height() / 2 - button->height()));
    QCOMPARE(button->dockingAnimation().state(), QAbstractAnimation::Running);
    button->dockingAnimation().setCurrentTime(button->dockingAnimation().duration());
    QCOMPARE(button->currentState(), SnapGeometry::Right);
    QCOMPARE(button->geometry().right(), a.right());
}

void TestSnapButtonTray::buttonOffStaysUnwiredUntilAskedFor()
{
    QSettings settings;
    settings.setValue("first", false);
    settings.setValue("Show snap button", false);
    settings.sync();
    createWindow();
    SnapshotButton* button = theButton();
    QVERIFY(button);
    QVERIFY(!button->isVisible());
    QVERIFY(!trayEntry()->isChecked());
    QCOMPARE(button->currentState(), SnapGeometry::NoState);

    trayEntry()->trigger();
    QVERIFY(button->isVisible());
    QCOMPARE(stored("Show snap button"), QVariant(true));
    QCOMPARE(button->dockingAnimation().state(), QAbstractAnimation::Running);
    QVERIFY(buttonMenuEntry()->isChecked());
}

void TestSnapButtonTray::bothMenusStayInStep()
{
    createWindow();
    SnapshotButton* button = theButton();
    button->dockingAnimation().setCurrentTime(button->dockingAnimation().duration());
    const QPoint docked = button->pos();

    // The button's own menu hides it and unchecks the tray's entry.
    buttonMenuEntry()->trigger();
    QVERIFY(!button->isVisible());
    QVERIFY(!trayEntry()->isChecked());
    QCOMPARE(stored("Show snap button"), QVariant(false));

    // The tray's entry brings it back where it was, with no new slide.
    trayEntry()->trigger();
    QVERIFY(button->isVisible());
    QVERIFY(buttonMenuEntry()->isChecked());
    QCOMPARE(stored("Show snap button"), QVariant(true));
    QCOMPARE(button->pos(), docked);
    QCOMPARE(button->dockingAnimation().state(), QAbstractAnimation::Stopped);

    trayEntry()->trigger();
    QVERIFY(!button->isVisible());
    QCOMPARE(stored("Show snap button"), QVariant(false));
}

void TestSnapButtonTray::overlayHidesTheButtonWhileOpen_data()
{
    QTest::addColumn<bool>("keepShowing");
    QTest::newRow("button on") << true;
    QTest::newRow("turned off meanwhile") << false;
}

void TestSnapButtonTray::overlayHidesTheButtonWhileOpen()
{
    QFETCH(bool, keepShowing);
    createWindow();
    SnapshotButton* button = theButton();
    window->findChild<QAction*>(QStringLiteral("RecordAction"))->trigger();
    QCOMPARE(topLevels<CropCtrl>().size(), 1);
    CropCtrl* overlay = topLevels<CropCtrl>().first();
    QVERIFY(overlay->isVisible());
    QVERIFY(!button->isVisible());

    if (!keepShowing) {
        QSettings settings;
        settings.setValue("Show snap button", false);
        settings.sync();
    }
    overlay->close();
    QCOMPARE(button->isVisible(), keepShowing);
}

void TestSnapButtonTray::globalKeyCodes_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Print Screen") << quint32(0x2C) << true;
    QTest::newRow("Insert") << quint32(0x2D) << false;
    QTest::newRow("Execute") << quint32(0x2B) << false;
}

void TestSnapButtonTray::globalKeyCodes()
{
    QFETCH(quint32, code);
    QFETCH(bool, opens);
    createWindow();
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onGlobalKeyPressed", Q_ARG(quint32, code)));
    QCOMPARE(topLevels<CropCtrl>().size(), opens ? 1 : 0);
    if (opens)
        QVERIFY(!theButton()->isVisible());
}

void TestSnapButtonTray::withoutTrayTheWindowAndTheButtonCarryTheMenu()
{
    createWindow();
    QVERIFY2(topLevels<MenuWindow>().size() == 1 && !topLevels<MenuWindow>().first()->isVisible(),
             "no main window where there is a tray");
    SnapshotButton* button = theButton();
    QAction* ownEntry = buttonMenuEntry();
    QCOMPARE(buttonMenu()->actions().size(), 1);

    window->offerWindowWithoutTray();
    MenuWindow* menuWindow = topLevels<MenuWindow>().first();
    QVERIFY(menuWindow->isVisible());

    // The tray menu's own actions, in its order: one button each, and the
    // same on the record button's menu with its own entry in the place of
    // the tray's "Show/hide record button".
    const QList<QAction*> trayEntries = window->findChild<QMenu*>(QStringLiteral("TrayMenu"))->actions();
    QList<QAction*> inWindow;
    for (QToolButton* entry : menuWindow->findChildren<QToolButton*>())
        inWindow.append(entry->defaultAction());
    QCOMPARE(inWindow, trayEntries);
    QList<QAction*> onButton = trayEntries;
    onButton.replace(onButton.indexOf(trayEntry()), ownEntry);
    QCOMPARE(buttonMenu()->actions(), onButton);

    // "History" follows the store with no tray icon to right-click.
    QAction* history = window->findChild<QAction*>(QStringLiteral("HistoryAction"));
    QVERIFY(!history->isEnabled());
    const HistoryRecord record {QDateTime::currentDateTime(), QUrl(QStringLiteral("https://vidlark.org/v/notray"))};
    HistoryManager::instance()->add(record);
    QVERIFY(history->isEnabled());
    HistoryManager::instance()->remove(record);

    // Window closed, then the button hidden from its own menu: the window
    // comes back, so something is always left to click.
    menuWindow->close();
    QVERIFY(!menuWindow->isVisible());
    ownEntry->trigger();
    QVERIFY(!button->isVisible());
    QVERIFY(menuWindow->isVisible());
    QCOMPARE(stored("Show snap button"), QVariant(false));
}

VIDLARK_TEST_MAIN(QApplication, TestSnapButtonTray)
#include "tst_app_snapbutton_tray.moc"
