// The start-up decisions that need no window: which language a fresh user
// starts with, whether there is a display to run on, where the FAQ lives.
#include "TestHome.h"

#include "DisplayCheck.h"
#include "LanguageChoice.h"
#include "LanguageInfo.h"
#include "ServiceAddress.h"

#include <QCoreApplication>

class TestAppRules : public QObject
{
    Q_OBJECT

private slots:
    void startupLanguage_data();
    void startupLanguage();
    void languageTableMatchesResources();
    void display_data();
    void display();
    void platformArgument_data();
    void platformArgument();
    void faq_data();
    void faq();
};

// Each row pairs a system locale name with the menu's language codes and the code the first start
// should pick; every row that matches no available code expects the fallback "en".
void TestAppRules::startupLanguage_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("expected");

    // The menu's codes in menu order; most rows offer all three, so only the locale name varies.
    const QStringList all {"br", "es", "en"};
    QTest::newRow("en_US") << "en_US" << all << "en";
    QTest::newRow("fr_FR") << "fr_FR" << all << "en";
    QTest::newRow("zh_CN") << "zh_CN" << all << "en";
    QTest::newRow("es_ES") << "es_ES" << all << "es";
    // A Spanish locale of any country, here Mexico, still maps to "es", so only the part before
    // the underscore has to match.
    QTest::newRow("es_MX") << "es_MX" << all << "es";
    // "pt" is no menu code: Brazilian and Portuguese systems start in English.
    QTest::newRow("pt_BR") << "pt_BR" << all << "en";
    QTest::newRow("pt_PT") << "pt_PT" << all << "en";
    // The "C" locale has no language part to match and falls back to "en".
    QTest::newRow("C") << "C" << all << "en";
    QTest::newRow("empty") << "" << all << "en";
    // Matching is case sensitive: "ES_ES" yields "ES", which is not in the list, so the result is
    // the fallback.
    QTest::newRow("upper case is another code") << "ES_ES" << all << "en";
    // The available list decides too. A Spanish system gets "en" when "es" is not offered.
    QTest::newRow("Spanish not available") << "es_ES" << QStringList {"br", "en"} << "en";
}

void TestAppRules::startupLanguage()
{
    QFETCH(QString, localeName);
    QFETCH(QStringList, available);
    QFETCH(QString, expected);
    QCOMPARE(startupLanguageCode(localeName, available), expected);
}

void TestAppRules::languageTableMatchesResources()
{
    // The table is taken by reference and must hold exactly the three languages in menu order,
    // because the comparisons below check lists position by position.
    const QList<LanguageInfo>& table = languageTable();
    QCOMPARE(table.size(), 3);
    QStringList codes, links, names;
    for (const LanguageInfo& language : table) {
        codes << language.code;
        links << language.linkCode;
        names << language.displayName;
        // A flag file is named by `flag`, which may differ from `code`. The failure message names
        // the missing file's key.
        QVERIFY2(QFile::exists(QStringLiteral(":/Resources/Flags/%1.png").arg(language.flag)),
                 qPrintable(language.flag));
        // Each language code needs a compiled translation in the resources under the same code.
        QVERIFY2(QFile::exists(QStringLiteral(":/Resources/locales/%1.qm").arg(language.code)),
                 qPrintable(language.code));
    }
    QCOMPARE(names,
             (QStringList {QStringLiteral("Português (BR)"), QStringLiteral("Español (ES)"),
                           QStringLiteral("English (US)")}));
    QCOMPARE(codes, (QStringList {"br", "es", "en"}));
    // The link code can differ from the menu code: "br" links as "pt", while the other two codes
    // stay the same.
    QCOMPARE(links, (QStringList {"pt", "es", "en"}));
}

void TestAppRules::display_data()
{
    QTest::addColumn<QString>("argumentPlatform");
    QTest::addColumn<QString>("environmentPlatform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<bool>("expected");

    // The columns are the -platform argument, the platform environment variable, then the X11 and
    // Wayland display variables. Without any of them there is no display.
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << ""
                                    << "" << false;
    QTest::newRow("X11 display") << ""
                                 << ""
                                 << ":0"
                                 << "" << true;
    QTest::newRow("Wayland display") << ""
                                     << ""
                                     << ""
                                     << "wayland-0" << true;
    // Naming xcb does not supply a display. It still needs the X11 variable, as the next row shows
    // with ":1".
    QTest::newRow("xcb without display") << ""
                                         << "xcb"
                                         << ""
                                         << "" << false;
    QTest::newRow("xcb with display") << ""
                                      << "xcb"
                                      << ":1"
                                      << "" << true;
    QTest::newRow("wayland-egl without display") << ""
                                                 << "wayland-egl"
                                                 << ""
                                                 << "" << false;
    // The offscreen platform is usable with both display variables empty.
    QTest::newRow("offscreen needs none") << ""
                                          << "offscreen"
                                          << ""
                                          << "" << true;
    // In a semicolon-separated list, one entry that needs no display is enough.
    QTest::newRow("list with offscreen") << ""
                                         << "xcb;offscreen"
                                         << ""
                                         << "" << true;
    // The options after the colon do not change what xcb needs: it still has no display here.
    QTest::newRow("xcb with options") << ""
                                      << "xcb:foo=1"
                                      << ""
                                      << "" << false;
    // A -platform argument replaces the environment's choice. Here xcb is used and finds no
    // display, although the environment names offscreen.
    QTest::newRow("argument wins over environment") << "xcb"
                                                    << "offscreen"
                                                    << ""
                                                    << "" << false;
    QTest::newRow("argument offscreen") << "offscreen"
                                        << "xcb"
                                        << ""
                                        << "" << true;
}

void TestAppRules::display()
{
    QFETCH(QString, argumentPlatform);
    QFETCH(QString, environmentPlatform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(bool, expected);
    // The arguments follow the column order: argument platform, environment platform, X11 display,
    // Wayland display.
    QCOMPARE(hasDisplayFor(argumentPlatform, environmentPlatform, display, waylandDisplay), expected);
}

void TestAppRules::platformArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList {"vidlark"} << "";
    QTest::newRow("separate") << QStringList {"vidlark", "-platform", "offscreen"} << "offscreen";
    QTest::newRow("joined") << QStringList {"vidlark", "-platform=xcb"} << "xcb";
    // A trailing "-platform" with nothing after it yields an empty result.
    QTest::newRow("missing value") << QStringList {"vidlark", "-platform"} << "";
    // The first entry is taken as the program name and is not searched, so a lone "-platform=xcb"
    // gives nothing.
    QTest::newRow("not the program name") << QStringList {"-platform=xcb"} << "";
}

void TestAppRules::platformArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // The byte arrays must outlive the call, because argv holds raw pointers into their data. The
    // list carries no terminating null pointer, and the count is passed separately.
    std::vector<QByteArray> storage;
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    QCOMPARE(platformFromArguments(int(argv.size()), argv.data()), expected);
}

void TestAppRules::faq_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("expected");
    // The default service address gets "/faq" appended to it.
    QTest::newRow("default") << defaultServiceUrl() << "http://127.0.0.1:8470/faq";
    QTest::newRow("https host") << "https://videos.example.org"
                                << "https://videos.example.org/faq";
    // A trailing slash on the service does not lead to a doubled slash.
    QTest::newRow("trailing slash") << "https://videos.example.org/"
                                    << "https://videos.example.org/faq";
    // An existing path is kept, and "faq" goes one level below it.
    QTest::newRow("below a path") << "http://host:81/service"
                                  << "http://host:81/service/faq";
}

void TestAppRules::faq()
{
    QFETCH(QString, service);
    QFETCH(QString, expected);
    // The result is compared as a QUrl, so the expected strings are parsed the same way.
    QCOMPARE(faqUrl(service), QUrl(expected));
}

VIDLARK_TEST_MAIN(QCoreApplication, TestAppRules)
#include "tst_app_rules.moc"
