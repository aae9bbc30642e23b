#include "SoundLapses.h"
#include "SoundMixer.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace media;

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// The sound server's pieces: 20 ms.
constexpr int64_t kPieceFrames = 960;
constexpr int64_t kOriginNs = 5'000'000'000;

// Mono values, sent as stereo.
std::vector<int16_t> stereo(const std::vector<int16_t> &mono)
{
    std::vector<int16_t> out;
    for (int16_t v : mono) {
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// Hands `mono` to `source` in 20 ms pieces as a device whose clock runs at
// `trueRate` frames a second of the monotonic clock would, its stamps off by
// up to `jitterMs` (a fixed pattern, so a failure repeats).
// What goes wrong on the way from the device: the piece at `lostSecond`
// never arrives (the server dropped it); from `stepSecond` on, the stamps
// are `stepMs` later (the server revised its latency).
struct Disturbance {
    double lostSecond = -1;
    double stepSecond = 1e9;
    double stepMs = 0;
};

void feed(SoundMixer &mixer, int source, const std::vector<int16_t> &mono, double trueRate, double jitterMs,
          int64_t startNs = kOriginNs, const Disturbance &disturbance = {})
{
    const std::vector<int16_t> all = stereo(mono);
    const double lostSecond = disturbance.lostSecond;
    const int64_t lost = lostSecond < 0 ? -1 : int64_t(lostSecond * trueRate) / kPieceFrames * kPieceFrames;
    for (int64_t at = 0; at < int64_t(mono.size()); at += kPieceFrames) {
        if (at == lost)
            continue;
        const int64_t frames = std::min<int64_t>(kPieceFrames, int64_t(mono.size()) - at);
        const double seconds = double(at) / trueRate;
        const double stepMs = seconds >= disturbance.stepSecond ? disturbance.stepMs : 0;
        const double jitter = (jitterMs * std::sin(double(at) * 0.37) + stepMs) * 1e6;
        const int64_t stamp = startNs + int64_t(double(at) / trueRate * 1e9 + jitter);
        mixer.add(source, all.data() + at * kChannels, frames, stamp);
    }
}

// The whole mix once every source is done, from the origin, as mono.
std::vector<int16_t> mixedFromOrigin(SoundMixer &mixer)
{
    const SoundMixer::Chunk chunk = mixer.flush();
    const int64_t leading = (chunk.stampNs - kOriginNs) * kRate / 1'000'000'000;
    std::vector<int16_t> mono(size_t(std::max<int64_t>(leading, 0)), 0);
    for (size_t i = 0; i < chunk.samples.size(); i += kChannels)
        mono.push_back(chunk.samples[i]);
    return mono;
}

} // namespace

class TestSoundMixer : public QObject
{
    Q_OBJECT

private slots:
    void softClip_data();
    void softClip();
    void softClipNeverReachesFullScale();
    void levels_data();
    void levels();
    void followsTheClock_data();
    void followsTheClock();
    void silentOrEndedSource();
    void lapseMessage_data();
    void lapseMessage();
};

void TestSoundMixer::softClip_data()
{
    QTest::addColumn<float>("in");
    QTest::addColumn<float>("out");
    QTest::newRow("quiet passes") << 0.25f << 0.25f;
    QTest::newRow("just below -3 dBFS passes") << -0.7f << -0.7f;
    // 0.708 + 0.292 * tanh(0.292 / 0.292)
    QTest::newRow("full scale bends") << 1.0f << 0.93037f;
    QTest::newRow("twice full scale stays below it") << -2.0f << -0.99992f;
}

void TestSoundMixer::softClip()
{
    QFETCH(float, in);
    QFETCH(float, out);
    QVERIFY2(std::abs(SoundMixer::softClip(in) - out) < 1e-4f, qPrintable(QString::number(SoundMixer::softClip(in))));
}

void TestSoundMixer::softClipNeverReachesFullScale()
{
    // Two sources at 200 % each, both at full scale: up to 4. The largest
    // positive sample is as far as it goes, on both sides.
    float previous = -1.0f;
    for (float in = 0.0f; in <= 4.0f; in += 0.001f) {
        const float out = SoundMixer::softClip(in);
        QVERIFY2(out <= 32767.0f / 32768.0f && out >= previous, qPrintable(QString::number(in)));
        QCOMPARE(SoundMixer::softClip(-in), -out);
        previous = out;
    }
}

void TestSoundMixer::levels_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<double>("firstGain");
    QTest::addColumn<int>("second");
    QTest::addColumn<double>("secondGain");
    QTest::addColumn<int>("mixed");
    QTest::newRow("both as captured") << 6000 << 1.0 << -2000 << 1.0 << 4000;
    QTest::newRow("one doubled, one off") << 6000 << 2.0 << 9000 << 0.0 << 12000;
    QTest::newRow("halved and one and a half") << 8000 << 0.5 << 4000 << 1.5 << 10000;
    // 0.9 of full scale bends to 0.708 + 0.292 * tanh(0.192 / 0.292).
    QTest::newRow("loud sum clipped softly") << 20000 << 1.0 << 9491 << 1.0 << 28717;
    QTest::newRow("both at full scale, doubled") << -32768 << 2.0 << -32768 << 2.0 << -32767;
}

void TestSoundMixer::levels()
{
    QFETCH(int, first);
    QFETCH(double, firstGain);
    QFETCH(int, second);
    QFETCH(double, secondGain);
    QFETCH(int, mixed);
    SoundMixer mixer(kRate, kChannels, {firstGain, secondGain}, kOriginNs);
    feed(mixer, 0, std::vector<int16_t>(kRate, int16_t(first)), kRate, 0);
    feed(mixer, 1, std::vector<int16_t>(kRate, int16_t(second)), kRate, 0);
    const std::vector<int16_t> out = mixedFromOrigin(mixer);
    QVERIFY(out.size() > size_t(kRate / 2));
    QVERIFY2(std::abs(out[kRate / 2] - mixed) <= 2, qPrintable(QString::number(out[kRate / 2])));
}

void TestSoundMixer::followsTheClock_data()
{
    QTest::addColumn<double>("trueRate");
    QTest::addColumn<double>("jitterMs");
    QTest::addColumn<double>("lostSecond"); // a piece lost there; -1: none
    QTest::addColumn<double>("stepMs"); // the stamps later by this from 1.5 s on
    // From here on within a millisecond: what the first two seconds, before
    // the rate is measured, put off is closed at no more than 0.1 %.
    QTest::addColumn<int>("settledSecond");
    QTest::newRow("on the clock") << 48000.0 << 0.0 << -1.0 << 0.0 << 6;
    QTest::newRow("fast by a tenth of a percent") << 48050.0 << 0.0 << -1.0 << 0.0 << 6;
    QTest::newRow("slow by a tenth of a percent") << 47950.0 << 0.0 << -1.0 << 0.0 << 6;
    QTest::newRow("fast, stamps jittering by 3 ms") << 48050.0 << 3.0 << -1.0 << 0.0 << 6;
    QTest::newRow("slow by half a percent, jittering") << 47760.0 << 3.0 << -1.0 << 0.0 << 12;
    QTest::newRow("a piece lost while measuring") << 48050.0 << 1.0 << 1.3 << 0.0 << 6;
    QTest::newRow("a piece lost once measured") << 47950.0 << 1.0 << 8.5 << 0.0 << 6;
    QTest::newRow("the latency revised by 6 ms while measuring") << 48050.0 << 0.3 << -1.0 << 6.0 << 6;
}

// A click every second, from a device whose clock is off: each one comes
// out where its stamp says, not where counting frames would put it (a
// tenth of a percent is 10 ms after ten seconds).
void TestSoundMixer::followsTheClock()
{
    QFETCH(double, trueRate);
    QFETCH(double, jitterMs);
    QFETCH(double, lostSecond);
    QFETCH(double, stepMs);
    QFETCH(int, settledSecond);
    const int seconds = 20;
    std::vector<int16_t> clicks(size_t(trueRate * seconds), 0);
    for (int s = 1; s < seconds; ++s)
        clicks[size_t(std::llround(s * trueRate))] = 30000;
    SoundMixer mixer(kRate, kChannels, {1.0}, kOriginNs);
    feed(mixer, 0, clicks, trueRate, jitterMs, kOriginNs, {lostSecond, 1.5, stepMs});
    const std::vector<int16_t> out = mixedFromOrigin(mixer);
    QVERIFY(std::abs(mixer.measuredRatio(0) - kRate / trueRate) < 2e-4);
    // Once settled within a millisecond of the clock; five seconds later,
    // and in the last five, within a tenth.
    QStringList offsets;
    int worst = 0;
    int worstLate = 0;
    for (int s = 4; s < seconds; ++s) {
        const size_t expected = size_t(s) * kRate + size_t(stepMs * kRate / 1000);
        const auto from = out.begin() + std::ptrdiff_t(expected - kRate / 10);
        const auto peak = std::max_element(from, from + kRate / 5);
        const int offFrames = int(peak - out.begin()) - int(expected);
        offsets.append(QString::number(offFrames));
        if (s >= settledSecond)
            worst = std::max(worst, std::abs(offFrames));
        if (s >= std::max(seconds - 5, settledSecond + 5))
            worstLate = std::max(worstLate, std::abs(offFrames));
        QVERIFY(*peak > 15000);
    }
    QVERIFY2(worst <= kRate / 1000 && worstLate <= kRate / 10000, qPrintable(offsets.join(' ')));
}

void TestSoundMixer::silentOrEndedSource()
{
    SoundMixer mixer(kRate, kChannels, {1.0, 1.0}, kOriginNs);
    // Two seconds from the first source; the second says nothing.
    feed(mixer, 0, std::vector<int16_t>(2 * kRate, 1000), kRate, 0);
    const int64_t twoSeconds = kOriginNs + 2'000'000'000;
    const int64_t second = 1'000'000'000;
    // Waited for up to a second, then taken for silent.
    SoundMixer::Chunk chunk = mixer.take(twoSeconds, second, 1);
    QCOMPARE(chunk.stampNs, kOriginNs);
    QCOMPARE(int64_t(chunk.samples.size()), int64_t(kRate) * kChannels);
    QCOMPARE(chunk.samples[kRate], int16_t(1000));
    QVERIFY(mixer.take(twoSeconds, second, 1).samples.empty());
    // What it sends late for the time handed out already is lost, not
    // mixed into what follows.
    feed(mixer, 1, std::vector<int16_t>(kPieceFrames, 500), kRate, 0, kOriginNs);
    // Once it ended, what the first source delivered comes at once.
    mixer.end(1);
    chunk = mixer.take(twoSeconds, second, 1);
    QCOMPARE(chunk.stampNs, kOriginNs + second);
    QVERIFY(int64_t(chunk.samples.size()) >= (kRate - 4) * kChannels);
    QCOMPARE(chunk.samples[0], int16_t(1000));
    // The first ends too: the mix goes on, silent, with the clock.
    mixer.end(0);
    chunk = mixer.take(twoSeconds + 2 * second, second, 1);
    QVERIFY(!chunk.samples.empty());
    QVERIFY(std::all_of(chunk.samples.begin() + 8, chunk.samples.end(), [](int16_t v) { return v == 0; }));
    // An ended source adds nothing more.
    feed(mixer, 0, std::vector<int16_t>(kPieceFrames, 500), kRate, 0, twoSeconds + 2 * second);
    QVERIFY(mixer.flush().samples.empty());
}

void TestSoundMixer::lapseMessage_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("stopped"); // "name@seconds"
    QTest::addColumn<QString>("message");
    const QStringList both = {"microphone", "desktop sound"};
    QTest::newRow("nothing stopped") << both << QStringList() << QString();
    QTest::newRow("the microphone") << both << QStringList {"microphone@12"}
                                    << "The microphone stopped at 0:12; the rest of the recording has the desktop "
                                       "sound only. Connection terminated.";
    QTest::newRow("both") << both << QStringList {"desktop sound@65", "microphone@3725"}
                          << "The desktop sound stopped at 1:05 and the microphone at 1:02:05; the rest of the "
                             "recording is silent. Connection terminated.";
    QTest::newRow("the only source") << QStringList() << QStringList {"@7"}
                                     << "The sound stopped at 0:07; the rest of the recording is silent. "
                                        "Connection terminated.";
}

void TestSoundMixer::lapseMessage()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, stopped);
    QFETCH(QString, message);
    std::vector<SoundLapse> lapses;
    for (const QString &s : stopped) {
        const QStringList parts = s.split('@');
        lapses.push_back({parts[0], parts[1].toLongLong() * 1'000'000'000 + 400'000'000, "Connection terminated."});
    }
    QCOMPARE(describeSoundLapses(lapses, names), message);
}

QTEST_GUILESS_MAIN(TestSoundMixer)
#include "tst_soundmixer.moc"
