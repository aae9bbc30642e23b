// The microphone and the desktop's sound in one track, recorded by
// vidlark-rec from the sound settings on the test desktop's PulseAudio: the
// null sink "vsink" is the desktop (its monitor the default), a second null
// sink loaded here stands in for the microphone through its monitor.

#include "MediaTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace mediatest;

namespace {

constexpr int kDecodedRate = 8000; // decodeAudioMono's
// writeToneWav's amplitude.
constexpr double kToneAmplitude = 12000;
constexpr double kDesktopHz = 440;
constexpr double kMicrophoneHz = 1000;

// The amplitude of the `hz` sine in samples [from, to) of 8 kHz mono sound
// (Goertzel's single bin).
double toneAmplitude(const QVector<qint16> &samples, double fromSeconds, double toSeconds, double hz)
{
    const int from = qMax(0, int(fromSeconds * kDecodedRate));
    const int to = qMin(int(samples.size()), int(toSeconds * kDecodedRate));
    if (to - from < kDecodedRate / 20)
        return -1;
    const double w = 2 * M_PI * hz / kDecodedRate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = from; i < to; ++i) {
        const double s0 = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / (to - from);
}

// The median of the tone's amplitude in tenths of a second: its band, 10 Hz
// wide, takes in the 0.1 % by which the resampling may bend a source's rate
// while it closes an offset (over longer stretches that turns the phase
// and lowers the figure), and a source placed anew after a step of its
// time stamps breaks the sine's phase in one stretch, not in all.
double typicalAmplitude(const QVector<qint16> &samples, double fromSeconds, double toSeconds, double hz)
{
    constexpr double kStretch = 0.1;
    std::vector<double> amplitudes;
    for (double t = fromSeconds; t + kStretch <= toSeconds + 1e-9; t += kStretch)
        amplitudes.push_back(toneAmplitude(samples, t, t + kStretch, hz));
    std::sort(amplitudes.begin(), amplitudes.end());
    return amplitudes.empty() ? -1 : amplitudes[amplitudes.size() / 2];
}

QByteArray pactl(const QStringList &args)
{
    QProcess p;
    p.start("pactl", args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed();
}

// A null sink of the test's own, whose monitor serves as the microphone;
// unloaded with the object unless that was done already.
class MicrophoneSink
{
public:
    MicrophoneSink() { m_module = pactl({"load-module", "module-null-sink", "sink_name=vmic"}); }
    ~MicrophoneSink() { unload(); }
    bool isLoaded() const { return !m_module.isEmpty(); }
    void unload()
    {
        if (!m_module.isEmpty())
            pactl({"unload-module", QString::fromLatin1(m_module)});
        m_module.clear();
    }

private:
    QByteArray m_module;
};

} // namespace

class TestMediaTwoSounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bothTonesAtTheirLevels_data();
    void bothTonesAtTheirLevels();
    void eachSourceOnTheClock_data();
    void eachSourceOnTheClock();
    void removedSourceLeavesCompleteFileAndOneMessage_data();
    void removedSourceLeavesCompleteFileAndOneMessage();

private:
    // The sound settings as the settings window stores them.
    void useSoundSettings(int microphoneLevel, int desktopLevel, const QString &sources = "both");
    // Plays the tone of `hz` into `sink` from now, for longer than a
    // recording lasts.
    void playTone(const QString &sink, double hz);
    // Records the area for `seconds` with sound; its standard error.
    QByteArray record(const QString &file, double seconds, QProcess *rec);

    QTemporaryDir m_dir;
    std::unique_ptr<MicrophoneSink> m_microphone;
    std::vector<std::unique_ptr<QProcess>> m_players;
};

void TestMediaTwoSounds::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateHome(m_dir.path());
    QVERIFY2(QFile::exists(vidlarkRecPath()), qPrintable(vidlarkRecPath()));
    QVERIFY(writeToneWav(m_dir.filePath("desktop.wav"), kDesktopHz, 12));
    QVERIFY(writeToneWav(m_dir.filePath("microphone.wav"), kMicrophoneHz, 12));
}

void TestMediaTwoSounds::init()
{
    m_microphone = std::make_unique<MicrophoneSink>();
    QVERIFY(m_microphone->isLoaded());
}

void TestMediaTwoSounds::cleanup()
{
    for (const auto &player : m_players) {
        player->kill();
        player->waitForFinished();
    }
    m_players.clear();
    m_microphone.reset();
}

void TestMediaTwoSounds::useSoundSettings(int microphoneLevel, int desktopLevel, const QString &sources)
{
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + "/vidlark.org/Vidlark.conf";
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("Sound sources", sources);
    settings.setValue("Microphone device", "vmic.monitor");
    // The default: the default sink's monitor, vsink's.
    settings.setValue("Desktop sound device", "default");
    settings.setValue("Microphone level", microphoneLevel);
    settings.setValue("Desktop sound level", desktopLevel);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

void TestMediaTwoSounds::playTone(const QString &sink, double hz)
{
    auto player = std::make_unique<QProcess>();
    const QString wav = m_dir.filePath(hz == kDesktopHz ? "desktop.wav" : "microphone.wav");
    player->start("paplay", {"-d", sink, wav});
    QVERIFY(player->waitForStarted());
    m_players.push_back(std::move(player));
}

QByteArray TestMediaTwoSounds::record(const QString &file, double seconds, QProcess *rec)
{
    rec->start(vidlarkRecPath(), {"--rect", "600,300,320,240", "--seconds", QString::number(seconds), "--sound", file});
    if (!rec->waitForFinished(int(seconds * 1000) + 20000))
        return "vidlark-rec did not end";
    return rec->readAllStandardError();
}

void TestMediaTwoSounds::bothTonesAtTheirLevels_data()
{
    QTest::addColumn<int>("microphoneLevel");
    QTest::addColumn<int>("desktopLevel");
    QTest::newRow("both as captured") << 100 << 100;
    QTest::newRow("microphone halved, desktop one and a half") << 50 << 150;
}

void TestMediaTwoSounds::bothTonesAtTheirLevels()
{
    QFETCH(int, microphoneLevel);
    QFETCH(int, desktopLevel);
    useSoundSettings(microphoneLevel, desktopLevel);
    playTone("vsink", kDesktopHz);
    playTone("vmic", kMicrophoneHz);
    QTest::qWait(500);
    const QString file = m_dir.filePath("tones.mp4");
    QProcess rec;
    const QByteArray errors = record(file, 5, &rec);
    QVERIFY2(rec.exitCode() == 0 && errors.isEmpty(), errors.constData());

    // The monitors of the test desktop's null sinks deliver their first
    // sound about a second into a recording.
    const QVector<qint16> sound = decodeAudioMono(file);
    const double desktop = typicalAmplitude(sound, 2.0, 4.5, kDesktopHz);
    const double microphone = typicalAmplitude(sound, 2.0, 4.5, kMicrophoneHz);
    const double wantDesktop = kToneAmplitude * desktopLevel / 100;
    const double wantMicrophone = kToneAmplitude * microphoneLevel / 100;
    qInfo("440 Hz at %.0f (want %.0f), 1 kHz at %.0f (want %.0f)", desktop, wantDesktop, microphone, wantMicrophone);
    // Within 10 %: AAC keeps a steady tone's level far closer than that;
    // a missing source or a level not applied is off by half or more.
    QVERIFY2(std::abs(desktop - wantDesktop) < 0.1 * wantDesktop, qPrintable(QString::number(desktop)));
    QVERIFY2(std::abs(microphone - wantMicrophone) < 0.1 * wantMicrophone, qPrintable(QString::number(microphone)));
}

void TestMediaTwoSounds::eachSourceOnTheClock_data()
{
    QTest::addColumn<QString>("sink");
    QTest::newRow("desktop") << "vsink";
    QTest::newRow("microphone") << "vmic";
}

void TestMediaTwoSounds::eachSourceOnTheClock()
{
    // The window turns white and a burst reaches one of the two sinks at
    // the same moment: mixed with the other source, each must still be
    // heard when it is seen.
    QFETCH(QString, sink);
    useSoundSettings(100, 100);
    const QString flashburst = qEnvironmentVariable("FLASHBURST");
    QVERIFY2(QFile::exists(flashburst), qPrintable(flashburst));
    const QString file = m_dir.filePath("sync.mp4");
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "600,300,320,240", "--seconds", "5", "--latency", "20", "--sound", file});
    QVERIFY(rec.waitForStarted());
    QProcess flash;
    flash.start(flashburst, {"600,300,320,240", sink, "2500"});
    QVERIFY(flash.waitForFinished(15000));
    QVERIFY2(flash.exitCode() == 0, flash.readAllStandardError().constData());
    QVERIFY(rec.waitForFinished(20000));
    QVERIFY2(rec.exitCode() == 0, rec.readAllStandardError().constData());

    const QVector<double> picture = brightChanges(file);
    const QVector<double> sound = loudOnsets(file, 1.0);
    QCOMPARE(picture.size(), 1);
    QCOMPARE(sound.size(), 1);
    const double offsetMs = (sound.first() - picture.first()) * 1000;
    qInfo("%s: flash at %.3f s, burst at %.3f s: sound %+.0f ms from the picture", qPrintable(sink), picture.first(),
          sound.first(), offsetMs);
    QVERIFY2(std::abs(offsetMs) <= 40, qPrintable(QStringLiteral("%1 ms").arg(offsetMs)));
}

void TestMediaTwoSounds::removedSourceLeavesCompleteFileAndOneMessage_data()
{
    QTest::addColumn<QString>("sources");
    QTest::addColumn<QString>("rest"); // what the message says is left
    QTest::addColumn<bool>("desktopAfter"); // the desktop's tone after the removal
    QTest::newRow("one of two") << "both"
                                << "The microphone stopped at 0:0%1; the rest of the recording has the desktop "
                                   "sound only."
                                << true;
    // Recorded as captured, without a mix: the recording's only sound.
    QTest::newRow("the only source") << "microphone"
                                     << "The sound stopped at 0:0%1; the rest of the recording is silent." << false;
}

void TestMediaTwoSounds::removedSourceLeavesCompleteFileAndOneMessage()
{
    QFETCH(QString, sources);
    QFETCH(QString, rest);
    QFETCH(bool, desktopAfter);
    useSoundSettings(100, 100, sources);
    playTone("vsink", kDesktopHz);
    playTone("vmic", kMicrophoneHz);
    QTest::qWait(500);
    const QString file = m_dir.filePath("removed.mp4");
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "600,300,320,240", "--seconds", "7", "--sound", file});
    QVERIFY(rec.waitForStarted());
    // The microphone goes away about 3.5 s in (a device unplugged). Its
    // sound first: the server would move the player to the desktop's sink.
    QTest::qWait(4000);
    m_players.back()->kill();
    m_microphone->unload();
    QVERIFY(rec.waitForFinished(20000));
    const QByteArray errors = rec.readAllStandardError();
    QVERIFY2(rec.exitCode() == 0, errors.constData());
    QCOMPARE(errors.count("vidlark-rec: "), 1);
    // At 0:03 or 0:04, as the start of the recording took.
    QVERIFY2(errors.contains(rest.arg(3).toUtf8()) || errors.contains(rest.arg(4).toUtf8()), errors.constData());

    QCOMPARE(unfinishedReason(file), QString());
    const QJsonObject info = probe(file);
    const double video = videoStream(info).value("duration").toString().toDouble();
    const double audio = audioStream(info).value("duration").toString().toDouble();
    QVERIFY2(video > 6.5 && std::abs(video - audio) < 0.05,
             qPrintable(QStringLiteral("video %1 s, audio %2 s").arg(video).arg(audio)));
    // The desktop all through; the microphone until it went, then nothing.
    const QVector<qint16> sound = decodeAudioMono(file);
    QVERIFY(typicalAmplitude(sound, 1.5, 3.0, kMicrophoneHz) > kToneAmplitude / 2);
    QVERIFY(typicalAmplitude(sound, 4.5, 6.5, kMicrophoneHz) < kToneAmplitude / 50);
    const double desktopBefore = typicalAmplitude(sound, 1.5, 3.0, kDesktopHz);
    QVERIFY(desktopAfter ? desktopBefore > kToneAmplitude / 2 : desktopBefore < kToneAmplitude / 50);
    const double desktop = typicalAmplitude(sound, 4.5, 6.5, kDesktopHz);
    QVERIFY(desktopAfter ? desktop > kToneAmplitude / 2 : desktop < kToneAmplitude / 50);
}

QTEST_MAIN(TestMediaTwoSounds)
#include "tst_mediatwosounds.moc"
