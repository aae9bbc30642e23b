#include "AudioTimeline.h"
#include "CodecMap.h"
#include "FramePacer.h"
#include "RecOptions.h"
#include "RecordingPreset.h"

#include <QtTest>

using namespace media;

class TestMediaUnits : public QObject
{
    Q_OBJECT

private slots:
    void codecNumbersMapByName();
    void x264Options_data();
    void x264Options();
    void constantQuantizerNeverLossless_data();
    void constantQuantizerNeverLossless();
    void framePacer_data();
    void framePacer();
    void audioTimeline_data();
    void audioTimeline();
    void audioTimelineStopsAtTheLimit_data();
    void audioTimelineStopsAtTheLimit();
    void recOptions_data();
    void recOptions();
};

void TestMediaUnits::codecNumbersMapByName()
{
    // The public numbers are an older numbering: H.264 is 28 there, but not
    // in the linked FFmpeg.
    const VideoCodecEntry *v = findVideoCodec(28);
    QVERIFY(v);
    QCOMPARE(v->id, AV_CODEC_ID_H264);
    QCOMPARE(QByteArray(v->encoderName), QByteArray("libx264"));
    QVERIFY(int(AV_CODEC_ID_H264) != 28);
    const AudioCodecEntry *a = findAudioCodec(0x15001);
    QVERIFY(a);
    QCOMPARE(a->id, AV_CODEC_ID_MP3);
    QCOMPARE(pixelFormatFor(0), AV_PIX_FMT_YUV420P);
    QCOMPARE(sampleFormatFor(1), AV_SAMPLE_FMT_S16);
    // Unknown values are refused, never cast.
    QVERIFY(!findVideoCodec(27));
    QVERIFY(!findAudioCodec(0));
    QCOMPARE(pixelFormatFor(3), AV_PIX_FMT_NONE);
    QCOMPARE(sampleFormatFor(0), AV_SAMPLE_FMT_NONE);
}


void TestMediaUnits::x264Options_data()
{
    QTest::addColumn<QString>("expected");
    const char *const items[] = {
        "partitions=i4x4,p8x8", "me=hex", "subme=3", "merange=16", "keyint=250", "min-keyint=25",
        "scenecut=40", "ipratio=1.408", "b-adapt=1", "qcomp=0.60", "qpmin=0", "qpmax=69", "qpstep=4",
        "direct=spatial", "deblock=0,0", "fast-pskip=1", "crf=23", "weightp=0",
    };
    for (const char *item : items)
        QTest::newRow(item) << QString::fromLatin1(item);
}

void TestMediaUnits::x264Options()
{
    QFETCH(QString, expected);
    const X264Options o = x264OptionsFor(RecordingPreset::videoCodecSettings());
    QVERIFY2(o.params.split(':').contains(expected), qPrintable(o.params));
    QCOMPARE(o.preset, QStringLiteral("veryfast"));
}

void TestMediaUnits::constantQuantizerNeverLossless_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("crf");
    QTest::newRow("0 is the default quality") << 0 << "crf=23";
    QTest::newRow("a CRF value") << 18 << "crf=18";
    QTest::newRow("out of range") << 90 << "crf=23";
}

void TestMediaUnits::constantQuantizerNeverLossless()
{
    QFETCH(int, mode);
    QFETCH(QString, crf);
    VideoCodecSettings v = RecordingPreset::videoCodecSettings();
    v.setConstantQuantizerMode(mode);
    const QStringList params = x264OptionsFor(v).params.split(':');
    QVERIFY(params.contains(crf));
    QVERIFY(!params.contains(QStringLiteral("crf=0")));
}

void TestMediaUnits::framePacer_data()
{
    // Interval 50 ms; grab times in ms; expected index, missed, early.
    QTest::addColumn<QList<int>>("grabsMs");
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QList<int>>("missed");
    QTest::newRow("on time") << QList<int>{0, 50, 101, 150} << QList<int>{0, 1, 2, 3} << QList<int>{0, 0, 0, 0};
    QTest::newRow("late grab stands for the latest deadline")
        << QList<int>{0, 50, 170, 200} << QList<int>{0, 1, 3, 4} << QList<int>{0, 0, 1, 0};
    QTest::newRow("early grab is refused") << QList<int>{0, 30, 50} << QList<int>{0, -1, 1} << QList<int>{0, 0, 0};
}

void TestMediaUnits::framePacer()
{
    QFETCH(QList<int>, grabsMs);
    QFETCH(QList<int>, indexes);
    QFETCH(QList<int>, missed);
    FramePacer pacer(50 * 1000000LL);
    for (int i = 0; i < grabsMs.size(); ++i) {
        const FramePacer::Slot s = pacer.take(grabsMs[i] * 1000000LL);
        QCOMPARE(s.early, indexes[i] < 0);
        if (!s.early) {
            QCOMPARE(s.index, qint64(indexes[i]));
            QCOMPARE(s.missed, qint64(missed[i]));
        }
    }
}

void TestMediaUnits::audioTimeline_data()
{
    // 1000 Hz makes samples equal milliseconds; tolerance 60 samples.
    QTest::addColumn<QList<int>>("startsMs");
    QTest::addColumn<QList<int>>("silence");
    QTest::addColumn<QList<int>>("drop");
    QTest::newRow("steady") << QList<int>{0, 20, 40, 60} << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("jitter is left alone") << QList<int>{0, 35, 30, 65} << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("a gap becomes silence") << QList<int>{0, 20, 300} << QList<int>{0, 0, 260} << QList<int>{0, 0, 0};
    QTest::newRow("late start is padded") << QList<int>{500, 520} << QList<int>{500, 0} << QList<int>{0, 0};
    QTest::newRow("running ahead drops")
        << QList<int>{0, 20, 40, 60, 0} << QList<int>{0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 20};
    QTest::newRow("captured before the start") << QList<int>{-10, 10} << QList<int>{0, 0} << QList<int>{10, 0};
}

void TestMediaUnits::audioTimeline()
{
    QFETCH(QList<int>, startsMs);
    QFETCH(QList<int>, silence);
    QFETCH(QList<int>, drop);
    AudioTimeline t(1000, 60);
    for (int i = 0; i < startsMs.size(); ++i) {
        const AudioTimeline::Plan p = t.place(startsMs[i] * 1000000LL, 20);
        QCOMPARE(p.silence, qint64(silence[i]));
        QCOMPARE(p.drop, qint64(drop[i]));
    }
    // The end pads up to the picture's length and never shortens.
    const qint64 before = t.position();
    QCOMPARE(t.padTo(before + 100), qint64(100));
    QCOMPARE(t.padTo(0), qint64(0));
}

void TestMediaUnits::audioTimelineStopsAtTheLimit_data()
{
    // 1000 Hz, chunks of 20 samples, tolerance 60; the picture ends at 50.
    QTest::addColumn<QList<int>>("startsMs");
    QTest::addColumn<QList<int>>("keep");
    QTest::addColumn<int>("silence");
    QTest::newRow("the chunk across the end is cut") << QList<int>{0, 20, 40, 60} << QList<int>{20, 20, 10, 0} << 0;
    QTest::newRow("a gap is filled only up to the end") << QList<int>{0, 200} << QList<int>{20, 0} << 30;
}

void TestMediaUnits::audioTimelineStopsAtTheLimit()
{
    QFETCH(QList<int>, startsMs);
    QFETCH(QList<int>, keep);
    QFETCH(int, silence);
    AudioTimeline t(1000, 60);
    qint64 silent = 0;
    for (int i = 0; i < startsMs.size(); ++i) {
        const AudioTimeline::Plan p = t.place(startsMs[i] * 1000000LL, 20, 50);
        QCOMPARE(p.keep, qint64(keep[i]));
        silent += p.silence;
    }
    QCOMPARE(silent, qint64(silence));
    QCOMPARE(t.position(), 50);
    QCOMPARE(t.padTo(50), 0);
}

void TestMediaUnits::recOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<int>("latency");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("minimal") << QStringList{"--rect", "10,20,320,240", "--seconds", "3", "out.mp4"} << true
                             << QRect(10, 20, 320, 240) << false << 50 << QString();
    QTest::newRow("all") << QStringList{"--sound", "--latency", "33", "--rect", "0,0,64,64", "--seconds", "0.5", "o.mp4"}
                         << true << QRect(0, 0, 64, 64) << true << 33 << QString();
    QTest::newRow("no rect") << QStringList{"--seconds", "3", "o.mp4"} << false << QRect() << false << 0 << "--rect";
    QTest::newRow("bad rect") << QStringList{"--rect", "1,2,3", "--seconds", "3", "o.mp4"} << false << QRect() << false << 0 << "X,Y,W,H";
    QTest::newRow("zero size") << QStringList{"--rect", "1,2,0,3", "--seconds", "3", "o.mp4"} << false << QRect() << false << 0 << "positive";
    QTest::newRow("no file") << QStringList{"--rect", "0,0,8,8", "--seconds", "3"} << false << QRect() << false << 0 << "FILE";
    QTest::newRow("bad seconds") << QStringList{"--rect", "0,0,8,8", "--seconds", "x", "o.mp4"} << false << QRect() << false << 0 << "--seconds";
    QTest::newRow("bad latency") << QStringList{"--rect", "0,0,8,8", "--seconds", "1", "--latency", "0", "o.mp4"} << false << QRect() << false << 0 << "--latency";
    QTest::newRow("unknown") << QStringList{"--rect", "0,0,8,8", "--seconds", "1", "--fps", "o.mp4"} << false << QRect() << false << 0 << "--fps";
}

void TestMediaUnits::recOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QRect, rect);
    QFETCH(bool, sound);
    QFETCH(int, latency);
    QFETCH(QString, errorPart);
    RecOptions o;
    QString error;
    QCOMPARE(parseRecOptions(args, &o, &error), ok);
    if (ok) {
        QCOMPARE(o.rect, rect);
        QCOMPARE(o.sound, sound);
        QCOMPARE(o.latencyMs, latency);
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestMediaUnits)
#include "tst_mediaunits.moc"
