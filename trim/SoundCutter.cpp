/*
 * Cuts a recording's sound to a sample range and re-encodes it as AAC-LC. open() sets up a decoder
 * for float planar input and an AAC encoder whose parameters and time base are written into the
 * target stream. The caller decodes only packets that wants() accepts, within a margin around the
 * range, through feed() and finally finish(). keepSamples() clips each decoded frame to the range
 * and queues the kept samples in a FIFO, inserting silence for gaps. encodeQueued() cuts the queue
 * into encoder-sized frames numbered from sample zero. Finished packets are collected and handed
 * out by takePackets().
 */
#include "SoundCutter.h"

#include "FfmpegText.h"
#include "PacketDecoding.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <vector>

namespace {

// AAC-LC's bit rate for each channel when the source does not say its own:
// 80 kbit/s, half of the 160 kbit/s the engine records stereo at.
constexpr int64_t kBitRatePerChannel = 80000;
// Decoded around the range, so the decoder has settled (AAC's overlap of one
// 1024-sample frame) before the first kept sample: 100 ms.
constexpr int64_t kDecodeMarginUs = 100000;

} // namespace

SoundCutter::SoundCutter(int64_t startUs, int64_t endUs)
    : m_startUs(startUs)
    , m_endUs(endUs)
    , m_decoded(av_frame_alloc())
{
}

bool SoundCutter::open(const AVStream *source, AVStream *target, QString *errorText)
{
    // The time base is stored first, because wants() and keepSamples() convert packet and frame
    // times with it.
    m_sourceTimeBase = source->time_base;
    return openDecoder(source, errorText) && openEncoder(target, errorText);
}

bool SoundCutter::openDecoder(const AVStream *source, QString *errorText)
{
    const AVCodec *codec = avcodec_find_decoder(source->codecpar->codec_id);
    m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), source->codecpar) < 0) {
        *errorText = QStringLiteral("This FFmpeg cannot decode the recording's sound.");
        return false;
    }
    m_decoder->pkt_timebase = source->time_base;
    const int ret = avcodec_open2(m_decoder.get(), codec, nullptr);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot decode the recording's sound: %1.").arg(trim::avErrorText(ret));
        return false;
    }
    // Only float planar sound is accepted. keepSamples offsets each plane by sizeof(float), and
    // the encoder is set to the same format.
    if (m_decoder->sample_fmt != AV_SAMPLE_FMT_FLTP) {
        *errorText = QStringLiteral("The recording's sound is in a sample format the trim does not take (%1).")
                         .arg(QString::fromLatin1(av_get_sample_fmt_name(m_decoder->sample_fmt)));
        return false;
    }
    const int rate = m_decoder->sample_rate;
    // Microseconds are turned into sample indices, rounded to nearest; for example, 1,500,000 µs
    // at 48000 Hz gives sample 72,000.
    m_startSample = av_rescale(m_startUs, rate, AV_TIME_BASE);
    m_endSample = av_rescale(m_endUs, rate, AV_TIME_BASE);
    return true;
}

bool SoundCutter::openEncoder(AVStream *target, QString *errorText)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    m_encoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!m_encoder) {
        *errorText = QStringLiteral("This FFmpeg has no AAC encoder.");
        return false;
    }
    AVCodecContext *c = m_encoder.get();
    const AVCodecContext *d = m_decoder.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = d->sample_rate;
    av_channel_layout_copy(&c->ch_layout, &d->ch_layout);
    // The source's bit rate is reused when known; otherwise it is 80 kbit/s per channel, so
    // 160,000 for stereo.
    c->bit_rate = d->bit_rate > 0 ? d->bit_rate : kBitRatePerChannel * d->ch_layout.nb_channels;
    c->profile = FF_PROFILE_AAC_LOW;
    // With a time base of one sample, each pts is a sample count.
    c->time_base = AVRational {1, d->sample_rate};
    // MP4 keeps the decoder set-up in the track's header.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(c, codec, nullptr);
    if (ret >= 0)
        ret = avcodec_parameters_from_context(target->codecpar, c);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot start the AAC encoder: %1.").arg(trim::avErrorText(ret));
        return false;
    }
    target->time_base = c->time_base;
    // The FIFO starts at one encoder frame of capacity; av_audio_fifo_write grows it as needed.
    m_queue.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size));
    if (!m_queue) {
        *errorText = QStringLiteral("Out of memory while cutting the sound.");
        return false;
    }
    return true;
}

AVRational SoundCutter::timeBase() const { return m_encoder->time_base; }

bool SoundCutter::wants(const AVPacket *packet) const
{
    // Packets without a time are always decoded, since they cannot be placed.
    if (packet->pts == AV_NOPTS_VALUE)
        return true;
    const int64_t atUs = av_rescale_q(packet->pts, m_sourceTimeBase, AV_TIME_BASE_Q);
    // Example: for a range of 2 s to 5 s, packets from 1.9 s up to 5.1 s are accepted.
    return atUs >= m_startUs - kDecodeMarginUs && atUs < m_endUs + kDecodeMarginUs;
}

bool SoundCutter::feed(const AVPacket *packet, QString *errorText)
{
    // Each decoded frame is first clipped into the queue, and then every full encoder frame
    // waiting there is encoded.
    return trim::decodePacket(
        m_decoder.get(), packet, m_decoded.get(), QStringLiteral("sound"),
        [this](AVFrame *frame, QString *error) { return keepSamples(frame, error) && encodeQueued(false, error); },
        errorText);
}

bool SoundCutter::keepSamples(const AVFrame *frame, QString *errorText)
{
    const int rate = m_decoder->sample_rate;
    const int64_t ts = frame->best_effort_timestamp;
    // A frame without a timestamp cannot be placed, so it is skipped rather than queued.
    if (ts == AV_NOPTS_VALUE)
        return true;
    // The frame's first sample index. Example: with first = 71,500, 1024 samples, a start of
    // 72,000 and nothing queued, from = 72,000 and to = 72,524, giving offset 500 and count 524.
    const int64_t first = av_rescale_q(ts, m_sourceTimeBase, AVRational {1, rate});
    int64_t from = std::max(first, m_startSample);
    const int64_t to = std::min(first + frame->nb_samples, m_endSample);
    // An overlap with what is queued already is dropped; a gap is silence.
    from = std::max(from, m_startSample + m_queuedSamples);
    if (from >= to)
        return true;
    // A positive gap means the frame starts later than the queue's next sample; silence fills it
    // so later samples keep their time.
    const int64_t gap = from - (m_startSample + m_queuedSamples);
    const int channels = m_decoder->ch_layout.nb_channels;
    if (gap > 0) {
        media::AvFramePtr silence(av_frame_alloc());
        silence->format = AV_SAMPLE_FMT_FLTP;
        silence->nb_samples = int(gap);
        av_channel_layout_copy(&silence->ch_layout, &m_decoder->ch_layout);
        if (av_frame_get_buffer(silence.get(), 0) < 0
            || av_samples_set_silence(silence->extended_data, 0, int(gap), channels, AV_SAMPLE_FMT_FLTP) < 0
            || av_audio_fifo_write(m_queue.get(), reinterpret_cast<void **>(silence->extended_data), int(gap)) < gap) {
            *errorText = QStringLiteral("Out of memory while cutting the sound.");
            return false;
        }
        m_queuedSamples += gap;
    }
    const int offset = int(from - first);
    const int count = int(to - from);
    std::vector<uint8_t *> planes(static_cast<size_t>(channels));
    for (int ch = 0; ch < channels; ++ch)
        planes[size_t(ch)] = frame->extended_data[ch] + size_t(offset) * sizeof(float);
    if (av_audio_fifo_write(m_queue.get(), reinterpret_cast<void **>(planes.data()), count) < count) {
        *errorText = QStringLiteral("Out of memory while cutting the sound.");
        return false;
    }
    m_queuedSamples += count;
    return true;
}

bool SoundCutter::encodeQueued(bool final, QString *errorText)
{
    const int frameSize = m_encoder->frame_size;
    // Only whole encoder frames are taken, except on the final call, where a shorter remainder is
    // encoded too.
    while (av_audio_fifo_size(m_queue.get()) >= frameSize || (final && av_audio_fifo_size(m_queue.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(m_queue.get()));
        media::AvFramePtr frame(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->nb_samples = count;
        frame->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0
            || av_audio_fifo_read(m_queue.get(), reinterpret_cast<void **>(frame->extended_data), count) < count) {
            *errorText = QStringLiteral("Out of memory while cutting the sound.");
            return false;
        }
        // Output times count encoded samples from zero, so the cut sound starts at time zero.
        frame->pts = m_encodedSamples;
        m_encodedSamples += count;
        if (!encode(frame.get(), errorText))
            return false;
    }
    return true;
}

bool SoundCutter::encode(AVFrame *frame, QString *errorText)
{
    // After one frame is sent, packets are received until the encoder wants more input or is
    // drained; each one is kept in m_packets.
    int ret = avcodec_send_frame(m_encoder.get(), frame);
    while (ret >= 0) {
        media::AvPacketPtr pkt(av_packet_alloc());
        ret = avcodec_receive_packet(m_encoder.get(), pkt.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret >= 0)
            m_packets.push_back(std::move(pkt));
    }
    *errorText = QStringLiteral("Cannot encode the sound again: %1.").arg(trim::avErrorText(ret));
    return false;
}

bool SoundCutter::finish(QString *errorText)
{
    // The order matters. Draining the decoder queues its last samples, encodeQueued(true) sends
    // the partial tail, and the null frame then flushes the encoder.
    return feed(nullptr, errorText) && encodeQueued(true, errorText) && encode(nullptr, errorText);
}

std::vector<media::AvPacketPtr> SoundCutter::takePackets()
{
    // Swapped out, so the cutter's list is empty afterwards and the next call returns only newer
    // packets.
    std::vector<media::AvPacketPtr> out;
    out.swap(m_packets);
    return out;
}
