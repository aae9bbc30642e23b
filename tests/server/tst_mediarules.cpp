// The media check's pure rules: what an H.264 SPS declares, what an MP4's
// declared tracks and tables may be, the worker's answer line and command
// line, and the bounded queue of checks.

#include "H264Sps.h"
#include "MediaOutcome.h"
#include "MediaQueue.h"
#include "MediaWorker.h"
#include "Mp4Scan.h"
#include "Mp4TestFiles.h"

#include <QtTest>

using namespace server;

namespace {

// x264's SPS for a 320x240 High profile picture, with VUI and emulation
// prevention bytes, as it sits in the fixture's 'avcC'.
const QByteArray kX264Sps = QByteArray::fromHex("6764000cacd94141fb011000000300100000030140f1429960");

// The view borrows the array's bytes without copying them, so it is valid only while that
// QByteArray lives; each caller here passes a named array or a temporary that outlives the parse
// call.
std::string_view view(const QByteArray &b) { return std::string_view(b.constData(), size_t(b.size())); }

// Builds a video track that judgeDeclared accepts as it stands. The SPS is rewritten to the size
// rounded up to whole 16-pixel macroblocks, with 4 references. For example, a height of 1080 gives
// (1080 + 15) / 16 * 16 = 1088 coded lines, while the sample entry keeps 1080.
Mp4Track videoTrack(int width, int height)
{
    Mp4Track t;
    t.kind = Mp4Track::Kind::Video;
    t.format = "avc1";
    t.sampleEntries = 1;
    t.width = width;
    t.height = height;
    const QByteArray sps = mp4test::rewriteSps(kX264Sps, (width + 15) / 16 * 16, (height + 15) / 16 * 16, 4);
    // The header's last byte carries the count of parameter sets in its low bits: one here, and
    // two with e2 in avcConfig(). A two-byte big-endian length then precedes the SPS.
    QByteArray avcC = QByteArray::fromHex("0164000cffe1");
    avcC += char(sps.size() >> 8);
    avcC += char(sps.size());
    avcC += sps;
    t.avcConfig = avcC.toStdString();
    // 20 samples of 10000 listed bytes stay under the 50000-byte file used in declared_data. Table
    // entries equal to the sample count are still allowed.
    t.sampleCount = 20;
    t.listedSampleBytes = 10000;
    t.mostTableEntries = 20;
    return t;
}

// 90 samples and 90 table entries sit exactly at the limit; declared_data raises the entries to 91
// to get a refusal.
Mp4Track soundTrack()
{
    Mp4Track t;
    t.kind = Mp4Track::Kind::Audio;
    t.format = "mp4a";
    t.sampleEntries = 1;
    t.sampleCount = 90;
    t.listedSampleBytes = 9000;
    t.mostTableEntries = 90;
    return t;
}

} // namespace

// Lets the QTest data column hold Mp4Summary by value.
Q_DECLARE_METATYPE(Mp4Summary)

class TestMediaRules : public QObject
{
    Q_OBJECT

private slots:
    void sps_data();
    void sps();
    void avcConfig();
    void declared_data();
    void declared();
    void outcomeLines_data();
    void outcomeLines();
    void workerArguments();
    void conversionTimeFollowsTheSound_data();
    void conversionTimeFollowsTheSound();
    void queueIsBounded();
};

// Accepted rows pass sizes that are already whole macroblocks, so the coded size read back equals
// the size asked for.
void TestMediaRules::sps_data()
{
    QTest::addColumn<QByteArray>("nal");
    QTest::addColumn<int>("width"); // 0: refused
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("refs");
    QTest::newRow("x264 320x240") << kX264Sps << 320 << 240 << 4;
    QTest::newRow("16240x16240, 16 references")
        << mp4test::rewriteSps(kX264Sps, 16240, 16240, 16) << 16240 << 16240 << 16;
    QTest::newRow("8192x8192") << mp4test::rewriteSps(kX264Sps, 8192, 8192, 16) << 8192 << 8192 << 16;
    QTest::newRow("one macroblock") << mp4test::rewriteSps(kX264Sps, 16, 16, 1) << 16 << 16 << 1;
    QTest::newRow("cut after the profile") << kX264Sps.left(4) << 0 << 0 << 0;
    QTest::newRow("a PPS") << QByteArray::fromHex("68ebe3cb22c0") << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0;
    // 40 zero bits: an Exp-Golomb code no 32-bit field can hold.
    QTest::newRow("endless Exp-Golomb code") << QByteArray::fromHex("6764000c0000000000ff") << 0 << 0 << 0;
}

// Any refused NAL must also leave a reason in why.
void TestMediaRules::sps()
{
    QFETCH(QByteArray, nal);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, refs);
    std::string why;
    const auto info = parseH264Sps(view(nal), why);
    QCOMPARE(bool(info), width > 0);
    if (!info) {
        QVERIFY(!why.empty());
        return;
    }
    QCOMPARE(info->codedWidth, width);
    QCOMPARE(info->codedHeight, height);
    QCOMPARE(info->refFrames, refs);
}

// Two sets follow the header, of 3 and 2 bytes. Chopping one byte leaves "d" under a declared
// length of 2.
void TestMediaRules::avcConfig()
{
    const QByteArray two =
        QByteArray::fromHex("0164000cffe2") + QByteArray::fromHex("0003") + "abc" + QByteArray::fromHex("0002") + "de";
    std::string why;
    const auto sets = spsOfAvcConfig(view(two), why);
    QVERIFY(sets);
    QCOMPARE(sets->size(), size_t(2));
    QCOMPARE(std::string((*sets)[1]), std::string("de"));
    QVERIFY(!spsOfAvcConfig(view(two.chopped(1)), why)); // the second set runs past the end
    QVERIFY(!spsOfAvcConfig(view(QByteArray::fromHex("0264000cffe0")), why)); // unknown version
}

// Rows reuse s, and some change it again without first copying good; each row states which field
// it breaks. The limits are those of a default MediaLimits.
void TestMediaRules::declared_data()
{
    QTest::addColumn<Mp4Summary>("summary");
    QTest::addColumn<quint64>("fileSize");
    QTest::addColumn<QString>("refusal"); // part of the reason; empty: accepted
    Mp4Summary good;
    good.movieBoxes = 1;
    good.tracks = {videoTrack(1920, 1080), soundTrack()};
    const quint64 size = 50000;
    QTest::newRow("picture and sound") << good << size << "";
    Mp4Summary s = good;
    s.tracks[0] = videoTrack(8192, 4384);
    // 8192 * 4384 = 35,913,728 pixels, just under the row's 36 megapixels; 8192 * 4400 =
    // 36,044,800 goes over.
    QTest::newRow("8192x4384: 35.9 megapixels") << s << size << "";
    s.tracks[0] = videoTrack(8192, 4400);
    QTest::newRow("8192x4400: over 36 megapixels") << s << size << "8192x4400";
    // 8208 is one macroblock wider than 8192 at only 131,328 pixels, so the width alone refuses
    // it.
    s.tracks[0] = videoTrack(8208, 16);
    QTest::newRow("wider than 8192") << s << size << "8208x16";
    s = good;
    // The SPS in avcC still declares about 1920x1088, so only the sample entry's own width can
    // cause this refusal.
    s.tracks[0].width = 16240; // the sample entry alone
    QTest::newRow("sample entry over the limit") << s << size << "16240";
    s = good;
    s.tracks[0].avcConfig = QByteArray::fromHex("0164000cffe1000168").toStdString();
    QTest::newRow("avcC holds a PPS for an SPS") << s << size << "sequence parameter set";
    // s still comes from good apart from the avcC, so this row differs from good only by having no
    // configuration record.
    s.tracks[0].avcConfig.clear();
    QTest::newRow("avc1 without avcC") << s << size << "configuration record";
    s = good;
    s.tracks[0].format = "hvc1";
    QTest::newRow("not H.264") << s << size << "hvc1";
    s = good;
    s.tracks.push_back(videoTrack(320, 240));
    QTest::newRow("two video tracks") << s << size << "2 video";
    s = good;
    s.tracks.push_back(soundTrack());
    QTest::newRow("two sound tracks") << s << size << "2 sound";
    s = good;
    // These extra tracks set nothing but one sample entry; together with picture and sound they
    // make five.
    for (int i = 0; i < 3; ++i) {
        Mp4Track text;
        text.sampleEntries = 1;
        s.tracks.push_back(text);
    }
    QTest::newRow("five tracks") << s << size << "5 tracks";
    s = good;
    s.tracks.erase(s.tracks.begin());
    QTest::newRow("sound only") << s << size << "no video";
    s = good;
    // A constant sample size of 1 byte over 89,000,000 samples declares 89,000,000 bytes against a
    // 50000-byte file. Keeping mostTableEntries at 1 stops the table-entries rule from firing
    // first.
    s.tracks[0].constantSampleSize = 1;
    s.tracks[0].sampleCount = 89'000'000;
    s.tracks[0].mostTableEntries = 1;
    QTest::newRow("89 million samples of one byte") << s << size << "89000000 bytes";
    s = good;
    // 50001 listed bytes is one more than the file holds.
    s.tracks[1].listedSampleBytes = size + 1;
    QTest::newRow("listed sizes over the file") << s << size << "describe";
    s = good;
    s.tracks[1].mostTableEntries = 91;
    QTest::newRow("more chunks than samples") << s << size << "more entries";
    s = good;
    s.fragmentSamples = 4'000'000;
    QTest::newRow("fragments over the sample limit") << s << size << "samples";
    s = good;
    s.tracks[0].sampleEntries = 2;
    QTest::newRow("two sample descriptions") << s << size << "sample description";
    s = good;
    s.movieBoxes = 2;
    QTest::newRow("two movie boxes") << s << size << "more than one movie";
    s.movieBoxes = 0;
    QTest::newRow("no movie box") << s << size << "no movie";
}

// A refusal only has to contain the row's text, not match it whole.
void TestMediaRules::declared()
{
    QFETCH(Mp4Summary, summary);
    QFETCH(quint64, fileSize);
    QFETCH(QString, refusal);
    const QString why = QString::fromStdString(judgeDeclared(summary, fileSize, MediaLimits()));
    if (refusal.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(refusal), qPrintable(why));
}

// Invalid rows give kind 0, which outcomeLines never reads. The rows show these rules: width must
// be above zero, the fifth field is only 0 or 1, and an optional sixth field must be positive,
// since 0 and -5 are both rejected.
void TestMediaRules::outcomeLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    QTest::newRow("accepted") << QByteArray("accepted 320 240 2000 1\n") << true << int(MediaOutcome::Kind::Accepted);
    QTest::newRow("accepted, no poster") << QByteArray("accepted 320 240 0 0") << true
                                         << int(MediaOutcome::Kind::Accepted);
    QTest::newRow("refused") << QByteArray("refused the file has no video\n") << true
                             << int(MediaOutcome::Kind::Refused);
    QTest::newRow("failed") << QByteArray("failed cannot write\n") << true << int(MediaOutcome::Kind::Failed);
    QTest::newRow("zero width") << QByteArray("accepted 0 240 10 1\n") << false << 0;
    QTest::newRow("extra word") << QByteArray("accepted 320 240 10 1 x\n") << false << 0;
    QTest::newRow("poster flag 2") << QByteArray("accepted 320 240 10 2\n") << false << 0;
    QTest::newRow("accepted, MP3 sound to convert")
        << QByteArray("accepted 320 240 2000 1 1990\n") << true << int(MediaOutcome::Kind::Accepted);
    QTest::newRow("nothing to convert is not written") << QByteArray("accepted 320 240 2000 1 0\n") << false << 0;
    QTest::newRow("negative sound length") << QByteArray("accepted 320 240 2000 1 -5\n") << false << 0;
    QTest::newRow("refused without reason") << QByteArray("refused\n") << false << 0;
    QTest::newRow("anything else") << QByteArray("Segmentation fault\n") << false << 0;
}

// Formatting a parsed line, parsing it and formatting again must give the same text, ending in
// exactly one newline.
void TestMediaRules::outcomeLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(int, kind);
    const auto o = parseOutcome(line.toStdString());
    QCOMPARE(bool(o), valid);
    if (!o)
        return;
    QCOMPARE(int(o->kind), kind);
    // What the worker writes reads back the same, on one line.
    QCOMPARE(formatOutcome(*parseOutcome(formatOutcome(*o))), formatOutcome(*o));
    const std::string written = formatOutcome(*o);
    QCOMPARE(std::count(written.begin(), written.end(), '\n'), 1);
}

// Arguments built from limits must parse back to the same limits, timeout and size. Setting the
// sixth argument to "0", or dropping the last one, must make parsing fail.
void TestMediaRules::workerArguments()
{
    MediaLimits l;
    l.maxWidth = 4096;
    l.maxPixels = 9'000'000;
    l.memoryMb = 300;
    const std::vector<std::string> args = MediaWorker::arguments(l, 17, 5'000'000'000ULL);
    MediaLimits back;
    int seconds = 0;
    std::uint64_t largest = 0;
    QVERIFY(MediaWorker::parseArguments(args, back, seconds, largest));
    QCOMPARE(back.maxWidth, 4096);
    QCOMPARE(back.maxHeight, l.maxHeight);
    QCOMPARE(back.maxPixels, std::int64_t(9'000'000));
    QCOMPARE(back.memoryMb, std::uint64_t(300));
    QCOMPARE(seconds, 17);
    QCOMPARE(largest, 5'000'000'000ULL);
    std::vector<std::string> zero = args;
    zero[5] = "0";
    QVERIFY(!MediaWorker::parseArguments(zero, back, seconds, largest));
    QVERIFY(!MediaWorker::parseArguments({args.begin(), args.end() - 1}, back, seconds, largest));
}

// The file is fixed at 100 MB, so the difference isolates what the sound adds. Eight hours already
// reaches 1200 s, and a week gets no more.
void TestMediaRules::conversionTimeFollowsTheSound_data()
{
    QTest::addColumn<qint64>("soundMs");
    QTest::addColumn<int>("extraS"); // on top of a check of the same file
    QTest::newRow("a second") << qint64(1000) << 1;
    QTest::newRow("ten minutes") << qint64(600'000) << 26;
    QTest::newRow("eight hours") << qint64(8 * 3600'000) << 1200;
    // A sound claiming more gets no more: a file holding that much is
    // refused for taking too long instead of holding a place for hours.
    QTest::newRow("a week") << qint64(7 * 24 * 3600'000LL) << 1200;
}

void TestMediaRules::conversionTimeFollowsTheSound()
{
    QFETCH(qint64, soundMs);
    QFETCH(int, extraS);
    const MediaWorker worker("vidlark-media-worker", MediaLimits());
    const std::uint64_t bytes = 100'000'000;
    QCOMPARE(worker.conversionSeconds(bytes, soundMs) - worker.allowedSeconds(bytes), extraS);
}

// With these constructor arguments three places fit. Each place is held until its Place object is
// destroyed or reset.
void TestMediaRules::queueIsBounded()
{
    MediaQueue q(2, 1);
    std::vector<MediaQueue::Place> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(q.enter());
        QVERIFY(held.back());
    }
    QVERIFY(q.full());
    QVERIFY(!q.enter());
    held.pop_back(); // a check ends
    QVERIFY(!q.full());
    MediaQueue::Place again = q.enter();
    QVERIFY(again);
    // Moving a place keeps it taken: the count stays at 3, so the moved-from object does not
    // release it.
    MediaQueue::Place moved = std::move(again);
    QCOMPARE(q.taken(), 3);
    held.clear();
    // Assigning an empty Place releases the moved one; together with clear() this brings the count
    // back to 0.
    moved = {};
    QCOMPARE(q.taken(), 0);
}

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestMediaRules)
#include "tst_mediarules.moc"
