// The sound settings as stored by hand or by the page: what each stored text
// becomes, which ones are reported as not understood, and what the meter
// makes of a peak.
#include "../app/TestHome.h"

#include "LevelScale.h"
#include "SoundSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// Registering the enum lets the data table carry SoundSources in a column, so QFETCH and QTEST can
// read it back per row.
Q_DECLARE_METATYPE(SoundSources)

class TestSoundSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void load_data();
    void load();
    void saveWritesReadableValues();
    void streamNames();
    void afterGain_data();
    void afterGain();
    void barFraction_data();
    void barFraction();

private:
    // Held by pointer so init can replace it: the old directory is destroyed, and with it the
    // previous settings file.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("settings.conf")); }
};

// Qt calls init before each row of a data-driven test, so every row reads a file that holds only
// what that row wrote.
void TestSoundSettings::init() { m_dir = std::make_unique<QTemporaryDir>(); }

// Each row stores one key by hand (an empty key stores nothing) and checks
// the whole result, so a value that leaks into another field shows.
void TestSoundSettings::load_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<SoundSources>("sources");
    QTest::addColumn<QString>("microphone");
    QTest::addColumn<int>("microphoneLevel");
    QTest::addColumn<int>("desktopLevel");
    QTest::addColumn<bool>("problem");

    const QString def = SoundSettings::kDefaultDevice;
    const QString src = SoundSettings::kSourcesKey;
    const QString mic = SoundSettings::kMicrophoneDeviceKey;
    const QString micLevel = SoundSettings::kMicrophoneLevelKey;
    const QString deskLevel = SoundSettings::kDesktopLevelKey;
    const auto Mic = SoundSources::Microphone;
    // With nothing stored, every field takes its default: microphone only, the default device, and
    // both levels at 100.
    QTest::newRow("nothing stored: the default input") << QString() << QString() << Mic << def << 100 << 100 << false;
    QTest::newRow("none") << src << "none" << SoundSources::None << def << 100 << 100 << false;
    QTest::newRow("desktop") << src << "desktop" << SoundSources::Desktop << def << 100 << 100 << false;
    // Surrounding spaces and letter case are ignored when the word is matched.
    QTest::newRow("both, any case and spaces") << src << " BOTH " << SoundSources::Both << def << 100 << 100 << false;
    // A word that matches no source keeps the default Microphone and is reported once.
    QTest::newRow("unknown sources") << src << "loud" << Mic << def << 100 << 100 << true;
    QTest::newRow("a device") << mic << "vmic" << Mic << "vmic" << 100 << 100 << false;
    // An empty device name falls back to kDefaultDevice, and that is not reported as a problem.
    QTest::newRow("an empty device is the default") << mic << "" << Mic << def << 100 << 100 << false;
    QTest::newRow("level") << micLevel << "80" << Mic << def << 80 << 100 << false;
    QTest::newRow("level 0") << deskLevel << "0" << Mic << def << 100 << 0 << false;
    QTest::newRow("level at the top") << micLevel << " 200 " << Mic << def << 200 << 100 << false;
    // Out-of-range levels are clamped to the nearest bound (250 to 200, -5 to 0) and reported;
    // text that is not a whole number keeps the default 100 instead.
    QTest::newRow("level above the top") << micLevel << "250" << Mic << def << 200 << 100 << true;
    QTest::newRow("negative level") << deskLevel << "-5" << Mic << def << 100 << 0 << true;
    QTest::newRow("level not a number") << micLevel << "loud" << Mic << def << 100 << 100 << true;
    QTest::newRow("level with a fraction") << micLevel << "50.5" << Mic << def << 100 << 100 << true;
}

void TestSoundSettings::load()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    {
        // The writer lives in its own scope so its destructor flushes the file before a second
        // QSettings opens it fresh.
        QSettings store(path(), QSettings::IniFormat);
        if (!key.isEmpty())
            store.setValue(key, stored);
    }
    const QSettings store(path(), QSettings::IniFormat);
    const SoundSettings s = SoundSettings::load(store);
    QTEST(s.sources, "sources");
    QTEST(s.microphoneDevice, "microphone");
    // No row stores a desktop device, so it must stay at the default whatever key a row writes.
    QCOMPARE(s.desktopDevice, SoundSettings::kDefaultDevice);
    QTEST(s.microphoneLevelPercent, "microphoneLevel");
    QTEST(s.desktopLevelPercent, "desktopLevel");
    QFETCH(bool, problem);
    // A bad row gives exactly one problem, and a good row gives none.
    QCOMPARE(s.problems.size(), problem ? 1 : 0);
    if (problem) {
        // The message has to name both the key and the text as stored, so a user can find the line
        // in the file.
        QVERIFY2(s.problems.first().contains(key), qPrintable(s.problems.first()));
        QVERIFY2(s.problems.first().contains(stored), qPrintable(s.problems.first()));
    }
}

void TestSoundSettings::saveWritesReadableValues()
{
    SoundSettings s;
    s.sources = SoundSources::Both;
    s.microphoneDevice = QStringLiteral("alsa_input.usb-mic");
    s.desktopDevice = QStringLiteral("vsink.monitor");
    s.microphoneLevelPercent = 150;
    s.desktopLevelPercent = 40;
    {
        QSettings store(path(), QSettings::IniFormat);
        QString error;
        // As above, the scope closes the store, which flushes it before the raw file is read.
        QVERIFY2(s.save(&store, &error), qPrintable(error));
    }
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // QSettings writes a space in a key as %20. The checks show that sources are stored as the
    // plain word and levels as a plain number, which keeps the file editable by hand.
    QVERIFY2(text.contains("Sound%20sources=both"), text.constData());
    QVERIFY2(text.contains("Microphone%20level=150"), text.constData());

    const QSettings store(path(), QSettings::IniFormat);
    // Reading back what was saved must give the same values with no problems, so save and load
    // agree on every field.
    const SoundSettings back = SoundSettings::load(store);
    QCOMPARE(back.sources, s.sources);
    QCOMPARE(back.microphoneDevice, s.microphoneDevice);
    QCOMPARE(back.desktopDevice, s.desktopDevice);
    QCOMPARE(back.microphoneLevelPercent, 150);
    QCOMPARE(back.desktopLevelPercent, 40);
    QVERIFY(back.problems.isEmpty());
}

void TestSoundSettings::streamNames()
{
    const QString def = SoundSettings::kDefaultDevice;
    // Only the default device is turned into the special default names; any other name passes
    // through unchanged as bytes.
    QCOMPARE(SoundSettings::microphoneSourceName(def), QByteArray("@DEFAULT_SOURCE@"));
    QCOMPARE(SoundSettings::desktopSourceName(def), QByteArray("@DEFAULT_MONITOR@"));
    QCOMPARE(SoundSettings::microphoneSourceName(QStringLiteral("vmic")), QByteArray("vmic"));
    QCOMPARE(SoundSettings::desktopSourceName(QStringLiteral("vmic.monitor")), QByteArray("vmic.monitor"));
}

void TestSoundSettings::afterGain_data()
{
    QTest::addColumn<double>("peak");
    QTest::addColumn<int>("gain");
    QTest::addColumn<double>("level");
    // The rows fit peak × gain / 100 kept within [0, 1]: for example, 0.75 × 200 / 100 = 1.5 is
    // clipped to 1.0. A NaN peak reads as silence.
    QTest::newRow("unchanged at 100 %") << 0.25 << 100 << 0.25;
    QTest::newRow("halved") << 0.5 << 50 << 0.25;
    QTest::newRow("doubled") << 0.25 << 200 << 0.5;
    QTest::newRow("clips at full scale") << 0.75 << 200 << 1.0;
    QTest::newRow("gain 0 is silence") << 0.9 << 0 << 0.0;
    QTest::newRow("silence stays silence") << 0.0 << 200 << 0.0;
    QTest::newRow("not a number is silence") << qQNaN() << 100 << 0.0;
}

void TestSoundSettings::afterGain()
{
    QFETCH(double, peak);
    QFETCH(int, gain);
    QTEST(LevelScale::afterGain(peak, gain), "level");
}

void TestSoundSettings::barFraction_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("fraction");
    // The rows fit a scale that is linear in decibels, from -60 dB (empty) to 0 dB (full):
    // 0.0316228 is -30 dB, so (−30 + 60) / 60 = 0.5. Levels outside that range are clamped.
    QTest::newRow("full scale fills the bar") << 1.0 << 1.0;
    QTest::newRow("-30 dB is half") << 0.0316228 << 0.5;
    QTest::newRow("-60 dB is empty") << 0.001 << 0.0;
    QTest::newRow("below the floor") << 0.0001 << 0.0;
    QTest::newRow("silence") << 0.0 << 0.0;
    QTest::newRow("over full scale") << 1.5 << 1.0;
}

void TestSoundSettings::barFraction()
{
    QFETCH(double, level);
    QFETCH(double, fraction);
    const double got = LevelScale::barFraction(level);
    // 0.0316228 is a rounded -30 dB, so an exact compare could fail; a tolerance of 1e-4 absorbs
    // the rounding.
    QVERIFY2(qAbs(got - fraction) < 1e-4, qPrintable(QString::number(got)));
}

// No widget is made in these tests, so a QCoreApplication is enough.
VIDLARK_TEST_MAIN(QCoreApplication, TestSoundSettings)
#include "tst_soundsettings.moc"
