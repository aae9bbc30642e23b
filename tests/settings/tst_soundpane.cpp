// The sound page against the real PulseAudio of the test desktop: devices
// that come and go, a stored device that is gone, the meters while a tone
// plays and in silence, the level applied to them, and a missing server.
#include "../app/TestHome.h"

#include "SoundSettings.h"
#include "SoundSettingsPane.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QTranslator>
#include <QtEndian>

#include <cmath>
#include <memory>

#include "LevelMeter.h"

namespace {

QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning() << "pactl" << args << "failed:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList names(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemData(i).toString();
    return out;
}

QString textOf(const QComboBox *combo, const QString &name) { return combo->itemText(combo->findData(name)); }

// A 440 Hz sine at half of full scale, mono 16-bit at 48 kHz.
QByteArray toneWav(int seconds)
{
    constexpr int rate = 48000;
    const int samples = rate * seconds;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(16384 * std::sin(2 * M_PI * 440.0 * i / rate)), pcm.data() + 2 * i);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    wav.append("RIFF");
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // channels
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(pcm.size());
    return wav + pcm;
}

} // namespace

class TestSoundPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void devicesComeAndGo();
    void missingDeviceStaysListed();
    void metersFollowTheSound();
    void noServer();
    void followsTheLanguage();
    void unreadableValueNamedUntilReplaced();

private:
    void store(const QString &key, const QVariant &value);
    QComboBox *combo(const char *name) const { return m_pane->findChild<QComboBox *>(QLatin1String(name)); }
    QLabel *label(const char *name) const { return m_pane->findChild<QLabel *>(QLatin1String(name)); }
    LevelMeter *meter(const char *name) const { return m_pane->findChild<LevelMeter *>(QLatin1String(name)); }
    void showPane();
    QString loadModule(const QString &module, const QString &argument);

    std::unique_ptr<SoundSettingsPane> m_pane;
    QStringList m_modules;
    std::unique_ptr<QProcess> m_player;
};

void TestSoundPane::initTestCase()
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("vidlark.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Vidlark"));
    QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "run inside tests/desktop/with-desktop.sh");
    QVERIFY(pactl({QStringLiteral("info")}).contains(QStringLiteral("Default Sink: vsink")));
}

void TestSoundPane::init() { QSettings().clear(); }

void TestSoundPane::cleanup()
{
    m_pane.reset();
    if (m_player) {
        m_player->kill();
        m_player->waitForFinished(5000);
        m_player.reset();
    }
    for (const QString &module : qAsConst(m_modules))
        pactl({QStringLiteral("unload-module"), module});
    m_modules.clear();
}

void TestSoundPane::store(const QString &key, const QVariant &value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

void TestSoundPane::showPane()
{
    m_pane = std::make_unique<SoundSettingsPane>();
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
}

QString TestSoundPane::loadModule(const QString &module, const QString &argument)
{
    const QString id = pactl({QStringLiteral("load-module"), module, argument});
    if (!id.isEmpty())
        m_modules << id;
    return id;
}

void TestSoundPane::devicesComeAndGo()
{
    showPane();
    QComboBox *mics = combo("MicrophoneDevices");
    QComboBox *desktop = combo("DesktopDevices");
    QVERIFY(mics && desktop);
    QTRY_VERIFY(names(desktop).contains(QStringLiteral("vsink.monitor")));
    QCOMPARE(names(desktop).first(), SoundSettings::kDefaultDevice);
    QCOMPARE(names(mics).first(), SoundSettings::kDefaultDevice);
    QVERIFY2(desktop->itemText(0).contains(textOf(desktop, QStringLiteral("vsink.monitor"))),
             qPrintable(desktop->itemText(0)));
    QVERIFY(!names(mics).contains(QStringLiteral("vsink.monitor")));

    const QString sink = loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vmic"));
    const QString source = loadModule(QStringLiteral("module-null-source"), QStringLiteral("source_name=vsrc"));
    QVERIFY(!sink.isEmpty() && !source.isEmpty());
    QTRY_VERIFY(names(desktop).contains(QStringLiteral("vmic.monitor")));
    QTRY_VERIFY(names(mics).contains(QStringLiteral("vsrc")));
    QVERIFY(!names(mics).contains(QStringLiteral("vmic.monitor")));
    QVERIFY(!names(desktop).contains(QStringLiteral("vsrc")));

    cleanup();
    showPane();
    mics = combo("MicrophoneDevices");
    desktop = combo("DesktopDevices");
    QTRY_VERIFY(names(desktop).contains(QStringLiteral("vsink.monitor")));
    QVERIFY(!names(desktop).contains(QStringLiteral("vmic.monitor")));
    QVERIFY(!names(mics).contains(QStringLiteral("vsrc")));
}

void TestSoundPane::missingDeviceStaysListed()
{
    store(SoundSettings::kSourcesKey, QStringLiteral("both"));
    store(SoundSettings::kMicrophoneDeviceKey, QStringLiteral("unplugged-usb-mic"));
    QVERIFY(!loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vmic")).isEmpty());
    showPane();
    QComboBox *mics = combo("MicrophoneDevices");
    QComboBox *desktop = combo("DesktopDevices");
    QTRY_VERIFY(names(desktop).contains(QStringLiteral("vmic.monitor")));
    QCOMPARE(mics->currentData().toString(), QStringLiteral("unplugged-usb-mic"));
    QCOMPARE(mics->currentText(), QStringLiteral("unplugged-usb-mic (not connected)"));
    QTRY_COMPARE(label("MicrophoneStatus")->text(), QStringLiteral("This device is not connected."));
    QVERIFY(label("MicrophoneStatus")->isVisible());
    QVERIFY(!label("DesktopStatus")->isVisible());

    // A device chosen and then unplugged: kept, stored, and said to be gone.
    const int at = desktop->findData(QStringLiteral("vmic.monitor"));
    desktop->setCurrentIndex(at);
    emit desktop->activated(at);
    QCOMPARE(QSettings().value(SoundSettings::kDesktopDeviceKey).toString(), QStringLiteral("vmic.monitor"));
    cleanup();
    store(SoundSettings::kSourcesKey, QStringLiteral("desktop"));
    QVERIFY(!loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vmic")).isEmpty());
    showPane();
    desktop = combo("DesktopDevices");
    QTRY_COMPARE(desktop->currentText(), textOf(desktop, QStringLiteral("vmic.monitor")));
    QTRY_VERIFY(!textOf(desktop, QStringLiteral("vmic.monitor")).contains(QStringLiteral("not connected")));
    pactl({QStringLiteral("unload-module"), m_modules.takeLast()});
    QTRY_COMPARE(desktop->currentText(), QStringLiteral("vmic.monitor (not connected)"));
    QTRY_COMPARE(label("DesktopStatus")->text(), QStringLiteral("This device is not connected."));
    QCOMPARE(QSettings().value(SoundSettings::kDesktopDeviceKey).toString(), QStringLiteral("vmic.monitor"));
}

void TestSoundPane::metersFollowTheSound()
{
    store(SoundSettings::kSourcesKey, QStringLiteral("both"));
    showPane();
    LevelMeter *mic = meter("MicrophoneMeter");
    LevelMeter *desktop = meter("DesktopMeter");
    QVERIFY(mic && desktop);
    // Both defaults resolve to the test desktop's null sink: its monitor is
    // the default source and the default sink's monitor.
    QTRY_COMPARE(pactl({QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short")})
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                     .size(),
                 2);
    double loudest = 0.0;
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(100);
        loudest = std::max({loudest, mic->level(), desktop->level()});
    }
    QVERIFY2(loudest < 0.01, qPrintable(QString::number(loudest)));

    QTemporaryFile tone;
    QVERIFY(tone.open());
    tone.write(toneWav(20));
    tone.flush();
    m_player = std::make_unique<QProcess>();
    m_player->start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vsink"), tone.fileName()});
    QVERIFY(m_player->waitForStarted());
    // The tone's peak is half of full scale.
    QTRY_VERIFY2(desktop->level() > 0.4 && desktop->level() < 0.6, qPrintable(QString::number(desktop->level())));
    QTRY_VERIFY2(mic->level() > 0.4 && mic->level() < 0.6, qPrintable(QString::number(mic->level())));

    // The meter shows the level after the gain, and the gain is stored.
    QSlider *level = m_pane->findChild<QSlider *>(QStringLiteral("DesktopLevel"));
    level->setValue(50);
    QCOMPARE(QSettings().value(SoundSettings::kDesktopLevelKey).toInt(), 50);
    QTRY_VERIFY2(desktop->level() > 0.2 && desktop->level() < 0.3, qPrintable(QString::number(desktop->level())));
    level->setValue(200);
    QTRY_VERIFY2(desktop->level() > 0.9, qPrintable(QString::number(desktop->level())));

    // Nothing listens once the page is hidden.
    m_pane->hide();
    QTRY_COMPARE(pactl({QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short")}), QString());
}

void TestSoundPane::noServer()
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/vidlark-test/native");
    showPane();
    QTRY_VERIFY2(label("MicrophoneStatus")->text().startsWith(QStringLiteral("No sound server is reachable (")),
                 qPrintable(label("MicrophoneStatus")->text()));
    QVERIFY(label("DesktopStatus")->text().startsWith(QStringLiteral("No sound server is reachable (")));
    // A server that appears later is found while the page is open.
    qputenv("PULSE_SERVER", server);
    QTRY_VERIFY_WITH_TIMEOUT(names(combo("DesktopDevices")).contains(QStringLiteral("vsink.monitor")), 10000);
    QVERIFY(!label("MicrophoneStatus")->isVisible());
}

void TestSoundPane::followsTheLanguage()
{
    store(SoundSettings::kMicrophoneDeviceKey, QStringLiteral("unplugged-usb-mic"));
    showPane();
    QComboBox *mics = combo("MicrophoneDevices");
    QTRY_COMPARE(label("MicrophoneStatus")->text(), QStringLiteral("This device is not connected."));
    QTranslator spanish;
    QVERIFY(spanish.load(QStringLiteral(":/Resources/locales/es.qm")));
    QCoreApplication::installTranslator(&spanish);
    QTRY_COMPARE(m_pane->windowTitle(), QStringLiteral("Sonido"));
    QCOMPARE(m_pane->findChild<QGroupBox *>(QStringLiteral("MicrophoneBox"))->title(), QStringLiteral("Micrófono"));
    QCOMPARE(mics->currentText(), QStringLiteral("unplugged-usb-mic (no conectado)"));
    QCOMPARE(mics->itemText(0).left(15), QStringLiteral("Predeterminado "));
    QCOMPARE(combo("SoundSources")->currentText(), QStringLiteral("El micrófono"));
    QCOMPARE(label("MicrophoneStatus")->text(), QStringLiteral("Este dispositivo no está conectado."));
    QCoreApplication::removeTranslator(&spanish);
    QTRY_COMPARE(m_pane->windowTitle(), QStringLiteral("Sound"));
}

void TestSoundPane::unreadableValueNamedUntilReplaced()
{
    store(SoundSettings::kMicrophoneLevelKey, QStringLiteral("loud"));
    showPane();
    QLabel *problems = label("SoundProblems");
    QVERIFY(problems->isVisible());
    QVERIFY2(problems->text().contains(QStringLiteral("\"Microphone level\" holds \"loud\"")),
             qPrintable(problems->text()));
    QCOMPARE(m_pane->findChild<QSlider *>(QStringLiteral("MicrophoneLevel"))->value(), 100);

    QComboBox *sources = combo("SoundSources");
    const int both = sources->findData(int(SoundSources::Both));
    sources->setCurrentIndex(both);
    emit sources->activated(both);
    QVERIFY(!problems->isVisible());
    QSettings stored;
    QCOMPARE(stored.value(SoundSettings::kSourcesKey).toString(), QStringLiteral("both"));
    QCOMPARE(stored.value(SoundSettings::kMicrophoneLevelKey).toString(), QStringLiteral("100"));
}

VIDLARK_TEST_MAIN(QApplication, TestSoundPane)
#include "tst_soundpane.moc"
