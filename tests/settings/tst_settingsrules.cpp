// What the settings window accepts as typed: service addresses, folders and
// the picture settings' stored values.
#include "FolderRule.h"
#include "PictureSetting.h"
#include "ServiceAddressRule.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using AddressRefusal = ServiceAddressRule::Refusal;
using FolderRefusal = FolderRule::Refusal;
Q_DECLARE_METATYPE(AddressRefusal)
Q_DECLARE_METATYPE(FolderRefusal)
Q_DECLARE_METATYPE(PictureSetting::Quality)

class TestSettingsRules : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void folders_data();
    void folders();
    void pictureSettings_data();
    void pictureSettings();
    void showClicks_data();
    void showClicks();
};

void TestSettingsRules::addresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<AddressRefusal>("refusal");
    QTest::addColumn<QString>("stored");

    const auto accepted = [](const char* row, const QString& typed, const QString& stored) {
        QTest::newRow(row) << typed << AddressRefusal::None << stored;
    };
    const auto refused = [](const char* row, const QString& typed, AddressRefusal refusal) {
        QTest::newRow(row) << typed << refusal << QString();
    };
    accepted("http with port", "http://127.0.0.1:8470", "http://127.0.0.1:8470");
    accepted("https, host in capitals", "https://Videos.Example.ORG", "https://videos.example.org");
    accepted("trailing slashes", "https://videos.example.org//", "https://videos.example.org");
    accepted("path kept", "https://example.org/team/videos/", "https://example.org/team/videos");
    accepted("blanks around", "  http://localhost:8470  \t", "http://localhost:8470");
    accepted("no scheme, remote host: https", "videos.example.org", "https://videos.example.org");
    accepted("no scheme, loopback: http", "127.0.0.1:8470", "http://127.0.0.1:8470");
    accepted("no scheme, localhost: http", "localhost", "http://localhost");
    accepted("IPv6 loopback with port", "[::1]:8470", "http://[::1]:8470");
    accepted("scheme in capitals", "HTTPS://example.org", "https://example.org");
    accepted("highest port", "http://example.org:65535", "http://example.org:65535");
    refused("empty", "", AddressRefusal::Empty);
    refused("blanks only", "   ", AddressRefusal::Empty);
    refused("space inside", "http://videos example.org", AddressRefusal::Spaces);
    refused("ftp", "ftp://example.org", AddressRefusal::BadScheme);
    refused("file", "file:///tmp", AddressRefusal::BadScheme);
    refused("no host", "http://", AddressRefusal::NoHost);
    refused("only a port", "http://:8470", AddressRefusal::NoHost);
    refused("only a path", "https:///upload", AddressRefusal::NoHost);
    refused("port 0", "http://example.org:0", AddressRefusal::BadPort);
    refused("port 99999", "http://example.org:99999", AddressRefusal::BadPort);
    refused("port empty", "http://example.org:", AddressRefusal::BadPort);
    refused("port not a number", "http://example.org:http", AddressRefusal::BadPort);
    refused("user and password", "https://me:secret@example.org", AddressRefusal::UserInfo);
    refused("user name", "me@example.org:8470", AddressRefusal::UserInfo);
    refused("query", "https://example.org/?a=1", AddressRefusal::QueryOrFragment);
    refused("fragment", "https://example.org/#top", AddressRefusal::QueryOrFragment);
    refused("bad host characters", "http://exa_mple!.org", AddressRefusal::BadHost);
}

void TestSettingsRules::addresses()
{
    QFETCH(QString, typed);
    QFETCH(AddressRefusal, refusal);
    QFETCH(QString, stored);
    const ServiceAddressRule::Verdict verdict = ServiceAddressRule::judge(typed);
    QCOMPARE(verdict.refusal, refusal);
    QCOMPARE(verdict.address, stored);
}

void TestSettingsRules::folders_data()
{
    QTest::addColumn<QString>("typed"); // ROOT: a fresh temporary folder
    QTest::addColumn<FolderRefusal>("refusal");

    QTest::newRow("existing folder") << "ROOT/videos" << FolderRefusal::None;
    QTest::newRow("blanks around") << " ROOT/videos\t" << FolderRefusal::None;
    QTest::newRow("empty") << "" << FolderRefusal::Empty;
    QTest::newRow("blanks only") << "  " << FolderRefusal::Empty;
    QTest::newRow("relative") << "videos" << FolderRefusal::Relative;
    QTest::newRow("missing") << "ROOT/missing" << FolderRefusal::Missing;
    QTest::newRow("a file") << "ROOT/file.txt" << FolderRefusal::NotFolder;
    // Root writes everywhere: the row says so there.
    QTest::newRow("read-only") << "ROOT/readonly"
                               << (geteuid() == 0 ? FolderRefusal::None : FolderRefusal::NotWritable);
}

void TestSettingsRules::folders()
{
    QFETCH(QString, typed);
    QFETCH(FolderRefusal, refusal);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir("videos"));
    QVERIFY(QDir(root.path()).mkdir("readonly"));
    QVERIFY(QFile::setPermissions(root.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner));
    QFile file(root.filePath("file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QCOMPARE(FolderRule::judge(typed.replace("ROOT", root.path())), refusal);
    QFile::setPermissions(root.filePath("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettingsRules::pictureSettings_data()
{
    QTest::addColumn<QString>("framesPerSecond"); // empty: not set
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("constantRate");
    QTest::addColumn<int>("expectedFps");
    QTest::addColumn<int>("expectedLatencyMs");
    QTest::addColumn<int>("expectedCrf");
    QTest::addColumn<bool>("expectedConstant");
    QTest::addColumn<bool>("warns"); // one line for each value not understood

    QTest::newRow("nothing set: as recordings always were") << ""
                                                            << ""
                                                            << "" << 20 << 50 << 23 << false << false;
    QTest::newRow("10, smaller file") << "10"
                                      << "smaller file"
                                      << "false" << 10 << 100 << 28 << false << false;
    QTest::newRow("15, sharper, constant") << "15"
                                           << "Sharper"
                                           << "true" << 15 << 67 << 18 << true << false;
    QTest::newRow("30, balanced") << " 30 "
                                  << "balanced"
                                  << "" << 30 << 33 << 23 << false << false;
    QTest::newRow("60") << "60"
                        << ""
                        << "" << 60 << 17 << 23 << false << false;
    QTest::newRow("not a choice: defaults") << "25"
                                            << "best"
                                            << "maybe" << 20 << 50 << 23 << false << true;
}

void TestSettingsRules::pictureSettings()
{
    QFETCH(QString, framesPerSecond);
    QFETCH(QString, quality);
    QFETCH(QString, constantRate);
    QFETCH(int, expectedFps);
    QFETCH(int, expectedLatencyMs);
    QFETCH(int, expectedCrf);
    QFETCH(bool, expectedConstant);
    QFETCH(bool, warns);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("Vidlark.conf"), QSettings::IniFormat);
    const auto set = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            settings.setValue(QLatin1String(key), value);
    };
    set(PictureSetting::framesPerSecondKey, framesPerSecond);
    set(PictureSetting::qualityKey, quality);
    set(PictureSetting::constantRateKey, constantRate);

    if (warns) {
        for (const char* key : {"Frames per second", "Picture quality", "Constant frame rate"})
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("\"%1\" is .* not understood").arg(key)));
    }
    const PictureSetting::Picture picture = PictureSetting::readFrom(settings);
    QCOMPARE(picture.framesPerSecond, expectedFps);
    QCOMPARE(PictureSetting::latencyMsFor(picture.framesPerSecond), expectedLatencyMs);
    QCOMPARE(PictureSetting::crfOf(picture.quality), expectedCrf);
    QCOMPARE(picture.constantRate, expectedConstant);
}

void TestSettingsRules::showClicks_data()
{
    QTest::addColumn<QString>("stored"); // empty: not set
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("warns");
    QTest::newRow("not set: off") << "" << false << false;
    QTest::newRow("true") << "true" << true << false;
    QTest::newRow("any case, blanks around") << " TRUE " << true << false;
    QTest::newRow("false") << "false" << false << false;
    QTest::newRow("not understood: off, with a warning") << "yes" << false << true;
}

void TestSettingsRules::showClicks()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    QFETCH(bool, warns);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("Vidlark.conf"), QSettings::IniFormat);
    if (!stored.isEmpty())
        settings.setValue(QLatin1String(PictureSetting::showClicksKey), stored);
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\"Show clicks\" is \"yes\", which is not understood"));
    QCOMPARE(PictureSetting::readFrom(settings).showClicks, shown);
}

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"
