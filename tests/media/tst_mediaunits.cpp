/*
 * Unit tests, run without a GUI, for the recording engine's parts: codec number lookups, x264
 * option strings, frame pacing, the audio timeline that pads or drops samples to keep sound on the
 * clock, the pause clock that maps capture times to file times, command-line parsing, pointer
 * blending, changed-row detection and the BGRX to YUV conversion. Most tests are data driven: a
 * slot ending in _data fills a table, and QtTest runs the slot of the same name once per row,
 * which reads the row through QFETCH. The engine takes times in nanoseconds, so the millisecond
 * values in the tables are multiplied by 1000000. The conversion tests allocate their AVFrames
 * through the helpers below and compare only the bytes each plane really holds.
 */
#include "AudioFormatSetting.h"
#include "AudioTimeline.h"
#include "CodecMap.h"
#include "FrameConverter.h"
#include "FramePacer.h"
#include "OutputFile.h"
#include "PauseClock.h"
#include "PictureComparer.h"
#include "PointerBlend.h"
#include "ScreenRows.h"
#include "RecOptions.h"
#include "RecordingPreset.h"

#include <QRandomGenerator>
#include <QtTest>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <vector>

using namespace media;

namespace {

// Allocates a frame of the given size and format with buffers of its own; returns an empty pointer
// when either the allocation or av_frame_get_buffer fails, so callers must check it before use.
// Alignment 0 leaves the alignment to FFmpeg.
AvFramePtr newVideoFrame(const QSize &size, AVPixelFormat format)
{
    AvFramePtr f(av_frame_alloc());
    if (!f)
        return f;
    // av_frame_get_buffer sizes the planes from format, width and height, so all three must be set
    // before it is called.
    f->format = format;
    f->width = size.width();
    f->height = size.height();
    // std::move is needed here: inside the conditional expression a named unique_ptr would
    // otherwise have to be copied, which unique_ptr does not allow.
    return av_frame_get_buffer(f.get(), 0) == 0 ? std::move(f) : AvFramePtr();
}

// The size in samples of one plane. Plane 0 is full size; the chroma planes shrink by the format's
// chroma shifts, rounded up. For example, a 64x50 YUV420P frame has 32x25 chroma planes and a
// YUV444P frame keeps 64x50. The comparisons read only this width of each row, never the padding
// up to linesize.
QSize planeSizeOf(const AVFrame &frame, int plane)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (plane == 0)
        return QSize(frame.width, frame.height);
    // AV_CEIL_RSHIFT rounds up, so an odd width of 5 with a shift of 1 gives 3 chroma samples, not
    // 2.
    return QSize(AV_CEIL_RSHIFT(frame.width, desc->log2_chroma_w), AV_CEIL_RSHIFT(frame.height, desc->log2_chroma_h));
}

} // namespace

// Each private slot is a test that QtTest runs in declaration order; a slot named X_data supplies
// the rows for slot X.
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
    void audioTimelineFollowsTheAverage_data();
    void audioTimelineFollowsTheAverage();
    void audioTimelineStopsAtTheLimit_data();
    void audioTimelineStopsAtTheLimit();
    void pauseClockMapsTimes_data();
    void pauseClockMapsTimes();
    void pauseClockKeepsSoundOutsidePauses_data();
    void pauseClockKeepsSoundOutsidePauses();
    void pausedSoundLeavesNoHole();
    void soundStaysOnTheClockAcrossPauses_data();
    void soundStaysOnTheClockAcrossPauses();
    void recOptions_data();
    void recOptions();
    void recPauses_data();
    void recPauses();
    void audioFormatNames_data();
    void audioFormatNames();
    void pointerBlend_data();
    void pointerBlend();
    void rowBands_data();
    void rowBands();
    void pictureComparer();
    void stripsConvertLikeTheWholePicture_data();
    void stripsConvertLikeTheWholePicture();
    void conversionMatchesSwscale_data();
    void conversionMatchesSwscale();
};

// The codec tables translate the public numbering into FFmpeg ids, encoder names and pixel and
// sample formats.
void TestMediaUnits::codecNumbersMapByName()
{
    // The public numbers are an older numbering: H.264 is 28 there, but not
    // in the linked FFmpeg.
    const VideoCodecEntry *v = findVideoCodec(28);
    QVERIFY(v);
    QCOMPARE(v->id, AV_CODEC_ID_H264);
    QCOMPARE(QByteArray(v->encoderName), QByteArray("libx264"));
    // Makes sure the lookup really maps the numbers: if the linked FFmpeg's id happened to equal
    // 28, this test could no longer tell a mapping from a plain cast.
    QVERIFY(int(AV_CODEC_ID_H264) != 28);
    const AudioCodecEntry *a = findAudioCodec(0x15001);
    QVERIFY(a);
    QCOMPARE(a->id, AV_CODEC_ID_MP3);
    // AAC is 0x15002 in that numbering, FFmpeg's own encoder.
    const AudioCodecEntry *aac = findAudioCodec(0x15002);
    QVERIFY(aac);
    QCOMPARE(aac->id, AV_CODEC_ID_AAC);
    QCOMPARE(QByteArray(aac->encoderName), QByteArray("aac"));
    // The encoder named in the table must exist in the linked FFmpeg, not only appear in the
    // table.
    const AVCodec *encoder = avcodec_find_encoder_by_name(aac->encoderName);
    QVERIFY(encoder && encoder->id == AV_CODEC_ID_AAC);
    QCOMPARE(pixelFormatFor(0), AV_PIX_FMT_YUV420P);
    QCOMPARE(sampleFormatFor(1), AV_SAMPLE_FMT_S16);
    // Unknown values are refused, never cast.
    QVERIFY(!findVideoCodec(27));
    QVERIFY(!findAudioCodec(0));
    QCOMPARE(pixelFormatFor(3), AV_PIX_FMT_NONE);
    QCOMPARE(sampleFormatFor(0), AV_SAMPLE_FMT_NONE);
}

// One row per expected option, named after it, so a missing option shows up as its own failing
// row.
void TestMediaUnits::x264Options_data()
{
    QTest::addColumn<QString>("expected");
    const char *const items[] = {
        "partitions=i4x4,p8x8",
        "me=hex",
        "subme=3",
        "merange=16",
        "keyint=250",
        "min-keyint=25",
        "scenecut=40",
        "ipratio=1.408",
        "b-adapt=1",
        "qcomp=0.60",
        "qpmin=0",
        "qpmax=69",
        "qpstep=4",
        "direct=spatial",
        "deblock=0,0",
        "fast-pskip=1",
        "crf=23",
        "weightp=0",
    };
    for (const char *item : items)
        QTest::newRow(item) << QString::fromLatin1(item);
}

void TestMediaUnits::x264Options()
{
    QFETCH(QString, expected);
    // The preset's default codec settings are turned into x264 parameters joined by ':'. Splitting
    // on ':' means each item has to match a whole element, so "crf=23" is not satisfied by
    // "crf=230".
    const X264Options o = x264OptionsFor(RecordingPreset::videoCodecSettings());
    QVERIFY2(o.params.split(':').contains(expected), qPrintable(o.params));
    QCOMPARE(o.preset, QStringLiteral("veryfast"));
}

void TestMediaUnits::constantQuantizerNeverLossless_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("crf");
    // Mode 0 and a value outside the range both fall back to crf=23; crf=0 is never produced,
    // since in x264 that value means lossless coding.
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
    // With a 50 ms interval, the grab at 101 ms is past deadline 100 and before 150, so it takes
    // slot 2 with nothing missed.
    QTest::newRow("on time") << QList<int> {0, 50, 101, 150} << QList<int> {0, 1, 2, 3} << QList<int> {0, 0, 0, 0};
    // The grab at 170 ms has passed the deadlines at 100 and 150: it takes slot 3, the latest one
    // reached, and reports one missed slot (2). The grab at 200 ms then takes slot 4 with nothing
    // missed.
    QTest::newRow("late grab stands for the latest deadline")
        << QList<int> {0, 50, 170, 200} << QList<int> {0, 1, 3, 4} << QList<int> {0, 0, 1, 0};
    // 30 ms comes before slot 1's deadline at 50 ms, so the grab is early and takes no slot; the
    // grab at 50 ms then takes slot 1.
    QTest::newRow("early grab is refused") << QList<int> {0, 30, 50} << QList<int> {0, -1, 1} << QList<int> {0, 0, 0};
}

void TestMediaUnits::framePacer()
{
    QFETCH(QList<int>, grabsMs);
    QFETCH(QList<int>, indexes);
    QFETCH(QList<int>, missed);
    // The interval and every grab time are in nanoseconds.
    FramePacer pacer(50 * 1000000LL);
    for (int i = 0; i < grabsMs.size(); ++i) {
        const FramePacer::Slot s = pacer.take(grabsMs[i] * 1000000LL);
        // An index of -1 in the table marks a grab that must be refused as early; its index and
        // missed count are not checked.
        QCOMPARE(s.early, indexes[i] < 0);
        if (!s.early) {
            QCOMPARE(s.index, qint64(indexes[i]));
            QCOMPARE(s.missed, qint64(missed[i]));
        }
    }
}

// Every chunk placed in these rows is 20 samples long.
void TestMediaUnits::audioTimeline_data()
{
    // 1000 Hz makes samples equal milliseconds; tolerance 60 samples.
    QTest::addColumn<QList<int>>("startsMs");
    QTest::addColumn<QList<int>>("silence");
    QTest::addColumn<QList<int>>("drop");
    QTest::newRow("steady") << QList<int> {0, 20, 40, 60} << QList<int> {0, 0, 0, 0} << QList<int> {0, 0, 0, 0};
    // The stamps 35 and 30 are 15 and 10 away from the positions 20 and 40, well inside the
    // tolerance of 60, so nothing is padded or dropped.
    QTest::newRow("jitter is left alone")
        << QList<int> {0, 35, 30, 65} << QList<int> {0, 0, 0, 0} << QList<int> {0, 0, 0, 0};
    // The third chunk is stamped 300 while the timeline stands at 40: 260 silent samples fill the
    // gap.
    QTest::newRow("a gap becomes silence") << QList<int> {0, 20, 300} << QList<int> {0, 0, 260} << QList<int> {0, 0, 0};
    // The first chunk is stamped 500, so 500 samples of silence go before it, from time zero.
    QTest::newRow("late start is padded") << QList<int> {500, 520} << QList<int> {500, 0} << QList<int> {0, 0};
    // The first chunk is placed where its stamp says even when that is closer than the tolerance:
    // 30 silent samples, not 0.
    QTest::newRow("a start late by less than the tolerance is padded exactly")
        << QList<int> {30, 50, 70} << QList<int> {30, 0, 0} << QList<int> {0, 0, 0};
    // The fifth chunk, stamped 0, arrives when the position is already 80: it lies 80 samples
    // behind, past the tolerance of 60, and all 20 of its samples are dropped.
    QTest::newRow("running ahead drops") << QList<int> {0, 20, 40, 60, 0} << QList<int> {0, 0, 0, 0, 0}
                                         << QList<int> {0, 0, 0, 0, 20};
    // A chunk stamped -10 has its first 10 samples dropped so that the rest starts at zero; the
    // next chunk, at 10, then fits exactly.
    QTest::newRow("captured before the start") << QList<int> {-10, 10} << QList<int> {0, 0} << QList<int> {10, 0};
}

void TestMediaUnits::audioTimeline()
{
    QFETCH(QList<int>, startsMs);
    QFETCH(QList<int>, silence);
    QFETCH(QList<int>, drop);
    // The arguments are the sample rate and the tolerance, in samples.
    AudioTimeline t(1000, 60);
    for (int i = 0; i < startsMs.size(); ++i) {
        // place gets the chunk's stamp in nanoseconds and its sample count, and returns how much
        // silence to insert before it and how many of its samples to drop.
        const AudioTimeline::Plan p = t.place(startsMs[i] * 1000000LL, 20);
        QCOMPARE(p.silence, qint64(silence[i]));
        QCOMPARE(p.drop, qint64(drop[i]));
    }
    // The end pads up to the picture's length and never shortens.
    const qint64 before = t.position();
    QCOMPARE(t.padTo(before + 100), qint64(100));
    QCOMPARE(t.padTo(0), qint64(0));
}

void TestMediaUnits::audioTimelineFollowsTheAverage_data()
{
    // 1000 Hz, chunks of 20 samples, tolerance 60: an offset that stays is
    // moved once its average passes 20; jitter around zero never is.
    QTest::addColumn<QList<int>>("offsetsMs"); // of the stamps from a steady clock, in turn
    QTest::addColumn<int>("silence");
    QTest::addColumn<int>("drop");
    // Stamps that are 30 ms late throughout should add about 30 silent samples in total, once.
    QTest::newRow("late by 30 throughout") << QList<int> {30} << 30 << 0;
    QTest::newRow("early by 30 throughout") << QList<int> {-30} << 0 << 30;
    // Stamps alternating 50 late and 50 early average zero, so nothing is ever moved.
    QTest::newRow("jitter of 50 around zero") << QList<int> {50, -50} << 0 << 0;
    // Alternating 40 and 10 late averages 25, which is past 20, so the timeline is moved once, by
    // about 25 samples.
    QTest::newRow("jitter of 15 around 25 late") << QList<int> {40, 10} << 25 << 0;
}

void TestMediaUnits::audioTimelineFollowsTheAverage()
{
    QFETCH(QList<int>, offsetsMs);
    QFETCH(int, silence);
    QFETCH(int, drop);
    AudioTimeline t(1000, 60);
    // The first chunk is placed where its stamp says, offsets start after it.
    QCOMPARE(t.place(1000 * 1000000LL, 20).silence, 1000);
    qint64 silent = 0;
    qint64 dropped = 0;
    // 10 s of chunks: the average settles within about 2 s.
    for (int i = 1; i <= 500; ++i) {
        // Chunk i is due at 1000 + 20 i ms; the offset list is cycled by i, so {50, -50}
        // alternates early and late from the first chunk on.
        const qint64 stampMs = 1000 + 20 * i + offsetsMs[i % offsetsMs.size()];
        const AudioTimeline::Plan p = t.place(stampMs * 1000000LL, 20);
        silent += p.silence;
        dropped += p.drop;
    }
    // Moved once, by about the offset (what the average had reached).
    QVERIFY2(qAbs(silent - silence) <= 10, qPrintable(QString::number(silent)));
    QVERIFY2(qAbs(dropped - drop) <= 10, qPrintable(QString::number(dropped)));
}

void TestMediaUnits::audioTimelineStopsAtTheLimit_data()
{
    // 1000 Hz, chunks of 20 samples, tolerance 60; the picture ends at 50.
    QTest::addColumn<QList<int>>("startsMs");
    QTest::addColumn<QList<int>>("keep");
    QTest::addColumn<int>("silence");
    // The picture ends at sample 50: the chunks at 0 and 20 are kept whole, the one at 40 keeps
    // only 10 samples, and the one at 60 keeps nothing.
    QTest::newRow("the chunk across the end is cut") << QList<int> {0, 20, 40, 60} << QList<int> {20, 20, 10, 0} << 0;
    // The chunk at 200 finds the timeline at 20; the gap of 180 is filled only with the 30 samples
    // up to the limit, and none of the chunk is kept.
    QTest::newRow("a gap is filled only up to the end") << QList<int> {0, 200} << QList<int> {20, 0} << 30;
}

void TestMediaUnits::audioTimelineStopsAtTheLimit()
{
    QFETCH(QList<int>, startsMs);
    QFETCH(QList<int>, keep);
    QFETCH(int, silence);
    AudioTimeline t(1000, 60);
    qint64 silent = 0;
    for (int i = 0; i < startsMs.size(); ++i) {
        // The third argument is the limit in samples, here 50 ms at 1000 Hz.
        const AudioTimeline::Plan p = t.place(startsMs[i] * 1000000LL, 20, 50);
        QCOMPARE(p.keep, qint64(keep[i]));
        silent += p.silence;
    }
    QCOMPARE(silent, qint64(silence));
    // The position stops exactly at the limit, so padding up to it afterwards adds nothing.
    QCOMPARE(t.position(), 50);
    QCOMPARE(t.padTo(50), 0);
}

namespace {

// "100-300 500-": paused from 100 to 300 ms and from 500 ms on.
PauseClock pausesFrom(const QString &spans)
{
    // Spans are "start-end" in milliseconds; an empty end, as in "500-", leaves that pause open,
    // so the clock stays paused from then on.
    PauseClock clock;
    // Splitting with SkipEmptyParts turns an empty string into no spans, which gives a clock with
    // no pauses.
    for (const QString &span : spans.split(' ', Qt::SkipEmptyParts)) {
        const QStringList ends = span.split('-');
        clock.pause(ends.at(0).toLongLong() * 1000000LL);
        if (!ends.at(1).isEmpty())
            clock.resume(ends.at(1).toLongLong() * 1000000LL);
    }
    return clock;
}

} // namespace

void TestMediaUnits::pauseClockMapsTimes_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<QList<int>>("clockMs");
    QTest::addColumn<QList<int>>("fileMs"); // the file's time of each clock time
    QTest::addColumn<QList<int>>("dueMs"); // when each clock time, read as a file time, comes round; -1 never yet
    QTest::newRow("no pause") << "" << QList<int> {0, 700} << QList<int> {0, 700} << QList<int> {0, 700};
    // One pause from 100 to 300: clock 200 falls inside and maps to file 100; clock 400 maps to
    // file 200. Going back, file 100 comes round when the pause ends at 300, and file 200 comes
    // round at clock 400.
    QTest::newRow("one pause") << "100-300" << QList<int> {50, 100, 200, 300, 400}
                               << QList<int> {50, 100, 100, 100, 200} << QList<int> {50, 300, 400, 500, 600};
    // Pauses 100-300 and 500-600: clock 550 lies in the second pause and maps to file 300; file
    // 550 comes round at clock 550 + 200 + 100 = 850.
    QTest::newRow("two pauses") << "100-300 500-600" << QList<int> {150, 550, 700} << QList<int> {100, 300, 400}
                                << QList<int> {350, 850, 1000};
    // While the last pause is still open, file 300 and anything later never comes round, so
    // toClock gives kOpen; file 250 still comes round at clock 450.
    QTest::newRow("paused now") << "100-300 500-" << QList<int> {250, 500, 9000} << QList<int> {100, 300, 300}
                                << QList<int> {450, -1, -1};
    // A pause with no length changes no time.
    QTest::newRow("pause of no length") << "100-100" << QList<int> {200} << QList<int> {200} << QList<int> {200};
}

void TestMediaUnits::pauseClockMapsTimes()
{
    QFETCH(QString, spans);
    QFETCH(QList<int>, clockMs);
    QFETCH(QList<int>, fileMs);
    QFETCH(QList<int>, dueMs);
    const PauseClock clock = pausesFrom(spans);
    for (int i = 0; i < clockMs.size(); ++i) {
        const qint64 ns = clockMs[i] * 1000000LL;
        QCOMPARE(clock.toFile(ns), fileMs[i] * 1000000LL);
        // A negative due time in the table stands for PauseClock::kOpen.
        QCOMPARE(clock.toClock(ns), dueMs[i] < 0 ? PauseClock::kOpen : dueMs[i] * 1000000LL);
    }
}

void TestMediaUnits::pauseClockKeepsSoundOutsidePauses_data()
{
    // 1000 Hz: samples are milliseconds. A run of 100 samples from startMs.
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("startMs");
    QTest::addColumn<QString>("pieces"); // "offset+count@fileMs"
    QTest::newRow("before any pause") << "500-700" << 0 << "0+100@0";
    QTest::newRow("inside a pause") << "500-700" << 550 << "";
    // The run from 450 to 550 meets the pause at 500: only its first 50 samples are kept, at file
    // time 450.
    QTest::newRow("across the pause's start") << "500-700" << 450 << "0+50@450";
    // The run from 650 to 750 meets the resume at 700: samples from offset 50 on are kept and
    // placed at file 500, which is 700 less the 200 paused.
    QTest::newRow("across the resume") << "500-700" << 650 << "50+50@500";
    // After the pause, clock 800 maps to file 600.
    QTest::newRow("after the pause") << "500-700" << 800 << "0+100@600";
    // A pause from 520 to 540 inside the run from 500 to 600 splits it: 20 samples at file 500,
    // then the 60 from offset 40 at file 520.
    QTest::newRow("a short pause inside the run") << "520-540" << 500 << "0+20@500 40+60@520";
    QTest::newRow("into a pause still open") << "500-" << 450 << "0+50@450";
    // Samples captured before time zero are not cut here: they keep a negative file time.
    QTest::newRow("captured before the start") << "500-700" << -50 << "0+100@-50";
}

void TestMediaUnits::pauseClockKeepsSoundOutsidePauses()
{
    QFETCH(QString, spans);
    QFETCH(int, startMs);
    QFETCH(QString, pieces);
    QStringList got;
    // keep takes the run's start in nanoseconds, its sample count and the rate, and returns the
    // pieces outside the pauses, each with an offset into the run, a count and a file time in
    // nanoseconds.
    for (const PauseClock::Piece &p : pausesFrom(spans).keep(startMs * 1000000LL, 100, 1000))
        got << QStringLiteral("%1+%2@%3").arg(p.offset).arg(p.count).arg(p.fileNs / 1000000);
    QCOMPARE(got.join(' '), pieces);
}

// The pauses start and end off the 20 ms grid (4010, 4313, 8005, 8025), so chunks are split in
// their middle as well as at their edges.
void TestMediaUnits::pausedSoundLeavesNoHole()
{
    // 20 ms chunks at 1000 Hz for 10 s with four pauses of 0.3 to 2 s: the
    // timeline gets the kept pieces back to back, so it adds no silence
    // and drops nothing, and the track is as long as the time not paused.
    const PauseClock clock = pausesFrom("1000-3000 4010-4313 6000-6700 8005-8025");
    AudioTimeline timeline(1000, 30);
    qint64 moved = 0;
    for (qint64 startMs = 0; startMs < 10000; startMs += 20) {
        for (const PauseClock::Piece &p : clock.keep(startMs * 1000000LL, 20, 1000)) {
            const AudioTimeline::Plan plan = timeline.place(p.fileNs, p.count);
            // Any silence or drop here would mean the kept pieces left a gap or overlapped on the
            // file's timeline.
            moved += plan.silence + plan.drop;
        }
    }
    QCOMPARE(moved, 0);
    // The pauses sum to 2000 + 303 + 700 + 20 = 3023 ms, so the track must end at sample 6977.
    QCOMPARE(timeline.position(), 10000 - clock.pausedNs() / 1000000);
}

void TestMediaUnits::soundStaysOnTheClockAcrossPauses_data()
{
    // Sound as a server delivers it, 5 ms pieces at 48 kHz, each placed
    // when it reaches us, `leadUs` after its first sample was captured (a
    // monitor hands a piece over as it starts); a pause or a resume takes
    // effect when it comes, between pieces, `pauseUs` and `resumeUs` into
    // the piece then captured.
    QTest::addColumn<int>("leadUs");
    QTest::addColumn<int>("pauseUs");
    QTest::addColumn<int>("resumeUs");
    QTest::newRow("pieces kept whole into each pause") << 300 << 1000 << 4000;
    QTest::newRow("pieces left out whole after each resume") << 300 << 4000 << 1000;
    // With a lead of 40 ms, pieces captured up to 40 ms, eight pieces, before a change are placed
    // only after the change has taken effect.
    QTest::newRow("pieces queued behind a busy encoder") << 40000 << 2500 << 1200;
}

void TestMediaUnits::soundStaysOnTheClockAcrossPauses()
{
    QFETCH(int, leadUs);
    QFETCH(int, pauseUs);
    QFETCH(int, resumeUs);
    constexpr int kRate = 48000;
    constexpr qint64 kPieceNs = 5000000;
    constexpr qint64 kMs = 1000000;
    // A pause (pause true) or a resume at a clock time in nanoseconds.
    struct Change {
        qint64 atNs;
        bool pause;
    };
    // Ten pauses of about 2 s with 1 s of sound between them.
    std::vector<Change> changes;
    // Pause i starts at 1000 + 3000 i ms plus pauseUs and is resumed 2000 ms later plus resumeUs;
    // the last resume falls at about 30 s, before the clock ends at 32 s.
    for (int i = 0; i < 10; ++i) {
        const qint64 pieceNs = (1000 + 3000 * i) * kMs;
        changes.push_back({pieceNs + pauseUs * 1000LL, true});
        changes.push_back({pieceNs + 2000 * kMs + resumeUs * 1000LL, false});
    }
    PauseClock pauses;
    // A tolerance of 30 ms expressed in samples: 1440 at 48 kHz.
    AudioTimeline timeline(kRate, kRate * 30 / 1000);
    int cuts = 0;
    size_t next = 0;
    const qint64 endNs = 32000 * kMs;
    for (qint64 startNs = 0; startNs < endNs; startNs += kPieceNs) {
        // A change takes effect before the first piece that reaches us after it, that is, once the
        // piece's start plus the lead has passed the change's time.
        for (; next < changes.size() && changes[next].atNs <= startNs + leadUs * 1000LL; ++next)
            changes[next].pause ? pauses.pause(changes[next].atNs) : pauses.resume(changes[next].atNs);
        // A 5 ms piece at 48 kHz is 240 samples.
        const std::vector<PauseClock::Piece> pieces = pauses.keep(startNs, kPieceNs * kRate / 1000000000, kRate);
        // A rise in endedPauses means a pause has just ended; the timeline gets the file time of
        // that cut before this piece's samples are placed.
        if (pauses.endedPauses() != cuts) {
            cuts = pauses.endedPauses();
            timeline.cutAt(pauses.lastCutFileNs());
        }
        for (const PauseClock::Piece &p : pieces)
            timeline.place(p.fileNs, p.count);
    }
    // Each of the ten resumes must produce exactly one cut.
    QCOMPARE(cuts, 10);
    // The track ends where the clock does, less the pauses: what a piece
    // kept or left out whole at a pause's edge moved is taken back.
    const qint64 expected = (endNs - pauses.pausedNs()) * kRate / 1000000000;
    QVERIFY2(qAbs(timeline.position() - expected) <= 2,
             qPrintable(QStringLiteral("%1 samples off").arg(timeline.position() - expected)));
}

void TestMediaUnits::recOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<int>("latency");
    QTest::addColumn<bool>("constantRate");
    QTest::addColumn<QString>("errorPart");
    // Without --sound, --latency or --constant-rate, the parse gives no sound, a latency of 50 and
    // no constant rate.
    QTest::newRow("minimal") << QStringList {"--rect", "10,20,320,240", "--seconds", "3", "out.mp4"} << true
                             << QRect(10, 20, 320, 240) << false << 50 << false << QString();
    QTest::newRow("all") << QStringList {"--sound",   "--latency", "33",  "--rect",
                                         "0,0,64,64", "--seconds", "0.5", "o.mp4"}
                         << true << QRect(0, 0, 64, 64) << true << 33 << false << QString();
    // errorPart is text that the error message must contain, naming what was wrong with the
    // arguments.
    QTest::newRow("no rect") << QStringList {"--seconds", "3", "o.mp4"} << false << QRect() << false << 0 << false
                             << "--rect";
    QTest::newRow("bad rect") << QStringList {"--rect", "1,2,3", "--seconds", "3", "o.mp4"} << false << QRect() << false
                              << 0 << false << "X,Y,W,H";
    QTest::newRow("zero size") << QStringList {"--rect", "1,2,0,3", "--seconds", "3", "o.mp4"} << false << QRect()
                               << false << 0 << false << "positive";
    QTest::newRow("no file") << QStringList {"--rect", "0,0,8,8", "--seconds", "3"} << false << QRect() << false << 0
                             << false << "FILE";
    QTest::newRow("bad seconds") << QStringList {"--rect", "0,0,8,8", "--seconds", "x", "o.mp4"} << false << QRect()
                                 << false << 0 << false << "--seconds";
    // A latency of 0 is refused.
    QTest::newRow("bad latency") << QStringList {"--rect", "0,0,8,8", "--seconds", "1", "--latency", "0", "o.mp4"}
                                 << false << QRect() << false << 0 << false << "--latency";
    QTest::newRow("constant rate") << QStringList {"--rect", "0,0,8,8", "--seconds", "1", "--constant-rate", "o.mp4"}
                                   << true << QRect(0, 0, 8, 8) << false << 50 << true << QString();
    // An option the parser does not know is refused, and the message names it.
    QTest::newRow("unknown") << QStringList {"--rect", "0,0,8,8", "--seconds", "1", "--fps", "o.mp4"} << false
                             << QRect() << false << 0 << false << "--fps";
}

void TestMediaUnits::recOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QRect, rect);
    QFETCH(bool, sound);
    QFETCH(int, latency);
    QFETCH(bool, constantRate);
    QFETCH(QString, errorPart);
    RecOptions o;
    QString error;
    // parseRecOptions returns whether the arguments were valid and either fills o or writes a
    // message into error; the fields of o are checked only after a successful parse.
    QCOMPARE(parseRecOptions(args, &o, &error), ok);
    if (ok) {
        QCOMPARE(o.rect, rect);
        QCOMPARE(o.sound, sound);
        QCOMPARE(o.latencyMs, latency);
        QCOMPARE(o.constantRate, constantRate);
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }
}

void TestMediaUnits::recPauses_data()
{
    QTest::addColumn<QStringList>("pauseArgs");
    // Each pause is its start and length in seconds, "at:for".
    QTest::addColumn<QString>("pauses"); // "at:for" in the order they come round; empty with an error
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("none") << QStringList() << "" << QString();
    QTest::newRow("one") << QStringList {"--pause-at", "3:2"} << "3:2" << QString();
    // Pauses given out of order come back sorted by their start.
    QTest::newRow("sorted by when") << QStringList {"--pause-at", "5:0.5", "--pause-at", "1.5:2"} << "1.5:2 5:0.5"
                                    << QString();
    QTest::newRow("at the start") << QStringList {"--pause-at", "0:1"} << "0:1" << QString();
    // A pause without length and one starting before zero are both refused.
    QTest::newRow("no length") << QStringList {"--pause-at", "3:0"} << ""
                               << "--pause-at";
    QTest::newRow("before the start") << QStringList {"--pause-at", "-1:2"} << ""
                                      << "--pause-at";
    // A value without the ":D" part is refused.
    QTest::newRow("one number") << QStringList {"--pause-at", "3"} << ""
                                << "S:D";
    QTest::newRow("no value") << QStringList {"--pause-at"} << ""
                              << "needs a value";
}

void TestMediaUnits::recPauses()
{
    QFETCH(QStringList, pauseArgs);
    QFETCH(QString, pauses);
    QFETCH(QString, errorPart);
    RecOptions o;
    QString error;
    // The pause options go between --seconds and the file name.
    const QStringList args = QStringList {"--rect", "0,0,64,64", "--seconds", "6"} + pauseArgs + QStringList {"o.mp4"};
    // "no value" takes the file as its value: put the file first there.
    const QStringList ordered = pauseArgs.size() == 1 ? QStringList {"o.mp4"} + args.mid(0, args.size() - 1) : args;
    QCOMPARE(parseRecOptions(ordered, &o, &error), errorPart.isEmpty());
    if (!errorPart.isEmpty()) {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        return;
    }
    QStringList got;
    for (const RecOptions::Pause &p : o.pauses)
        got << QStringLiteral("%1:%2").arg(p.atSeconds).arg(p.forSeconds);
    QCOMPARE(got.join(' '), pauses);
}

void TestMediaUnits::audioFormatNames_data()
{
    QTest::addColumn<QString>("text");
    // A codec of 0 means the text is no format name.
    QTest::addColumn<int>("codec"); // 0: not a name
    QTest::newRow("AAC") << "AAC" << int(EncoderGlobal::AAC);
    QTest::newRow("MP3") << "MP3" << int(EncoderGlobal::MP3);
    // Case and surrounding blanks are ignored.
    QTest::newRow("lower case, blanks") << " mp3 " << int(EncoderGlobal::MP3);
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("another codec") << "Opus" << 0;
    // 86017 is 0x15001, the number that findAudioCodec maps to MP3: only names are accepted, not
    // numbers.
    QTest::newRow("a number") << "86017" << 0;
}

void TestMediaUnits::audioFormatNames()
{
    // The setting's values and vidlark-rec's --audio-format take the same names.
    QFETCH(QString, text);
    QFETCH(int, codec);
    const std::optional<EncoderGlobal::AudioCodec> parsed = AudioFormatSetting::parse(text);
    QCOMPARE(parsed ? int(*parsed) : 0, codec);
    // nameOf must give a name that parses back to the same codec.
    if (parsed)
        QCOMPARE(AudioFormatSetting::parse(AudioFormatSetting::nameOf(*parsed)), parsed);

    RecOptions o;
    QString error;
    const bool ok =
        parseRecOptions({"--rect", "0,0,8,8", "--seconds", "1", "--audio-format", text, "o.mp4"}, &o, &error);
    QCOMPARE(ok, codec != 0);
    if (ok)
        QCOMPARE(int(o.audioCodec.value()), codec);
    else
        QVERIFY2(error.contains("--audio-format") && error.contains(text), qPrintable(error));
    // Without the option the program's setting decides.
    QVERIFY(parseRecOptions({"--rect", "0,0,8,8", "--seconds", "1", "o.mp4"}, &o, &error));
    QVERIFY(!o.audioCodec);
}

void TestMediaUnits::pointerBlend_data()
{
    // A 4x3 picture of grey 0x404040 with a 2x2 pointer whose top-left
    // corner is at `at`. The pointer's pixels, premultiplied ARGB, row by
    // row: opaque red, fully transparent, half-transparent white (128,
    // premultiplied 128), opaque blue.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRect>("covered");
    QTest::addColumn<QList<uint>>("expected"); // the picture afterwards, BGRX words without the X byte
    // Colours are 0xRRGGBB; stored as 32-bit words, they read as the BGRX pixels' values once the
    // X byte is masked off.
    const uint g = 0x404040, red = 0xff0000, blue = 0x0000ff;
    // 128 + 64 * 127 / 255 = 128 + 32 (rounded) per channel.
    const uint half = 0xa0a0a0;
    // The pointer at (1,1) covers the 2x2 square from (1,1): with index y*4 + x, red lands at 5,
    // the transparent pixel leaves 6 grey, the half-white lands at 9 and blue at 10.
    QTest::newRow("inside") << QPoint(1, 1) << QRect(1, 1, 2, 2)
                            << QList<uint> {g, g, g, g, g, red, g, g, g, half, blue, g};
    // At (-1,-1) only the pointer's bottom-right pixel, blue, falls inside, at (0,0).
    QTest::newRow("clipped top-left") << QPoint(-1, -1) << QRect(0, 0, 1, 1)
                                      << QList<uint> {blue, g, g, g, g, g, g, g, g, g, g, g};
    // At (3,2) only the top-left red pixel falls inside, at index 11.
    QTest::newRow("clipped bottom-right")
        << QPoint(3, 2) << QRect(3, 2, 1, 1) << QList<uint> {g, g, g, g, g, g, g, g, g, g, g, red};
    // At x = 4 the pointer lies wholly right of the picture: nothing changes and the covered rect
    // is empty.
    QTest::newRow("outside") << QPoint(4, 0) << QRect() << QList<uint> {g, g, g, g, g, g, g, g, g, g, g, g};
}

void TestMediaUnits::pointerBlend()
{
    QFETCH(QPoint, at);
    QFETCH(QRect, covered);
    QFETCH(QList<uint>, expected);
    const QSize size(4, 3);
    // Twelve BGRX pixels in rows of 16 bytes, so the rows have no padding.
    std::vector<uint32_t> picture(12, 0x00404040u);
    const uint32_t pointer[4] = {0xffff0000u, 0x00000000u, 0x80808080u, 0xff0000ffu};
    // blendPointer returns the part of the picture the pointer actually covered after clipping.
    const QRect got = blendPointer(reinterpret_cast<uint8_t *>(picture.data()), 16, size, {at, QSize(2, 2), pointer});
    QCOMPARE(got, covered);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(picture[size_t(i)] & 0xffffffu, uint32_t(expected[i]));
}

void TestMediaUnits::rowBands_data()
{
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<QList<QRect>>("bands");
    const int w = 100;
    QTest::newRow("nothing") << QList<QRect> {} << QList<QRect> {};
    QTest::newRow("one part becomes its rows")
        << QList<QRect> {QRect(10, 20, 5, 3)} << QList<QRect> {QRect(0, 20, w, 3)};
    // Rows 10-14 and 15-19 touch and merge into 10-19; rows 40-49 and 45-54 overlap and merge into
    // 40-54; the two bands stay apart.
    QTest::newRow("overlapping and touching merge, apart stay apart")
        << QList<QRect> {QRect(50, 40, 5, 10), QRect(0, 10, 5, 5), QRect(70, 15, 5, 5), QRect(0, 45, 1, 10)}
        << QList<QRect> {QRect(0, 10, w, 10), QRect(0, 40, w, 15)};
    // (-5,-5,10,10) is clipped to rows 0-4, (90,75,20,20) to rows 75-79 of the 80; (200,10,5,5)
    // lies right of the 100-pixel width and gives no band.
    QTest::newRow("clipped to the picture")
        << QList<QRect> {QRect(-5, -5, 10, 10), QRect(90, 75, 20, 20), QRect(200, 10, 5, 5)}
        << QList<QRect> {QRect(0, 0, w, 5), QRect(0, 75, w, 5)};
}

void TestMediaUnits::rowBands()
{
    QFETCH(QList<QRect>, rects);
    QFETCH(QList<QRect>, bands);
    QCOMPARE(media::rowBands(rects, QSize(100, 80)), bands);
}

void TestMediaUnits::pictureComparer()
{
    const QSize size(8, 6);
    const int stride = 40; // wider than the rows: padding is never compared
    // 8 pixels of 4 bytes use 32 of each row's 40 bytes; bytes 32 to 39 are padding.
    std::vector<uint8_t> picture(size_t(stride) * 6, 7);
    PictureComparer comparer;
    // A first call has nothing to compare against and reports the whole picture; an identical
    // second call reports nothing.
    QCOMPARE(comparer.changedRows(picture.data(), stride, size), QList<QRect> {QRect(QPoint(0, 0), size)});
    QCOMPARE(comparer.changedRows(picture.data(), stride, size), QList<QRect> {});
    picture[size_t(stride) * 1 + 5] = 9; // row 1
    picture[size_t(stride) * 2 + 31] = 9; // row 2, last byte of the row
    picture[size_t(stride) * 4 + 0] = 9; // row 4
    picture[size_t(stride) * 5 + 35] = 9; // row 5's padding only
    // The changes in rows 1 and 2 merge into one rect of height 2; row 4 gives its own rect, and
    // row 5's padding gives none.
    QCOMPARE(comparer.changedRows(picture.data(), stride, size), (QList<QRect> {QRect(0, 1, 8, 2), QRect(0, 4, 8, 1)}));
    QCOMPARE(comparer.changedRows(picture.data(), stride, size), QList<QRect> {});
    // A different size cannot be compared with the stored picture, so the whole new picture is
    // reported.
    QCOMPARE(comparer.changedRows(picture.data(), stride, QSize(8, 5)), QList<QRect> {QRect(0, 0, 8, 5)});
}

void TestMediaUnits::stripsConvertLikeTheWholePicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("bands");
    QTest::addColumn<int>("format");
    // 4:2:0 is converted by the engine's own rows, 4:4:4 by swscale strips.
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P}) {
        const QByteArray name = av_get_pix_fmt_name(format);
        QTest::newRow(name + ": one row in the middle")
            << QSize(320, 240) << QList<QRect> {QRect(0, 100, 320, 1)} << int(format);
        QTest::newRow(name + ": odd rows across strips")
            << QSize(320, 240) << QList<QRect> {QRect(0, 15, 320, 3), QRect(0, 47, 320, 30)} << int(format);
        QTest::newRow(name + ": the rows below the last whole strip")
            << QSize(64, 50) << QList<QRect> {QRect(0, 49, 64, 1)} << int(format);
        QTest::newRow(name + ": first and last row")
            << QSize(64, 50) << QList<QRect> {QRect(0, 0, 64, 1), QRect(0, 49, 64, 1)} << int(format);
        QTest::newRow(name + ": the last whole strip and the rows below it")
            << QSize(64, 50) << QList<QRect> {QRect(0, 33, 64, 16)} << int(format);
        QTest::newRow(name + ": most of the picture")
            << QSize(64, 50) << QList<QRect> {QRect(0, 2, 64, 46)} << int(format);
        QTest::newRow(name + ": a wide screen's pair of rows at the bottom")
            << QSize(1366, 768) << QList<QRect> {QRect(0, 766, 1366, 2)} << int(format);
    }
}

void TestMediaUnits::stripsConvertLikeTheWholePicture()
{
    // A picture converted whole, then changed in some rows and converted
    // only there, must equal the changed picture converted whole: nothing
    // stale, nothing shifted, no seam at the strips' edges.
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, bands);
    QFETCH(int, format);
    // Packed BGRX rows of 4 bytes per pixel, without padding.
    const int stride = size.width() * 4;
    std::vector<uint8_t> picture(size_t(stride) * size_t(size.height()));
    // A fixed seed makes every run use the same pixels.
    QRandomGenerator random(42);
    for (uint8_t &b : picture)
        b = uint8_t(random.bounded(256));
    auto converter = FrameConverter::create(size, size, AVPixelFormat(format));
    // The test is only meaningful for a converter that can convert some rows alone.
    QVERIFY(converter && converter->convertsPartially());
    AvFramePtr partial = newVideoFrame(size, AVPixelFormat(format)), whole = newVideoFrame(size, AVPixelFormat(format));
    QVERIFY(partial && whole);
    // partial first holds the old picture, converted whole, so any row the band conversion misses
    // stays stale and shows up below.
    converter->convertAll(picture.data(), stride, partial.get());
    for (const QRect &b : bands) {
        for (int y = b.top(); y <= b.bottom(); ++y) {
            for (int x = 0; x < stride; ++x)
                picture[size_t(y) * size_t(stride) + size_t(x)] = uint8_t(random.bounded(256));
        }
    }
    // Only the changed bands are converted into partial, while whole gets the changed picture
    // converted completely.
    converter->convertRows(picture.data(), stride, bands, partial.get());
    converter->convertAll(picture.data(), stride, whole.get());
    // Both formats are planar YUV with three planes.
    for (int plane = 0; plane < 3; ++plane) {
        const QSize planeSize = planeSizeOf(*whole, plane);
        for (int y = 0; y < planeSize.height(); ++y) {
            const uint8_t *a = partial->data[plane] + y * partial->linesize[plane];
            const uint8_t *b = whole->data[plane] + y * whole->linesize[plane];
            // Only planeSize.width bytes of each row are compared, so linesize padding may differ.
            QVERIFY2(std::memcmp(a, b, size_t(planeSize.width())) == 0,
                     qPrintable(QStringLiteral("plane %1, row %2").arg(plane).arg(y)));
        }
    }
}

void TestMediaUnits::conversionMatchesSwscale_data()
{
    // A 2x2 tile of BGRX colours repeated over the picture: flat colours
    // test the matrix and the range, alternating rows and columns where
    // each chroma sample is taken from.
    QTest::addColumn<QVector<uint>>("tile");
    QTest::addColumn<bool>("noise");
    const uint red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, white = 0xffffff;
    // Flat colours include black, white, the primaries and values one step from the ends of the
    // range.
    for (const uint c : {0x000000u, white, red, green, blue, 0x808080u, 0x010203u, 0xfefdfcu, 0xe0a070u, 0x3070c0u})
        QTest::newRow(qPrintable(QStringLiteral("flat %1").arg(c, 6, 16, QLatin1Char('0'))))
            << QVector<uint> {c, c, c, c} << false;
    QTest::newRow("rows alternating red and blue") << QVector<uint> {red, red, blue, blue} << false;
    QTest::newRow("columns alternating green and white") << QVector<uint> {green, white, green, white} << false;
    QTest::newRow("checkered red and green") << QVector<uint> {red, green, green, red} << false;
    // The noise row has no tile: every pixel gets a random colour.
    QTest::newRow("noise") << QVector<uint> {} << true;
}

void TestMediaUnits::conversionMatchesSwscale()
{
    // The engine's conversion against the encoder's swscale set-up, whose
    // matrix and range the file is tagged with: at most a level apart.
    QFETCH(QVector<uint>, tile);
    QFETCH(bool, noise);
    const QSize size(96, 36);
    // 32 bytes beyond each row's pixels; neither converter may read them into the result.
    const int stride = size.width() * 4 + 32; // padding is never read
    std::vector<uint8_t> picture(size_t(stride) * size_t(size.height()));
    QRandomGenerator random(3);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The tile index (y % 2) * 2 + x % 2 repeats the 2x2 tile, so {red, red, blue, blue}
            // gives rows alternating red and blue.
            const uint c = noise ? random.generate() & 0xffffff : tile[(y % 2) * 2 + x % 2];
            // The colour's four bytes are copied in host byte order; on a little-endian machine
            // that writes B, G, R, then the X byte.
            std::memcpy(&picture[size_t(y) * size_t(stride) + size_t(x) * 4], &c, 4);
        }
    }
    AvFramePtr ours = newVideoFrame(size, AV_PIX_FMT_YUV420P), theirs = newVideoFrame(size, AV_PIX_FMT_YUV420P);
    auto converter = FrameConverter::create(size, size, AV_PIX_FMT_YUV420P);
    // makeConverter returns the swscale context that the output file itself uses, the reference
    // the engine's conversion is measured against.
    SwsContextPtr sws = OutputFile::makeConverter(size, size, AV_PIX_FMT_YUV420P);
    QVERIFY(ours && theirs && converter && sws);
    converter->convertAll(picture.data(), stride, ours.get());
    // BGRX is packed: all of it is in the first plane.
    const uint8_t *src[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    // All rows, from 0 to the height, in one call.
    sws_scale(sws.get(), src, srcStride, 0, size.height(), theirs->data, theirs->linesize);
    for (int plane = 0; plane < 3; ++plane) {
        const QSize planeSize = planeSizeOf(*ours, plane);
        for (int y = 0; y < planeSize.height(); ++y) {
            for (int x = 0; x < planeSize.width(); ++x) {
                const int a = ours->data[plane][y * ours->linesize[plane] + x];
                const int b = theirs->data[plane][y * theirs->linesize[plane] + x];
                // Rounding may differ, so each sample may be at most one level away from
                // swscale's.
                QVERIFY2(
                    std::abs(a - b) <= 1,
                    qPrintable(
                        QStringLiteral("plane %1 at %2,%3: %4, swscale %5").arg(plane).arg(x).arg(y).arg(a).arg(b)));
            }
        }
    }
}

// Runs the tests with a core application only, as nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestMediaUnits)
#include "tst_mediaunits.moc"
