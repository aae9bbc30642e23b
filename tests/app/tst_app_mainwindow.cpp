// The tray controller in-process: the menu, first-run defaults, the interface
// languages and the settings they leave behind. Each test starts from empty
// settings, no installed translation and no current language.
#include "TestHome.h"

#include "CropCtrl.h"
#include "CurrentLanguage.h"
#include "MainWindow.h"
#include "StartUp.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <memory>

// Receives what QDesktopServices::openUrl would hand to the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to openUrl, in arrival order; faqOpensServicePage compares it with a
    // one-element list, so a second open, or none, fails the test.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler names this slot by the string "openUrl", so renaming it
    // breaks the lookup.
    void openUrl(const QUrl& url) { urls.append(url); }
};

// Each private slot runs between init and cleanup; a test that builds the window through
// createWindow keeps it in `window`, so cleanup destroys it even when a check fails early.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuEntriesInOrder();
    void menuTexts_data();
    void menuTexts();
    void historyDisabledOnRightClickWithEmptyHistory();
    void firstRunDefaults();
    void laterRunKeepsSettings();
    void showHideStoresChoice();
    void storedUnknownLanguageInstallsNothing();
    void choosingLanguageStoresItAtOnce();
    void choosingCheckedLanguageWritesNothing();
    void closeEmitsClosedAndLanguageIsWrittenOnTheWayOut();
    void faqOpensServicePage_data();
    void faqOpensServicePage();
    void captureRequestsOpenOneReusedOverlay_data();
    void captureRequestsOpenOneReusedOverlay();

private:
    void createWindow();
    // Looks the object up by objectName among the window's descendants and logs the missing name
    // before returning null, so a failed lookup is named in the output.
    template <typename T>
    T* child(const char* name)
    {
        T* object = window->findChild<T*>(QLatin1String(name));
        if (!object)
            qWarning("no child %s", name);
        return object;
    }
    // A fresh QSettings on each call reads the store as it stands, so writes the window made
    // through its own QSettings are seen; an absent key gives an invalid QVariant.
    QVariant storedValue(const QString& key) const { return QSettings().value(key); }
    // Counts the QTranslator children of the application object, so this sees, and init deletes,
    // only the translators the window parents to qApp.
    static QList<QTranslator*> installedTranslators() { return qApp->findChildren<QTranslator*>(); }

    // Held here so a test can destroy the window mid-test with reset(), which is when its
    // on-the-way-out writes happen.
    std::unique_ptr<MainWindow> window;
};

void TestMainWindow::initTestCase()
{
    // The identity main() gives the program, which also places the settings.
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    // Set before any QSettings is built, so every default-constructed QSettings in these tests
    // opens the same file the window uses.
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
    // Proves the settings path follows from the domain and name just set, so tests and window
    // share one store.
    QVERIFY(QSettings().fileName().endsWith(QLatin1String("/vidlark.org/Vidlark.conf")));
}

void TestMainWindow::init()
{
    qDeleteAll(installedTranslators()); // deleting one also uninstalls it
    // A test then sees only the language the window itself sets.
    currentLanguage.clear();
    QSettings settings;
    // Cleared and synced so the file on disk is empty before the next window reads it.
    settings.clear();
    settings.sync();
}

// Destroying the window here lets it write its settings; the next init clears them again.
void TestMainWindow::cleanup() { window.reset(); }

void TestMainWindow::createWindow()
{
    window = std::make_unique<MainWindow>();
    // Delivers the language-change event that installing a translation posts.
    QCoreApplication::processEvents();
}

// The expected list holds no separators and shows the languages submenu through its menuAction, so
// comparing actions() checks the order and that no extra entry exists.
void TestMainWindow::menuEntriesInOrder()
{
    createWindow();
    auto* trayIcon = window->findChild<QSystemTrayIcon*>();
    QVERIFY(trayIcon);
    auto* trayMenu = child<QMenu>("TrayMenu");
    QVERIFY(trayMenu);
    QCOMPARE(trayIcon->contextMenu(), trayMenu);
    QVERIFY(!trayIcon->icon().isNull());
    QCOMPARE(trayIcon->toolTip(), QStringLiteral("Vidlark"));

    auto* languagesMenu = child<QMenu>("LanguagesMenu");
    QVERIFY(languagesMenu);
    const QList<QAction*> expected {child<QAction>("RecordAction"),   child<QAction>("HistoryAction"),
                                    child<QAction>("ShowHideAction"), child<QAction>("SettingsAction"),
                                    languagesMenu->menuAction(),      child<QAction>("FaqAction"),
                                    child<QAction>("CloseAction")};
    QCOMPARE(trayMenu->actions(), expected);
    for (QAction* action : expected) {
        QVERIFY(action->isEnabled());
        QVERIFY(!action->isSeparator());
    }
    QVERIFY(child<QAction>("ShowHideAction")->isCheckable());

    const QList<QAction*> languages = languagesMenu->actions();
    // Three codes in the order br, es, en; each entry's data is the code that the stored
    // "Language" value and the "Language_<code>" object names use.
    QCOMPARE(languages.size(), 3);
    const QStringList names {QStringLiteral("Português (BR)"), QStringLiteral("Español (ES)"),
                             QStringLiteral("English (US)")};
    const QStringList codes {"br", "es", "en"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(languages[i]->text(), names[i]);
        QCOMPARE(languages[i]->data().toString(), codes[i]);
        QVERIFY(languages[i]->isCheckable());
        QVERIFY(languages[i]->isEnabled());
        QVERIFY(!languages[i]->icon().isNull());
        QVERIFY(languages[i]->actionGroup());
        // An exclusive group, so checking one language unchecks the other two.
        QVERIFY(languages[i]->actionGroup()->isExclusive());
    }
}

void TestMainWindow::menuTexts_data()
{
    QTest::addColumn<QString>("code");
    // One row per language, its seven texts in menu order; accented texts go through
    // QStringLiteral so they are read as UTF-8.
    QTest::addColumn<QStringList>("texts"); // record, history, show/hide, settings, languages, FAQ, close

    QTest::newRow("en")
        << "en"
        << QStringList {"Record video", "History", "Show/hide record button", "Settings...", "Interface language",
                        "FAQ",          "Close"};
    QTest::newRow("es") << "es"
                        << QStringList {QStringLiteral("Grabación del video"),
                                        "Historia",
                                        QStringLiteral("Mostrar/Ocultar el botón de grabación"),
                                        QStringLiteral("Configuración..."),
                                        "Idioma de la interfaz",
                                        "FAQ",
                                        "Cerrar"};
    QTest::newRow("br") << "br"
                        << QStringList {QStringLiteral("Gravar vídeo"),
                                        QStringLiteral("História"),
                                        QStringLiteral("Mostrar/esconder o botão de gravação"),
                                        QStringLiteral("Configurações..."),
                                        "Lingua de interface",
                                        "FAQ",
                                        "Fechar"};
}

void TestMainWindow::menuTexts()
{
    QFETCH(QString, code);
    QFETCH(QStringList, texts);

    // Once as the stored language at start, once chosen from the menu while
    // another language is showing.
    for (const bool chosen : {false, true}) {
        // The loop builds two windows inside one test function, and cleanup runs only at its end,
        // so the reset is repeated here by hand.
        init();
        QSettings settings;
        // In the chosen round a different language is stored: "es" for en and br, "br" for es; for
        // code "es" the window starts in Portuguese and Language_es is then triggered.
        settings.setValue("Language", chosen ? (code == "es" ? "br" : "es") : code);
        settings.sync();
        createWindow();
        if (chosen) {
            child<QAction>(qPrintable("Language_" + code))->trigger();
            // Delivers the LanguageChange event the switch posts, so the texts are retranslated
            // before they are read.
            QCoreApplication::processEvents();
        }
        const QStringList shown {child<QAction>("RecordAction")->text(),   child<QAction>("HistoryAction")->text(),
                                 child<QAction>("ShowHideAction")->text(), child<QAction>("SettingsAction")->text(),
                                 child<QMenu>("LanguagesMenu")->title(),   child<QAction>("FaqAction")->text(),
                                 child<QAction>("CloseAction")->text()};
        QCOMPARE(shown, texts);
        QCOMPARE(currentLanguage, code);
        QVERIFY(child<QAction>(qPrintable("Language_" + code))->isChecked());
        // One translator after a switch shows the previous one was removed, not stacked.
        QCOMPARE(installedTranslators().size(), 1);
        // The destructor writes "Language" again, but the next round's init clears it.
        window.reset();
    }
}

void TestMainWindow::historyDisabledOnRightClickWithEmptyHistory()
{
    createWindow();
    auto* trayIcon = window->findChild<QSystemTrayIcon*>();
    auto* history = child<QAction>("HistoryAction");
    QVERIFY(history->isEnabled());
    // Emitting the signal directly stands in for a click on the icon; a plain left click leaves
    // History alone.
    emit trayIcon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(history->isEnabled());
    emit trayIcon->activated(QSystemTrayIcon::Context);
    // A right click, with the empty history init leaves, greys out only History.
    QVERIFY(!history->isEnabled());
    // Every other entry stays usable.
    for (const char* name : {"RecordAction", "ShowHideAction", "FaqAction", "CloseAction"})
        QVERIFY2(child<QAction>(name)->isEnabled(), name);
}

void TestMainWindow::firstRunDefaults()
{
    // An absent "first" key marks the first run, which writes first=false and turns the record
    // button on.
    QVERIFY(!storedValue("first").isValid());
    createWindow();
    QCOMPARE(storedValue("first"), QVariant(false));
    QCOMPARE(storedValue("Show snap button"), QVariant(true));
    QVERIFY(child<QAction>("ShowHideAction")->isChecked());
}

void TestMainWindow::laterRunKeepsSettings()
{
    createWindow();
    // The first window has left first=false in the store.
    window.reset();
    // The user turned the button off in the first run.
    QSettings settings;
    settings.setValue("Show snap button", false);
    settings.sync();

    // With "first" already false, the defaults are not applied again, so the user's false
    // survives.
    createWindow();
    QCOMPARE(storedValue("first"), QVariant(false));
    QCOMPARE(storedValue("Show snap button"), QVariant(false));
    QVERIFY(!child<QAction>("ShowHideAction")->isChecked());
}

void TestMainWindow::showHideStoresChoice()
{
    createWindow();
    auto* showHide = child<QAction>("ShowHideAction");
    QVERIFY(showHide->isChecked());
    // Each trigger flips the check and writes the key at once, while the window is still alive.
    showHide->trigger();
    QVERIFY(!showHide->isChecked());
    QCOMPARE(storedValue("Show snap button"), QVariant(false));
    showHide->trigger();
    QCOMPARE(storedValue("Show snap button"), QVariant(true));
}

void TestMainWindow::storedUnknownLanguageInstallsNothing()
{
    QSettings settings;
    // "de" is none of the three codes, so no translation is loaded and no entry is checked.
    settings.setValue("Language", "de");
    settings.sync();
    createWindow();

    QVERIFY(currentLanguage.isEmpty());
    QVERIFY(installedTranslators().isEmpty());
    for (QAction* action : child<QMenu>("LanguagesMenu")->actions())
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
    // The unknown value is kept, not replaced by a default.
    QCOMPARE(storedValue("Language").toString(), QStringLiteral("de"));
    // The menu still reads, in the source texts.
    QCOMPARE(child<QAction>("RecordAction")->text(), QStringLiteral("Record video"));
    // "Languages" differs from the English translation's "Interface language", proving no
    // translation, not even English, is loaded.
    QCOMPARE(child<QMenu>("LanguagesMenu")->title(), QStringLiteral("Languages"));
    QCOMPARE(child<QAction>("CloseAction")->text(), QStringLiteral("Close"));
}

void TestMainWindow::choosingLanguageStoresItAtOnce()
{
    QSettings settings;
    settings.setValue("Language", "en");
    settings.sync();
    createWindow();
    QCOMPARE(currentLanguage, QStringLiteral("en"));

    auto* br = child<QAction>("Language_br");
    auto* es = child<QAction>("Language_es");
    auto* en = child<QAction>("Language_en");
    QVERIFY(en->isChecked());
    QVERIFY(!en->isIconVisibleInMenu());

    br->trigger();
    // Read while the window still exists, so the choice is written at once, not on the way out.
    QCOMPARE(storedValue("Language").toString(), QStringLiteral("br"));
    QCOMPARE(currentLanguage, QStringLiteral("br"));
    QVERIFY(br->isChecked());
    QVERIFY(!es->isChecked());
    QVERIFY(!en->isChecked());
    // Only the checked language hides its flag icon; the others show theirs.
    QVERIFY(!br->isIconVisibleInMenu());
    QVERIFY(es->isIconVisibleInMenu());
    QVERIFY(en->isIconVisibleInMenu());
    // The previous translation was replaced, not stacked.
    QCOMPARE(installedTranslators().size(), 1);
    // The lookup in context "MainWindow" now yields the Portuguese text, so the installed
    // translator is the br one.
    QCOMPARE(QCoreApplication::translate("MainWindow", "Close"), QStringLiteral("Fechar"));
}

void TestMainWindow::choosingCheckedLanguageWritesNothing()
{
    QSettings settings;
    settings.setValue("Language", "es");
    settings.sync();
    createWindow();
    // Compared by pointer below, so re-choosing must keep the same translator object, not load a
    // new one.
    const QList<QTranslator*> before = installedTranslators();
    QCOMPARE(before.size(), 1);

    // A marker in the store shows whether anything writes the key.
    settings.setValue("Language", "marker");
    settings.sync();
    child<QAction>("Language_es")->trigger();
    // The marker surviving shows the trigger wrote nothing.
    QCOMPARE(storedValue("Language").toString(), QStringLiteral("marker"));
    QCOMPARE(installedTranslators(), before);
    QVERIFY(child<QAction>("Language_es")->isChecked());
    QCOMPARE(currentLanguage, QStringLiteral("es"));
}

void TestMainWindow::closeEmitsClosedAndLanguageIsWrittenOnTheWayOut()
{
    QSettings settings;
    settings.setValue("Language", "es");
    settings.sync();
    createWindow();
    QSignalSpy closedSpy(window.get(), &MainWindow::closed);
    child<QAction>("CloseAction")->trigger();
    // Close only emits closed; the window still exists after it.
    QCOMPARE(closedSpy.count(), 1);

    // The key is removed after Close, so its return after reset proves the write happens when the
    // window is destroyed, with the language still current.
    settings.remove("Language");
    settings.sync();
    QVERIFY(!storedValue("Language").isValid());
    window.reset();
    QCOMPARE(storedValue("Language").toString(), QStringLiteral("es"));
}

void TestMainWindow::faqOpensServicePage_data()
{
    // An empty service leaves the key unset, so the window falls back to its default host; either
    // way the page is the service base with "/faq" appended.
    QTest::addColumn<QString>("service"); // empty: not set
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("default service") << QString() << QUrl("http://127.0.0.1:8470/faq");
    QTest::newRow("configured service") << "https://videos.example.org:8443"
                                        << QUrl("https://videos.example.org:8443/faq");
}

void TestMainWindow::faqOpensServicePage()
{
    QFETCH(QString, service);
    QFETCH(QUrl, expected);
    if (!service.isEmpty()) {
        QSettings settings;
        settings.setValue("Service URL", service);
        settings.sync();
    }
    UrlCatcher catcher;
    // Both schemes are routed to the catcher before the window exists, so no real browser opens.
    QDesktopServices::setUrlHandler("http", &catcher, "openUrl");
    QDesktopServices::setUrlHandler("https", &catcher, "openUrl");
    createWindow();
    child<QAction>("FaqAction")->trigger();
    // Unset right after the trigger, with no event processing between, so the URL must reach the
    // catcher during the trigger itself.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(catcher.urls, QList<QUrl> {expected});
}

// Searches top-level widgets, hidden ones included, so a closed overlay still counts and reuse can
// be told apart from a new one.
static QList<CropCtrl*> overlays()
{
    QList<CropCtrl*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<CropCtrl*>(widget))
            found.append(overlay);
    return found;
}

void TestMainWindow::captureRequestsOpenOneReusedOverlay_data()
{
    // "request" names either a tray activation reason or the RecordAction menu entry; "opens" says
    // whether an overlay should result.
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left click") << "Trigger" << true;
    QTest::newRow("double click") << "DoubleClick" << true;
    QTest::newRow("middle click") << "MiddleClick" << true;
    QTest::newRow("menu entry") << "RecordAction" << true;
    QTest::newRow("right click") << "Context" << false;
    QTest::newRow("unknown") << "Unknown" << false;
}

void TestMainWindow::captureRequestsOpenOneReusedOverlay()
{
    QFETCH(QString, request);
    QFETCH(bool, opens);
    createWindow();
    auto* trayIcon = window->findChild<QSystemTrayIcon*>();
    // Either triggers the menu entry or emits the tray signal with the reason mapped from the
    // row's name.
    const auto ask = [&] {
        if (request == "RecordAction") {
            child<QAction>("RecordAction")->trigger();
            return;
        }
        static const QMap<QString, QSystemTrayIcon::ActivationReason> reasons {
            {"Trigger", QSystemTrayIcon::Trigger},
            {"DoubleClick", QSystemTrayIcon::DoubleClick},
            {"MiddleClick", QSystemTrayIcon::MiddleClick},
            {"Context", QSystemTrayIcon::Context},
            {"Unknown", QSystemTrayIcon::Unknown}};
        emit trayIcon->activated(reasons.value(request));
    };

    ask();
    if (!opens) {
        // Not even a hidden overlay may exist for Context or Unknown.
        QVERIFY(overlays().isEmpty());
        return;
    }
    QCOMPARE(overlays().size(), 1);
    CropCtrl* overlay = overlays().first();
    QVERIFY(overlay->isVisible());
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    // The overlay spans the whole virtual desktop from its origin, e.g. 0,0 to 1920x1080 on one
    // such screen.
    QCOMPARE(overlay->geometry(), QRect(QPoint(0, 0), desktop));

    // A second request while it is open (the second half of a double click)
    // leaves it as it is.
    ask();
    QCOMPARE(overlays(), QList<CropCtrl*> {overlay});

    // Closed and asked for again: the same overlay comes back.
    overlay->close();
    QVERIFY(!overlay->isVisible());
    ask();
    // Still exactly the same object: the overlay is reused, not rebuilt.
    QCOMPARE(overlays(), QList<CropCtrl*> {overlay});
    QVERIFY(overlay->isVisible());

    // The tray controller takes it along when it goes.
    QPointer<CropCtrl> watch(overlay);
    window.reset();
    QVERIFY(watch.isNull());
}

// A QApplication, not a QCoreApplication, because these tests build widgets.
VIDLARK_TEST_MAIN(QApplication, TestMainWindow)
#include "tst_app_mainwindow.moc"
