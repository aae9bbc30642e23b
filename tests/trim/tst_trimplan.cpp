// The trim's pure rules: which picture packets are copied and which frames
// are encoded again, the decode times of the new packets, and the framing of
// NAL units.
#include "EncoderOptions.h"
#include "NalUnits.h"
#include "TrimPlan.h"
#include "TrimTimes.h"

#include <QTest>

using trim::EncodedRange;
using trim::PacketInfo;
using trim::TrimPlan;

// Lets EncodedRange values go through QTest data columns and QFETCH, which hold each cell as a
// QVariant.
Q_DECLARE_METATYPE(EncodedRange)

namespace {

// "I0 P3 b1 b2": decode order; I a key frame, the number its presentation
// time; decode times count the packets.
QVector<PacketInfo> packets(const QString &text)
{
    QVector<PacketInfo> out;
    // Each word gives one packet: the presentation time from the text after its letter, the decode
    // time from the count appended so far, and a key frame only for a leading I; "I0 P3 B1" gives
    // (0, 0, key), (3, 1), (1, 2).
    for (const QString &word : text.split(' ', Qt::SkipEmptyParts))
        out.append({word.mid(1).toLongLong(), out.size(), word.at(0) == 'I'});
    return out;
}

EncodedRange range(int decodeFrom, int decodeTo, int64_t fromPts, int64_t toPts)
{
    // Arguments in aggregate order: the decode-index span to decode, then the presentation times
    // to encode, as the rows below use them.
    return {decodeFrom, decodeTo, fromPts, toPts};
}

bool sameRange(const EncodedRange &a, const EncodedRange &b)
{
    // When the plan's range is empty, only decodeFrom has to agree and its other fields are never
    // compared.
    return a.decodeFrom == b.decodeFrom
        && (a.isEmpty() || (a.decodeTo == b.decodeTo && a.fromPts == b.fromPts && a.toPts == b.toPts));
}

// fromHex skips characters that are not hex digits, so the spaces in the rows only group bytes for
// reading.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

} // namespace

class TestTrimPlan : public QObject
{
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void refused_data();
    void refused();
    void decodeTimes_data();
    void decodeTimes();
    void shownUntil_data();
    void shownUntil();
    void nalFraming_data();
    void nalFraming();
    void avcConfig_data();
    void avcConfig();
    void rateFactor_data();
    void rateFactor();
    void snapping_data();
    void snapping();
    void clockText_data();
    void clockText();
};

// Per row: firstShown is the time of the frame on screen at the start, and copyFrom..copyTo is the
// decode-index span copied unchanged, one past the last, with -1 for no copy.
void TestTrimPlan::plan_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("firstShown");
    QTest::addColumn<EncodedRange>("head");
    QTest::addColumn<int>("copyFrom");
    QTest::addColumn<int>("copyTo");
    QTest::addColumn<EncodedRange>("tail");

    // A key frame every four packets and no reordering, so a packet's decode index equals its
    // presentation time.
    const QString plain = "I0 P1 P2 P3 I4 P5 P6 P7 I8 P9";
    const EncodedRange none;
    QTest::newRow("key frame to key frame: all copied") << plain << 4ll << 8ll << 4ll << none << 4 << 8 << none;
    // Start 2 falls after I0, so packets 0 to 3 are decoded to encode [2, 4), and copying resumes
    // at I4.
    QTest::newRow("start inside a group: its rest encoded")
        << plain << 2ll << 8ll << 2ll << range(0, 4, 2, 4) << 4 << 8 << none;
    // At 25 the frame shown is P20, so firstShown is 20; the head decodes from I0 to encode [20,
    // 40), and P50 is dropped because the end is 50.
    QTest::newRow("start between frames: the frame on screen then")
        << "I0 P10 P20 P30 I40 P50" << 25ll << 50ll << 20ll << range(0, 4, 20, 40) << 4 << 5 << none;
    // Without B-frames, ending at 7 needs no encoding: copying just stops before packet 7.
    QTest::newRow("end inside a group without reordering: dropped packets")
        << plain << 4ll << 7ll << 4ll << none << 4 << 7 << none;
    // No key frame lies between 1 and 3, so the span is encoded from the group's key frame and
    // nothing is copied.
    QTest::newRow("no key frame inside: all encoded")
        << plain << 1ll << 3ll << 1ll << range(0, 4, 1, 3) << -1 << -1 << none;
    QTest::newRow("start before the first frame") << "I5 P6 P7 I8" << 0ll << 8ll << 5ll << none << 0 << 3 << none;

    const QString reordered = "I0 P3 B1 B2 P6 B4 B5 I7 P10 B8 B9";
    // Ending at 4 keeps times 0 to 3, exactly the first four packets in decode order, so a plain
    // copy is enough.
    QTest::newRow("reordered: end where decode order allows a cut")
        << reordered << 0ll << 4ll << 0ll << none << 0 << 4 << none;
    // Ending at 5 keeps B4, but B4 is decoded after the dropped P6; so the copy stops at packet 4
    // and the tail decodes from I0 to encode [4, 5).
    QTest::newRow("reordered: kept frame decoded after a dropped one")
        << reordered << 0ll << 5ll << 0ll << none << 0 << 4 << range(0, 7, 4, 5);
    // The head re-encodes [2, 7) from the first group, only I7 is copied, and the tail decodes
    // from I7 to encode [8, 9).
    QTest::newRow("reordered: start and end in neighbouring groups")
        << reordered << 2ll << 9ll << 2ll << range(0, 7, 2, 7) << 7 << 8 << range(7, 11, 8, 9);
    QTest::newRow("reordered: head, copy and tail") << "I0 P3 B1 B2 I4 P7 B5 B6 I8 P11 B9 B10" << 1ll << 10ll << 1ll
                                                    << range(0, 4, 1, 4) << 4 << 9 << range(8, 12, 9, 10);
    QTest::newRow("reordered: only the key frame before the end")
        << "I0 P2 B1 I3 P4" << 0ll << 1ll << 0ll << none << 0 << 1 << none;
    // Ending at 3 keeps B1 and B2, which are decoded after P3, the frame the end drops; so the
    // group is encoded and nothing is copied.
    QTest::newRow("reordered: a B-frame first after the key, past the end")
        << "I0 P3 B1 B2" << 1ll << 3ll << 1ll << range(0, 4, 1, 3) << -1 << -1 << none;
    // End 8 lies past the last frame, 7, so all eight packets are copied.
    QTest::newRow("reordered: the last group whole")
        << "I0 P3 B1 B2 I4 P7 B5 B6" << 0ll << 8ll << 0ll << none << 0 << 8 << none;
}

void TestTrimPlan::plan()
{
    QFETCH(QString, stream);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(qint64, firstShown);
    QFETCH(EncodedRange, head);
    QFETCH(int, copyFrom);
    QFETCH(int, copyTo);
    QFETCH(EncodedRange, tail);

    const TrimPlan plan = trim::planTrim(packets(stream), start, end);
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.firstShownPts, firstShown);
    QVERIFY2(sameRange(plan.head, head),
             qPrintable(QStringLiteral("head %1..%2 [%3, %4)")
                            .arg(plan.head.decodeFrom)
                            .arg(plan.head.decodeTo)
                            .arg(plan.head.fromPts)
                            .arg(plan.head.toPts)));
    // A plan without a copy reads as -1 here, whatever copyFrom and copyTo hold.
    QCOMPARE(plan.hasCopy() ? plan.copyFrom : -1, copyFrom);
    QCOMPARE(plan.hasCopy() ? plan.copyTo : -1, copyTo);
    QVERIFY2(sameRange(plan.tail, tail),
             qPrintable(QStringLiteral("tail %1..%2 [%3, %4)")
                            .arg(plan.tail.decodeFrom)
                            .arg(plan.tail.decodeTo)
                            .arg(plan.tail.fromPts)
                            .arg(plan.tail.toPts)));
}

void TestTrimPlan::refused_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QString>("error");
    // An empty stream and one with no key frame are refused with the same words.
    QTest::newRow("no pictures") << "" << 0ll << 5ll << "The recording has no pictures to keep.";
    QTest::newRow("no key frame at all") << "P0 P1" << 0ll << 2ll << "The recording has no pictures to keep.";
    // Equal start and end are refused: the end has to be strictly after the start.
    QTest::newRow("end before start") << "I0 P1" << 1ll << 1ll << "The end of the cut is not after its start.";
    QTest::newRow("every frame after the end")
        << "I5 P6" << 0ll << 3ll << "The recording has no pictures between the start and the end of the cut.";
}

void TestTrimPlan::refused()
{
    QFETCH(QString, stream);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QString, error);
    const TrimPlan plan = trim::planTrim(packets(stream), start, end);
    QCOMPARE(plan.error, error);
}

void TestTrimPlan::decodeTimes_data()
{
    // With before the times have to stay below the limit; otherwise above it.
    QTest::addColumn<bool>("before"); // placed before a limit, or after one
    QTest::addColumn<QVector<int64_t>>("pts");
    QTest::addColumn<QVector<int64_t>>("proposed");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QVector<int64_t>>("expected");
    using V = QVector<int64_t>;
    QTest::newRow("before: proposals that fit stay")
        << true << V {0, 30, 10, 20} << V {-20, -10, 0, 10} << 20ll << V {-20, -10, 0, 10};
    // With limit 5 the proposal 10 drops to 4, one below the limit; -20, -10 and 0 already fit.
    QTest::newRow("before: pushed under the copy's first decode time")
        << true << V {0, 30, 10, 20} << V {-20, -10, 0, 10} << 5ll << V {-20, -10, 0, 4};
    // Proposals 5 and 20 are past the times 0 and 10, so each is lowered to its packet's time.
    QTest::newRow("before: never after the packet's own time") << true << V {0, 10} << V {5, 20} << 100ll << V {0, 10};
    // Above 35 and rising: 20 and 30 become 36 and 37, while 40 and 50 already fit.
    QTest::newRow("after: lifted over the last copied one")
        << false << V {40, 70, 50, 60} << V {20, 30, 40, 50} << 35ll << V {36, 37, 40, 50};
    // The first packet would need a time above 40 that is not past its own 40, so the result is
    // empty.
    QTest::newRow("after: cannot fit") << false << V {40, 41} << V {20, 30} << 40ll << V {};
}

void TestTrimPlan::decodeTimes()
{
    QFETCH(bool, before);
    QFETCH(QVector<int64_t>, pts);
    QFETCH(QVector<int64_t>, proposed);
    QFETCH(qint64, limit);
    QFETCH(QVector<int64_t>, expected);
    const QVector<int64_t> placed =
        before ? trim::decodeTimesBefore(pts, proposed, limit) : trim::decodeTimesAfter(pts, proposed, limit);
    QCOMPARE(placed, expected);
}

void TestTrimPlan::shownUntil_data()
{
    QTest::addColumn<qint64>("pts");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("until the next frame") << 10ll << 25ll;
    QTest::newRow("the last frame until the end") << 40ll << 55ll;
    QTest::newRow("a frame the end cuts short") << 25ll << 40ll;
}

void TestTrimPlan::shownUntil()
{
    QFETCH(qint64, pts);
    QFETCH(qint64, expected);
    // The next frame time or the end 55, whichever is earlier: 10 gives 25, 25 gives 40, and 40
    // gives 55 because 90 lies past the end.
    QCOMPARE(trim::shownUntil({0, 10, 25, 40, 90}, pts, 55), expected);
}

void TestTrimPlan::nalFraming_data()
{
    QTest::addColumn<QByteArray>("annexB");
    QTest::addColumn<int>("lengthSize");
    QTest::addColumn<QByteArray>("expected");
    // Each start code becomes the unit's length, big-endian, in lengthSize bytes.
    QTest::newRow("four-byte start codes")
        << hex("00000001 6742 00000001 68ce") << 4 << hex("00000002 6742 00000002 68ce");
    // Zero bytes before the next start code are not counted, so 65aabb gets length 3.
    QTest::newRow("three-byte start code, trailing zeros dropped")
        << hex("000001 65aabb 0000 000001 41") << 4 << hex("00000003 65aabb 00000001 41");
    QTest::newRow("two-byte lengths") << hex("000001 0605ff") << 2 << hex("0003 0605ff");
    QTest::newRow("nothing framed") << hex("6742") << 4 << QByteArray();
}

void TestTrimPlan::nalFraming()
{
    QFETCH(QByteArray, annexB);
    QFETCH(int, lengthSize);
    QFETCH(QByteArray, expected);
    QCOMPARE(trim::startCodesToLengths(annexB, lengthSize).toHex(), expected.toHex());
}

void TestTrimPlan::avcConfig_data()
{
    QTest::addColumn<QByteArray>("avcC");
    QTest::addColumn<QByteArray>("annexB");
    QTest::addColumn<QByteArray>("expected");
    // Version 1, High profile 100, level 1.2, 4-byte lengths; one SPS and one
    // PPS; the High profiles' four bytes of chroma and bit depth after them.
    const QByteArray own = hex("01640c0cff e1 0003 67640c 01 0002 68ee fdf8f800");
    // The Annex B sets go after the record's own and both counts grow; the third Annex B unit does
    // not appear in the result.
    QTest::newRow("one more SPS and PPS, after the recording's")
        << own << hex("00000001 67641c 00000001 68ef 000001 0605aa")
        << hex("01640c0cff e2 0003 67640c 0003 67641c 02 0002 68ee 0002 68ef fdf8f800");
    QTest::newRow("two encoders' sets") << own << hex("00000001 6701 00000001 6801 00000001 6702 00000001 6802")
                                        << hex("01640c0cff e3 0003 67640c 0002 6701 0002 6702 03 0002 68ee 0002 6801 "
                                               "0002 6802 fdf8f800");
    // Input that is not an avcC record, or one whose lengths run past its end, gives empty output.
    QTest::newRow("not an avcC record") << hex("00000001 6764") << hex("00000001 6701") << QByteArray();
    QTest::newRow("a record cut short") << hex("01640c0cff e1 0009 6764") << hex("00000001 6701") << QByteArray();
}

void TestTrimPlan::avcConfig()
{
    QFETCH(QByteArray, avcC);
    QFETCH(QByteArray, annexB);
    QFETCH(QByteArray, expected);
    QCOMPARE(trim::avcConfigWith(avcC, annexB).toHex(), expected.toHex());
}

void TestTrimPlan::rateFactor_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QByteArray>("expected");
    // The length 132 is passed so the bytes after the embedded \0 stay in the array; a plain C
    // string would end there.
    const QByteArray sei("\x06\x05\x2a"
                         "0123456789abcdef"
                         "x264 - core 164 - H.264/MPEG-4 AVC codec - options: "
                         "cabac=1 ref=1 bframes=2 rc=crf mbtree=1 crf=18.0 qcomp=0.60\0\x80",
                         132);
    // The recording's crf=18.0 replaces crf=23 and goes last; the other options keep their order.
    QTest::newRow("the recording's rate factor replaces the setting's")
        << sei << QByteArray("cabac=1:crf=23:bframes=2") << QByteArray("cabac=1:bframes=2:crf=18.0");
    QTest::newRow("added where the setting has none") << sei << QByteArray() << QByteArray("crf=18.0");
    QTest::newRow("no encoder message: the setting stays")
        << QByteArray("\x65\x88\x84") << QByteArray("crf=23:bframes=2") << QByteArray("crf=23:bframes=2");
    // The options text holds no crf value, so nothing is carried over.
    QTest::newRow("a constant quantizer recording: the setting stays")
        << QByteArray("x264 - core 164 - options: rc=cqp qp=20") << QByteArray("crf=23") << QByteArray("crf=23");
}

void TestTrimPlan::rateFactor()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, params);
    QFETCH(QByteArray, expected);
    QCOMPARE(trim::withRecordedRateFactor(params, trim::recordedX264Options(packet)), expected);
}

void TestTrimPlan::snapping_data()
{
    QTest::addColumn<bool>("start"); // the start handle, or the end one
    QTest::addColumn<qint64>("us");
    QTest::addColumn<qint64>("expected");
    // Frames at 0, 50, 120 and 300 ms; the last is shown until 350 ms.
    QTest::newRow("start: nearer the earlier frame") << true << 80'000ll << 50'000ll;
    QTest::newRow("start: nearer the later frame") << true << 90'000ll << 120'000ll;
    QTest::newRow("start: before the first frame") << true << -5'000ll << 0ll;
    // The start goes to the last frame's start, 300 ms, never to the end at 350 ms.
    QTest::newRow("start: past the last frame") << true << 900'000ll << 300'000ll;
    // The end snaps to frame ends, 50, 120, 300 and 350 ms; 110 ms is nearest 120.
    QTest::newRow("end: where a frame stops") << false << 110'000ll << 120'000ll;
    // An end at 0 would leave nothing, so the first frame's end, 50 ms, is taken.
    QTest::newRow("end: never on the first frame's start") << false << 0ll << 50'000ll;
    QTest::newRow("end: the recording's end") << false << 340'000ll << 350'000ll;
}

void TestTrimPlan::snapping()
{
    QFETCH(bool, start);
    QFETCH(qint64, us);
    QFETCH(qint64, expected);
    const QVector<int64_t> frames {0, 50'000, 120'000, 300'000};
    // 350'000 is where the last frame stops being shown, the one frame end that is not another
    // frame's start.
    QCOMPARE(start ? trim::snapStart(frames, us) : trim::snapEnd(frames, 350'000, us), expected);
}

void TestTrimPlan::clockText_data()
{
    QTest::addColumn<qint64>("us");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0ll << "0:00.000";
    // 1,234,567 µs is 1.234567 s, rounded to the nearest millisecond.
    QTest::newRow("milliseconds rounded") << 1'234'567ll << "0:01.235";
    QTest::newRow("minutes") << 754'050'000ll << "12:34.050";
    // Minutes go past 59 instead of turning into hours: 4,500 s reads 75:00.000.
    QTest::newRow("past an hour") << 4'500'000'000ll << "75:00.000";
}

void TestTrimPlan::clockText()
{
    QFETCH(qint64, us);
    QFETCH(QString, text);
    QCOMPARE(trim::clockText(us), text);
}

QTEST_APPLESS_MAIN(TestTrimPlan)
#include "tst_trimplan.moc"
