#include "CodecMap.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace media {

namespace {

const VideoCodecEntry kVideoCodecs[] = {
    {EncoderGlobal::H264, AV_CODEC_ID_H264, "libx264"},
};

// AAC at 48 kHz, the rate sound cards and the web's players run at, so no
// one resamples; 160 kbit/s keeps FFmpeg's native encoder clean on music as
// well as speech. MP3 keeps what it always had: 44.1 kHz, and 128 kbit/s
// joint stereo, transparent enough for speech and system sounds.
const AudioCodecEntry kAudioCodecs[] = {
    {EncoderGlobal::AAC, AV_CODEC_ID_AAC, "aac", 48000, 160000},
    {EncoderGlobal::MP3, AV_CODEC_ID_MP3, "libmp3lame", 44100, 128000},
};

struct PixelFormatEntry {
    EncoderGlobal::PixelFormat ours;
    AVPixelFormat ff;
};
const PixelFormatEntry kPixelFormats[] = {
    {EncoderGlobal::YUV420P, AV_PIX_FMT_YUV420P},
};

struct SampleFormatEntry {
    EncoderGlobal::SampleFormat ours;
    AVSampleFormat ff;
};
const SampleFormatEntry kSampleFormats[] = {
    {EncoderGlobal::SampleFormatS16, AV_SAMPLE_FMT_S16},
};

// Partition bits in the numbering of EncoderGlobal, with x264's names.
struct PartitionEntry {
    int bit;
    const char *name;
};
const PartitionEntry kPartitions[] = {
    {EncoderGlobal::PartitionI4x4, "i4x4"},
    {0x02, "i8x8"},
    {EncoderGlobal::PartitionP8x8, "p8x8"},
    {0x20, "p4x4"},
    {0x100, "b8x8"},
};

// Motion estimation methods in the same numbering. The zero, logarithmic and
// older diamond-family searches all become x264's diamond search.
struct MeMethodEntry {
    int ours;
    const char *name;
};
const MeMethodEntry kMeMethods[] = {
    {1, "dia"},
    {2, "esa"},
    {3, "dia"},
    {4, "dia"},
    {5, "dia"},
    {6, "dia"},
    {EncoderGlobal::MotionEstimationHex, "hex"},
    {8, "umh"},
    {9, "tesa"},
};

template <typename Table, typename Key>
auto findIn(const Table &table, Key key) -> decltype(&table[0])
{
    auto it = std::find_if(std::begin(table), std::end(table),
                           [key](const auto &e) { return static_cast<int>(e.ours) == key; });
    return it == std::end(table) ? nullptr : &*it;
}

} // namespace

const VideoCodecEntry *findVideoCodec(int ours) { return findIn(kVideoCodecs, ours); }
const AudioCodecEntry *findAudioCodec(int ours) { return findIn(kAudioCodecs, ours); }

AVPixelFormat pixelFormatFor(int ours)
{
    const PixelFormatEntry *e = findIn(kPixelFormats, ours);
    return e ? e->ff : AV_PIX_FMT_NONE;
}

AVSampleFormat sampleFormatFor(int ours)
{
    const SampleFormatEntry *e = findIn(kSampleFormats, ours);
    return e ? e->ff : AV_SAMPLE_FMT_NONE;
}

namespace {

// Coder, loop filter and P-skip.
void addCodingOptions(const VideoCodecSettings &s, QStringList &p)
{
    // Coder type 0: we read it as "the default entropy coder", CABAC. It
    // costs a few per cent of CPU and saves 10-15% of the size on screen
    // content, which matters more for uploads.
    p << QStringLiteral("cabac=1");

    // Loop filter (flag 0x800): x264's deblocking at neutral strength.
    if (s.flags() & EncoderGlobal::LoopFilterFlag)
        p << QStringLiteral("deblock=0,0");
    else
        p << QStringLiteral("no-deblock=1");
    // Fast P-skip (flag2 0x100).
    p << QStringLiteral("fast-pskip=%1").arg((s.flags2() & EncoderGlobal::FastPSkipFlag2) ? 1 : 0);
}

// Partitions and motion estimation.
void addMotionOptions(const VideoCodecSettings &s, QStringList &p)
{
    QStringList parts;
    for (const PartitionEntry &e : kPartitions) {
        if (s.partitions() & e.bit)
            parts << QString::fromLatin1(e.name);
    }
    p << QStringLiteral("partitions=%1").arg(parts.isEmpty() ? QStringLiteral("none") : parts.join(','));

    const MeMethodEntry *me = findIn(kMeMethods, s.motionEstimationMethod());
    p << QStringLiteral("me=%1").arg(QString::fromLatin1(me ? me->name : "hex"));
    if (s.subpixelMotionEstimationQuality() > 0)
        p << QStringLiteral("subme=%1").arg(s.subpixelMotionEstimationQuality());
    if (s.motionEstimationRange() > 0)
        p << QStringLiteral("merange=%1").arg(s.motionEstimationRange());
    // Comparison 1: x264 picks its own metric (SAD or SATD) from subme; the
    // value only decides whether chroma takes part in motion estimation,
    // and we keep it on (x264's default) because coloured text edges on
    // screen content suffer without it.
    p << QStringLiteral("chroma-me=1");
}

// Key frames, quantizers and the rate factor.
void addRateOptions(const VideoCodecSettings &s, QStringList &p)
{
    if (s.gopSize() > 0)
        p << QStringLiteral("keyint=%1").arg(s.gopSize());
    if (s.minimumKeyframeInterval() > 0)
        p << QStringLiteral("min-keyint=%1").arg(s.minimumKeyframeInterval());
    if (s.sceneChangeThreshold() >= 0)
        p << QStringLiteral("scenecut=%1").arg(s.sceneChangeThreshold());
    // i-quant factor is the inverse of x264's I/P ratio.
    if (s.iQuantFactor() > 0.0f)
        p << QStringLiteral("ipratio=%1").arg(1.0 / double(s.iQuantFactor()), 0, 'f', 3);
    p << QStringLiteral("b-adapt=%1").arg(qBound(0, s.bFrameStrategy(), 2));
    if (s.quantizerCurveCompressionFactor() > 0.0f)
        p << QStringLiteral("qcomp=%1").arg(double(s.quantizerCurveCompressionFactor()), 0, 'f', 2);
    p << QStringLiteral("qpmin=%1").arg(qBound(0, s.minimumQuantizer(), 81));
    if (s.maximumQuantizer() > 0)
        p << QStringLiteral("qpmax=%1").arg(qBound(0, s.maximumQuantizer(), 81));
    if (s.maximumQuantizerDifference() > 0)
        p << QStringLiteral("qpstep=%1").arg(s.maximumQuantizerDifference());
    static const char *const kDirect[] = {"none", "spatial", "temporal", "auto"};
    p << QStringLiteral("direct=%1").arg(QString::fromLatin1(kDirect[qBound(0, s.directMvPredictionMode(), 3)]));

    // Constant quantizer mode: 0 is the default quality, CRF 23 (x264's own
    // default, visually clean for screen content at a modest size); a value
    // from 1 to 51 is taken as the CRF itself. Never lossless: that would
    // make files many times larger for no visible gain.
    const int cqp = s.constantQuantizerMode();
    p << QStringLiteral("crf=%1").arg(cqp >= 1 && cqp <= 51 ? cqp : 23);

    // P-frame prediction analysis 0: no weighted P prediction. It helps
    // fades, which screen content hardly has, and costs time on every frame.
    p << QStringLiteral("weightp=%1").arg(qBound(0, s.pFramePredictionAnalysisMethod(), 2));
}

} // namespace

X264Options x264OptionsFor(const VideoCodecSettings &s)
{
    X264Options out;
    // "veryfast" is the base: one reference frame, no trellis, no mixed
    // references. The values below refine it; they are applied after the
    // preset and win.
    out.preset = QStringLiteral("veryfast");

    QStringList p;
    addCodingOptions(s, p);
    addMotionOptions(s, p);
    addRateOptions(s, p);
    // Low delay: what x264 holds back is what a kill loses, what stop()
    // has to flush, and how many pictures must follow a change on a still
    // screen before it reaches the file. Two B-frames with the shortest
    // lookahead they allow, two frame threads for the two cores we plan
    // for, and the lookahead on its own thread (without it 1920x1080 at 30
    // frames a second does not keep up on two cores) buffering one picture
    // instead of x264's three: 4 pictures held instead of 9. Measured on
    // the same pictures against a five-picture lookahead (bench/
    // x264_settings.py), the files were no larger and the SSIM within
    // 0.0002 on all four kinds of content.
    p << QStringLiteral("bframes=2") << QStringLiteral("rc-lookahead=2") << QStringLiteral("sync-lookahead=1")
      << QStringLiteral("threads=2");
    out.params = p.join(':');
    return out;
}

} // namespace media
