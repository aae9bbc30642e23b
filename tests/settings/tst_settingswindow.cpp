// The settings window inside the tray controller (offscreen, empty settings
// for each test): "Settings..." in the tray menu, the window without a tray
// and the record button's menu; what is valid stored the moment it is
// entered, what is not refused with its reason beside the field and nothing
// stored; the language and the record button chosen here as in the tray menu.
#include "../app/TestHome.h"

#include "AppIdentity.h"
#include "CountdownSetting.h"
#include "CurrentLanguage.h"
#include "MainWindow.h"
#include "MenuWindow.h"
#include "PictureSetting.h"
#include "SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

namespace {
template <typename T>
T* topLevel(const QString& objectName = QString())
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* w = qobject_cast<T*>(widget);
        if (w && (objectName.isEmpty() || w->objectName() == objectName))
            return w;
    }
    return nullptr;
}

QVariant stored(const QString& key) { return QSettings().value(key); }

// As the user enters a value: typed, then Enter.
void enter(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// As the user picks an entry of a closed combo box.
void choose(QComboBox* box, const QVariant& data)
{
    const int index = box->findData(data);
    QVERIFY2(index >= 0, qPrintable(data.toString()));
    box->setCurrentIndex(index);
    emit box->activated(index);
}
} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theEntryIsInEveryMenu();
    void serviceAddress_data();
    void serviceAddress();
    void recordingChoicesAreStoredAtOnce();
    void showClicksOnlyWhereClicksAreSeen_data();
    void showClicksOnlyWhereClicksAreSeen();
    void videosFolder_data();
    void videosFolder();
    void uploadKeyIsNeverKeptInTheClear();
    void languageAndRecordButtonAsInTheTrayMenu();

private:
    SettingsWindow* openSettings();
    template <typename T>
    T* field(const char* name)
    {
        T* found = topLevel<SettingsWindow>()->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no %s in the settings window", name);
        return found;
    }

    std::unique_ptr<MainWindow> window;
    QTemporaryDir folders;
};

void TestSettingsWindow::initTestCase()
{
    // No secret store: a session bus that can start one may instead wait on
    // an unlock prompt nobody answers here. The key must leave the field and
    // stay out of the settings file all the same; a real store is exercised
    // by the upload-key tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vidlark-test-bus");
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
    QVERIFY(QDir(folders.path()).mkdir("videos"));
}

void TestSettingsWindow::init()
{
    QSettings settings;
    settings.clear();
    // In English, whatever the machine's language, and no record button.
    settings.setValue("Language", "en");
    settings.setValue("first", false);
    settings.setValue("Show snap button", false);
    settings.sync();
    window = std::make_unique<MainWindow>();
    QCoreApplication::processEvents();
}

void TestSettingsWindow::cleanup() { window.reset(); }

SettingsWindow* TestSettingsWindow::openSettings()
{
    window->findChild<QAction*>(QStringLiteral("SettingsAction"))->trigger();
    SettingsWindow* settingsWindow = topLevel<SettingsWindow>();
    if (settingsWindow && !QTest::qWaitForWindowExposed(settingsWindow))
        return nullptr;
    return settingsWindow;
}

void TestSettingsWindow::theEntryIsInEveryMenu()
{
    QAction* entry = window->findChild<QAction*>(QStringLiteral("SettingsAction"));
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("Settings..."));
    QVERIFY(window->findChild<QMenu*>(QStringLiteral("TrayMenu"))->actions().contains(entry));

    window->offerWindowWithoutTray();
    QList<QAction*> inWindow;
    for (QToolButton* button : topLevel<MenuWindow>()->findChildren<QToolButton*>())
        inWindow.append(button->defaultAction());
    QVERIFY(inWindow.contains(entry));
    QMenu* buttonMenu = topLevel<QMenu>(QStringLiteral("SnapshotButtonMenu"));
    QVERIFY(buttonMenu);
    QVERIFY(buttonMenu->actions().contains(entry));

    SettingsWindow* settingsWindow = openSettings();
    QVERIFY(settingsWindow && settingsWindow->isVisible());
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("Vidlark settings"));
    QStringList tabs;
    auto* pages = settingsWindow->findChild<QTabWidget*>();
    for (int i = 0; i < pages->count(); ++i)
        tabs.append(pages->tabText(i));
    QCOMPARE(tabs, QStringList({"General", "Upload service", "Recording", "Sound"}));
    // Closing only hides it; the next "Settings..." brings the same window.
    settingsWindow->close();
    QCOMPARE(openSettings(), settingsWindow);
}

void TestSettingsWindow::serviceAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QString>("reason");

    QTest::newRow("team service") << "videos.example.org/"
                                  << "https://videos.example.org" << QString();
    QTest::newRow("local service") << "http://127.0.0.1:9000"
                                   << "http://127.0.0.1:9000" << QString();
    QTest::newRow("ftp") << "ftp://example.org" << QString() << "The address must start with http:// or https://";
    QTest::newRow("port 99999") << "http://example.org:99999" << QString()
                                << "The port must be a number from 1 to 65535.";
    QTest::newRow("no host") << "https://" << QString() << "The address has no host name.";
    QTest::newRow("password inside")
        << "https://me:secret@example.org" << QString()
        << "No user name or password in the address: it would be stored in the clear. Use an upload key.";
}

void TestSettingsWindow::serviceAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, reason);
    openSettings();
    auto* edit = field<QLineEdit>("ServiceAddressEdit");
    enter(edit, typed);
    QCOMPARE(field<QLabel>("ServiceAddressProblem")->text(), reason);
    QCOMPARE(::stored("Service URL"), stored.isEmpty() ? QVariant() : QVariant(stored));
    QCOMPARE(field<QPushButton>("CheckButton")->isEnabled(), reason.isEmpty());
    if (!stored.isEmpty())
        QCOMPARE(edit->text(), stored);
}

void TestSettingsWindow::recordingChoicesAreStoredAtOnce()
{
    openSettings();
    auto* frames = field<QComboBox>("FramesPerSecondBox");
    QCOMPARE(frames->currentData(), QVariant(20));
    QCOMPARE(field<QComboBox>("QualityBox")->currentText(), QStringLiteral("Balanced"));
    QCOMPARE(field<QComboBox>("AudioFormatBox")->currentText(), QStringLiteral("AAC"));
    auto* countdown = field<QComboBox>("CountdownBox");
    QCOMPARE(countdown->currentText(), QStringLiteral("None"));
    QCOMPARE(countdown->itemText(2), QStringLiteral("5 seconds"));

    choose(frames, 30);
    QCOMPARE(stored("Frames per second").toInt(), 30);
    choose(field<QComboBox>("QualityBox"), QStringLiteral("sharper"));
    QCOMPARE(stored("Picture quality").toString(), QStringLiteral("sharper"));
    field<QCheckBox>("ConstantRateBox")->click();
    QCOMPARE(stored("Constant frame rate").toBool(), true);
    choose(field<QComboBox>("AudioFormatBox"), QStringLiteral("MP3"));
    QCOMPARE(stored("Audio format").toString(), QStringLiteral("MP3"));
    choose(countdown, QStringLiteral("3"));
    QCOMPARE(stored("Countdown").toString(), QStringLiteral("3"));
    auto* clicks = field<QCheckBox>("ShowClicksBox");
    QVERIFY(!clicks->isChecked());
    clicks->click();
    QCOMPARE(stored("Show clicks").toBool(), true);

    // As the recording reads them.
    const PictureSetting::Picture picture = PictureSetting::read();
    QCOMPARE(picture.framesPerSecond, 30);
    QCOMPARE(PictureSetting::crfOf(picture.quality), 18);
    QVERIFY(picture.constantRate);
    QVERIFY(picture.showClicks);
    QCOMPARE(CountdownSetting::read(), 3);
}

void TestSettingsWindow::showClicksOnlyWhereClicksAreSeen_data()
{
    QTest::addColumn<QByteArray>("capture"); // VIDLARK_CAPTURE
    QTest::addColumn<bool>("enabled");
    QTest::newRow("X11") << QByteArray("x11") << true;
    QTest::newRow("the desktop portal (Wayland)") << QByteArray("portal") << false;
}

void TestSettingsWindow::showClicksOnlyWhereClicksAreSeen()
{
    QFETCH(QByteArray, capture);
    QFETCH(bool, enabled);
    qputenv("VIDLARK_CAPTURE", capture);
    const auto restore = qScopeGuard([] { qunsetenv("VIDLARK_CAPTURE"); });
    // Stored on: under Wayland it still shows what is stored, unchangeable.
    QSettings().setValue("Show clicks", true);
    openSettings();
    auto* clicks = field<QCheckBox>("ShowClicksBox");
    QCOMPARE(clicks->isEnabled(), enabled);
    QVERIFY(clicks->isChecked());
    auto* note = field<QLabel>("ShowClicksNote");
    QCOMPARE(note->isHidden(), enabled);
    if (!enabled)
        QVERIFY2(note->text().contains("Wayland") && note->text().contains("outside its own windows"),
                 qPrintable(note->text()));
}

void TestSettingsWindow::videosFolder_data()
{
    QTest::addColumn<QString>("typed"); // ROOT: a temporary folder holding videos/
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reason");

    QTest::newRow("existing folder") << "ROOT/videos" << true << QString();
    QTest::newRow("missing") << "ROOT/nowhere" << false << "This folder does not exist.";
    QTest::newRow("relative") << "videos" << false << "Type the whole path, starting with /";
}

void TestSettingsWindow::videosFolder()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, reason);
    openSettings();
    typed.replace("ROOT", folders.path());
    enter(field<QLineEdit>("VideosFolderEdit"), typed);
    QCOMPARE(field<QLabel>("VideosFolderProblem")->text(), reason);
    QCOMPARE(stored("Videos folder"), accepted ? QVariant(typed) : QVariant());
}

// Wherever the secret store is or is not, the key leaves the field at once
// and never reaches the settings file.
void TestSettingsWindow::uploadKeyIsNeverKeptInTheClear()
{
    openSettings();
    auto* keyEdit = field<QLineEdit>("UploadKeyEdit");
    QCOMPARE(keyEdit->echoMode(), QLineEdit::Password);
    const QString key = QStringLiteral("team-key-0123456789");
    enter(keyEdit, key);
    QVERIFY(keyEdit->text().isEmpty());
    auto* state = field<QLabel>("UploadKeyState");
    QTRY_VERIFY(!state->text().isEmpty() && state->text() != QStringLiteral("Storing the key..."));
    QVERIFY(!state->text().contains(key));
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(key.toUtf8()));
}

void TestSettingsWindow::languageAndRecordButtonAsInTheTrayMenu()
{
    SettingsWindow* settingsWindow = openSettings();
    auto* languages = field<QComboBox>("LanguageBox");
    QCOMPARE(languages->currentData().toString(), QStringLiteral("en"));
    choose(languages, QStringLiteral("es"));
    QCOMPARE(stored("Language").toString(), QStringLiteral("es"));
    QCOMPARE(currentLanguage, QStringLiteral("es"));
    QVERIFY(window->findChild<QAction*>(QStringLiteral("Language_es"))->isChecked());
    // The window speaks the new language at once.
    QTRY_COMPARE(settingsWindow->findChild<QTabWidget*>()->tabText(1), QStringLiteral("Servicio de subida"));

    // From the tray menu, the window follows.
    window->findChild<QAction*>(QStringLiteral("Language_en"))->trigger();
    QCOMPARE(languages->currentData().toString(), QStringLiteral("en"));

    auto* recordButton = field<QCheckBox>("ShowRecordButtonBox");
    QVERIFY(!recordButton->isChecked());
    recordButton->click();
    QCOMPARE(stored("Show snap button").toBool(), true);
    QAction* trayEntry = window->findChild<QAction*>(QStringLiteral("ShowHideAction"));
    QVERIFY(trayEntry->isChecked());
    trayEntry->trigger();
    QVERIFY(!recordButton->isChecked());
    QCOMPARE(stored("Show snap button").toBool(), false);
}

VIDLARK_TEST_MAIN(QApplication, TestSettingsWindow)
#include "tst_settingswindow.moc"
