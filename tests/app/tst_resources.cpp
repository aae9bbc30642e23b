// Every embedded image exists at its path with the pixel size its widgets
// take their geometry from, and the compiled translations are embedded.
// Nothing here calls Q_INIT_RESOURCE: linking the static resource library
// must be enough to register them.
#include "TestHome.h"

#include <QGuiApplication>
#include <QImage>
#include <QTranslator>

// Loads no widget, only resource files: each image row gives a path and the exact pixel size
// expected, and each translation row gives a language code and one title the catalog must return.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void images_data();
    void images();
    void translations_data();
    void translations();
};

// Rows that share a size come from one loop over names filled into the same path pattern, so
// adding an image of a size already listed means adding its name to that loop.
void TestResources::images_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("window icon") << ":/Resources/windowIcon.png" << QSize(128, 128);
    const QString buttons = QStringLiteral(":/Resources/Buttons/%1.png");
    for (const char* name : {"record", "record_grey", "checked", "unchecked"})
        QTest::newRow(name) << buttons.arg(QLatin1String(name)) << QSize(22, 22);
    QTest::newRow("record_stop") << buttons.arg("record_stop") << QSize(18, 18);
    QTest::newRow("imageSize") << buttons.arg("imageSize") << QSize(26, 26);
    for (const char* name :
         {"close", "close_hover", "save", "save_hover", "upload", "upload_hover", "share", "share_hover"})
        QTest::newRow(name) << buttons.arg(QLatin1String(name)) << QSize(26, 25);
    QTest::newRow("history_close") << buttons.arg("history_close") << QSize(14, 14);
    for (const char* name : {"clipboard", "web", "recycle"})
        QTest::newRow(name) << buttons.arg(QLatin1String(name)) << QSize(16, 17);
    for (const char* name : {"facebook", "twitter", "google+"})
        QTest::newRow(name) << QStringLiteral(":/Resources/Social/%1.png").arg(QLatin1String(name)) << QSize(24, 24);
    const QString snap = QStringLiteral(":/Resources/SnapButton/%1.png");
    for (const char* name : {"top", "top_pressed", "bottom", "bottom_pressed"})
        QTest::newRow(name) << snap.arg(QLatin1String(name)) << QSize(80, 140);
    for (const char* name : {"left", "left_pressed", "right", "right_pressed"})
        QTest::newRow(name) << snap.arg(QLatin1String(name)) << QSize(140, 80);
    QTest::newRow("moving") << snap.arg("moving") << QSize(80, 80);
    for (const char* name : {"br", "es", "us"})
        QTest::newRow(qPrintable(QStringLiteral("flag %1").arg(QLatin1String(name))))
            << QStringLiteral(":/Resources/Flags/%1.png").arg(QLatin1String(name)) << QSize(16, 16);
}

void TestResources::images()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Existence is checked first, so a missing path and a file that will not decode as PNG fail
    // with separate messages, each naming the path.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QImage image;
    QVERIFY2(image.load(path, "PNG"), qPrintable(path));
    // The size must match to the pixel: a 26 x 25 image saved as 26 x 26 fails here.
    QCOMPARE(image.size(), size);
    // Art, not an empty canvas.
    QVERIFY(image.hasAlphaChannel());
    // Scans row by row and stops at the first pixel whose alpha is above zero; a fully transparent
    // image scans every pixel, 140 x 80 = 11200 for a side image, and then fails.
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
        for (int x = 0; x < image.width() && !painted; ++x)
            painted = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(painted);
}

void TestResources::translations_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("languagesTitle");
    QTest::newRow("en") << "en"
                        << "Interface language";
    QTest::newRow("es") << "es"
                        << "Idioma de la interfaz";
    QTest::newRow("br") << "br"
                        << "Lingua de interface";
}

void TestResources::translations()
{
    QFETCH(QString, code);
    QFETCH(QString, languagesTitle);
    const QString path = QStringLiteral(":/Resources/locales/%1.qm").arg(code);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QTranslator translator;
    // isEmpty then rejects a catalog that loads but holds no messages.
    QVERIFY(translator.load(path));
    QVERIFY(!translator.isEmpty());
    // English must answer "Interface language", not the source "Languages", so this also shows en
    // is a real catalog and not the source text passing through.
    QCOMPARE(translator.translate("MainWindow", "Languages"), languagesTitle);
}

VIDLARK_TEST_MAIN(QGuiApplication, TestResources)
#include "tst_resources.moc"
