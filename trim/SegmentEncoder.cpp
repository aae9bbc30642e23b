/*
 * Re-encodes one picture range of a recording. The constructor takes the range and a parameter-set
 * id. open() sets up a decoder from the source track, then an x264-style encoder configured from
 * the engine's preset text and the recorded options. feed() and finish() push source packets
 * through the decoder. takeFrame() keeps only frames whose time falls in the range and hands them
 * to encode(), which collects the new packets in m_packets. parameterSets() exposes the encoder's
 * out-of-band SPS and PPS for the track header.
 */
#include "SegmentEncoder.h"

#include "EncoderOptions.h"
#include "FfmpegText.h"
#include "PacketDecoding.h"
#include "RecordingPreset.h"

#include <QStringList>

namespace {

// The encoder and options the engine records with, from its preset's own
// description ("key=value" lines).
struct EncoderChoice {
    // Used when the preset text has no "encoder" line.
    QByteArray encoder = "libx264";
    QByteArray preset;
    QByteArray params;
};

EncoderChoice recordingEncoder()
{
    EncoderChoice choice;
    // Only the key before the first '=' is matched, and the value keeps the rest. For example,
    // "x264-params=a=1:b=2" yields key "x264-params" and value "a=1:b=2". Unknown keys are
    // ignored, and a repeated key keeps its last value.
    const QStringList lines = RecordingPreset::encoderSettingsText().split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString key = line.section('=', 0, 0);
        const QByteArray value = line.section('=', 1).toUtf8();
        if (key == QLatin1String("encoder"))
            choice.encoder = value;
        else if (key == QLatin1String("preset"))
            choice.preset = value;
        else if (key == QLatin1String("x264-params"))
            choice.params = value;
    }
    return choice;
}

} // namespace

SegmentEncoder::SegmentEncoder(const trim::EncodedRange &range, int parameterSetId, const QByteArray &recordedOptions)
    : m_range(range)
    , m_parameterSetId(parameterSetId)
    , m_recordedOptions(recordedOptions)
    , m_frame(av_frame_alloc())
{
}

bool SegmentEncoder::open(const AVStream *source, QString *errorText)
{
    // The encoder is opened only if the decoder opened, since the && stops at the first failure.
    return openDecoder(source, errorText) && openEncoder(source, errorText);
}

bool SegmentEncoder::openDecoder(const AVStream *source, QString *errorText)
{
    const AVCodec *codec = avcodec_find_decoder(source->codecpar->codec_id);
    // A missing codec leaves the handle null, which the check below reports.
    m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), source->codecpar) < 0) {
        *errorText = QStringLiteral("This FFmpeg cannot decode the recording's pictures.");
        return false;
    }
    // The decoder's timestamps, including best_effort_timestamp, are then in the source track's
    // time base, which m_range uses.
    m_decoder->pkt_timebase = source->time_base;
    const int ret = avcodec_open2(m_decoder.get(), codec, nullptr);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot decode the recording's pictures: %1.").arg(trim::avErrorText(ret));
        return false;
    }
    return true;
}

bool SegmentEncoder::openEncoder(const AVStream *source, QString *errorText)
{
    const EncoderChoice choice = recordingEncoder();
    const AVCodec *codec = avcodec_find_encoder_by_name(choice.encoder.constData());
    m_encoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!m_encoder) {
        *errorText = QStringLiteral("The encoder %1 is not available.").arg(QString::fromUtf8(choice.encoder));
        return false;
    }
    const AVCodecParameters *par = source->codecpar;
    AVCodecContext *c = m_encoder.get();
    c->width = par->width;
    c->height = par->height;
    // The encoder takes the decoded picture format as is, with no conversion between decoder and
    // encoder.
    c->pix_fmt = AVPixelFormat(par->format);
    c->sample_aspect_ratio = par->sample_aspect_ratio;
    c->color_range = par->color_range;
    c->colorspace = par->color_space;
    c->color_primaries = par->color_primaries;
    c->color_trc = par->color_trc;
    // The source's own clock, so the frames keep their times untouched.
    c->time_base = source->time_base;
    // The frame rate is passed only when the stream declares one.
    if (source->r_frame_rate.num > 0)
        c->framerate = source->r_frame_rate;
    media::AvDictionary opts;
    if (!choice.preset.isEmpty())
        opts.set("preset", choice.preset.constData());
    // Parameter sets of their own, out of band: they join the recording's
    // (id 0) in the track's header.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The parameter-set id is appended after the adjusted params. For example, "a=1" with id 2
    // becomes "a=1:sps-id=2", and empty params become "sps-id=2".
    QByteArray params = trim::withRecordedRateFactor(choice.params, m_recordedOptions);
    params += (params.isEmpty() ? "sps-id=" : ":sps-id=") + QByteArray::number(m_parameterSetId);
    opts.set("x264-params", params.constData());
    const int ret = avcodec_open2(c, codec, opts.address());
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot start the encoder: %1.").arg(trim::avErrorText(ret));
        return false;
    }
    return true;
}

QByteArray SegmentEncoder::parameterSets() const
{
    // Requires a successful open(), because m_encoder is null until then.
    return QByteArray(reinterpret_cast<const char *>(m_encoder->extradata), m_encoder->extradata_size);
}

bool SegmentEncoder::feed(const AVPacket *packet, QString *errorText)
{
    return trim::decodePacket(
        m_decoder.get(), packet, m_frame.get(), QStringLiteral("pictures"),
        [this](AVFrame *frame, QString *error) { return takeFrame(frame, error); }, errorText);
}

bool SegmentEncoder::takeFrame(AVFrame *frame, QString *errorText)
{
    // The range is half-open, from fromPts up to but not including toPts. Frames outside it are
    // decoded only to serve as references and are dropped here.
    const int64_t pts = frame->best_effort_timestamp;
    if (pts < m_range.fromPts || pts >= m_range.toPts)
        return true;
    // The encoder's time base equals the source's, so a frame keeps its source time as its pts.
    frame->pts = pts;
    // The decoder's picture types would force the encoder's choice.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    return encode(frame, errorText);
}

bool SegmentEncoder::encode(AVFrame *frame, QString *errorText)
{
    int ret = avcodec_send_frame(m_encoder.get(), frame);
    // After one frame is sent, packets are received until the encoder asks for more or is drained;
    // each one is owned by m_packets.
    while (ret >= 0) {
        media::AvPacketPtr pkt(av_packet_alloc());
        ret = avcodec_receive_packet(m_encoder.get(), pkt.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret >= 0)
            m_packets.push_back(std::move(pkt));
    }
    *errorText = QStringLiteral("Cannot encode the pictures again: %1.").arg(trim::avErrorText(ret));
    return false;
}

// The decoder is drained first, so its last frames still reach takeFrame; only then is the encoder
// flushed with a null frame.
bool SegmentEncoder::finish(QString *errorText) { return feed(nullptr, errorText) && encode(nullptr, errorText); }
