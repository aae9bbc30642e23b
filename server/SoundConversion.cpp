/*
 * Rewrites a checked MP4 whose sound is MP3 into a new MP4, with the picture packets copied
 * unchanged and the sound re-encoded as AAC. openOutput must open the output before run, which
 * then goes openInput, prepareStreams, copyAll and finish, each only if the one before accepted.
 * copyAll hands sound packets to Sound, which decodes, resamples, queues and encodes them as it
 * goes, while picture packets are rescaled and written straight through; finish drains each stage
 * in turn and writes the trailer. Most faults tied to the input or to memory come back as refused;
 * missing codecs, encoder errors and write failures come back as failed.
 */
#include "SoundConversion.h"

#include "WorkerMedia.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace server {

using media::AvAudioFifoPtr;
using media::AvCodecContextPtr;
using media::AvFramePtr;
using media::AvPacketPtr;
using media::SwrContextPtr;

namespace {

// A rate AAC cannot carry becomes the one sound cards and players run at.
constexpr int kFallbackSampleRate = 48000;
// The input is our own rewrite: a picture track and a sound track.
constexpr int kMaxStreams = 2;

// Accepted with no size; finish fills in the picture's width and height.
MediaOutcome proceed() { return MediaOutcome {MediaOutcome::Kind::Accepted, 0, 0, 0, false, {}}; }
bool ok(const MediaOutcome &o) { return o.kind == MediaOutcome::Kind::Accepted; }

// A write error, as isWriteFailure judges it, fails the whole job; any other muxer error refuses
// this video, described by `what`.
MediaOutcome writeOutcome(int err, const char *what)
{
    return isWriteFailure(err) ? MediaOutcome::failed(std::string("cannot write the video: ") + avError(err))
                               : MediaOutcome::refused(std::string(what) + " (" + avError(err) + ")");
}

// Keeps the rate when the encoder's zero-ended list has it; otherwise, and when the codec gives no
// list at all, returns the fallback.
int supportedRate(const AVCodec *codec, int rate)
{
    for (const int *r = codec->supported_samplerates; r && *r; ++r) {
        if (*r == rate)
            return rate;
    }
    return kFallbackSampleRate;
}

} // namespace

// The sound's road: MP3 decoder -> resampler (to the AAC encoder's planar
// floats, stereo at most) -> FIFO of 1024-sample frames -> AAC encoder.
// Its time stamps count samples from the first decoded frame's time, and a
// hole (a damaged MP3 frame the decoder skipped) becomes silence, so the
// sound stays where it was against the picture.
struct SoundConversion::Sound {
    AvCodecContextPtr decoder;
    AvCodecContextPtr encoder;
    SwrContextPtr resampler; // made for the first decoded frame's format
    AvAudioFifoPtr fifo;
    AvFramePtr decoded {av_frame_alloc()};
    AvFramePtr converted {av_frame_alloc()};
    AvFramePtr frame {av_frame_alloc()};
    AvPacketPtr packet {av_packet_alloc()};
    AVFormatContext *out = nullptr;
    AVStream *stream = nullptr;
    AVRational inputTimeBase {1, 1};
    // AV_NOPTS_VALUE until the first decoded frame; queueSilenceUpTo uses that to set where the
    // sound starts.
    std::int64_t queuedEnd = AV_NOPTS_VALUE; // after the last sample queued, in encoder samples
    std::int64_t nextPts = 0; // of the next frame to encode

    MediaOutcome openDecoder(const AVStream *in);
    MediaOutcome openEncoder(const AVStream *in);
    MediaOutcome decode(const AVPacket *pkt);
    MediaOutcome queue(const AVFrame *in);
    MediaOutcome queueSilenceUpTo(const AVFrame *in);
    MediaOutcome encodeQueued(bool all);
    MediaOutcome encode(const AVFrame *in);
};

MediaOutcome SoundConversion::Sound::openDecoder(const AVStream *in)
{
    const AVCodec *codec = avcodec_find_decoder(in->codecpar->codec_id);
    decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), in->codecpar) < 0)
        return MediaOutcome::failed("no MP3 decoder in this FFmpeg");
    // pkt_timebase lets the decoder fill best_effort_timestamp in the stream's time base, which
    // inputTimeBase keeps for rescaling to samples.
    decoder->thread_count = 1;
    decoder->pkt_timebase = in->time_base;
    inputTimeBase = in->time_base;
    const int err = avcodec_open2(decoder.get(), codec, nullptr);
    return err < 0 ? MediaOutcome::refused("cannot open the MP3 decoder (" + avError(err) + ")") : proceed();
}

MediaOutcome SoundConversion::Sound::openEncoder(const AVStream *in)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    encoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!encoder)
        return MediaOutcome::failed("no AAC encoder in this FFmpeg");
    AVCodecContext *c = encoder.get();
    // Mono stays mono and anything wider, such as 5.1, is mixed down to stereo; the bit rate
    // follows, so mono gets half the stereo rate.
    const int channels = std::clamp(in->codecpar->ch_layout.nb_channels, 1, 2);
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_rate = supportedRate(codec, in->codecpar->sample_rate);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = kStereoBitRate * channels / 2;
    c->profile = FF_PROFILE_AAC_LOW;
    // One tick per sample, so every time stamp the encoder sees is a sample count.
    c->time_base = AVRational {1, c->sample_rate};
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int err = avcodec_open2(c, codec, nullptr);
    if (err < 0)
        return MediaOutcome::failed("cannot open the AAC encoder (" + avError(err) + ")");
    // The stream is added after the encoder opens, so its parameters carry the encoder's header
    // data.
    stream = avformat_new_stream(out, nullptr);
    fifo.reset(av_audio_fifo_alloc(c->sample_fmt, channels, c->frame_size));
    if (!stream || !fifo || avcodec_parameters_from_context(stream->codecpar, c) < 0)
        return MediaOutcome::refused("the conversion ran out of memory");
    stream->time_base = c->time_base;
    stream->disposition = in->disposition;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    frame->nb_samples = c->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    // One full-size buffer, reused for every frame sent to the encoder and for silence.
    err = av_frame_get_buffer(frame.get(), 0);
    return err < 0 ? MediaOutcome::refused("the conversion ran out of memory") : proceed();
}

// Feeds one packet (nothing: the end) and queues what comes out. A frame
// the decoder cannot read is left out, as a player would.
MediaOutcome SoundConversion::Sound::decode(const AVPacket *pkt)
{
    const int sent = avcodec_send_packet(decoder.get(), pkt);
    // Damaged data and a decoder already at its end are not errors; the loop below still drains
    // whatever the decoder holds.
    if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF)
        return MediaOutcome::refused("the sound cannot be decoded (" + avError(sent) + ")");
    for (;;) {
        const int err = avcodec_receive_frame(decoder.get(), decoded.get());
        // More input is needed, or the decoder is fully drained: either way, the whole frames now
        // queued are encoded.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return encodeQueued(false);
        // A frame the decoder could not read is dropped; the gap it leaves is filled with silence
        // once the next frame's time stamp is seen.
        if (err == AVERROR_INVALIDDATA)
            continue;
        if (err < 0)
            return MediaOutcome::refused("the sound cannot be decoded (" + avError(err) + ")");
        const MediaOutcome o = queue(decoded.get());
        // Frees the frame's data so the same AVFrame can take the next one.
        av_frame_unref(decoded.get());
        if (!ok(o))
            return o;
    }
}

// Worked case at 48000 Hz with 1024-sample frames: with queuedEnd at 48000, a frame stamped 51000
// leaves 3000 missing, queued as silence in pieces of 1024, 1024 and 952; one stamped 48800 leaves
// 800, within a frame, and adds none; one stamped before queuedEnd adds none either.
MediaOutcome SoundConversion::Sound::queueSilenceUpTo(const AVFrame *in)
{
    const std::int64_t pts = in->best_effort_timestamp;
    const std::int64_t at =
        pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pts, inputTimeBase, encoder->time_base);
    if (queuedEnd == AV_NOPTS_VALUE) {
        // The sound starts where its first frame says, or at 0 untimed.
        queuedEnd = nextPts = at == AV_NOPTS_VALUE ? 0 : at;
        return proceed();
    }
    // An untimed frame is simply appended after what is already queued.
    if (at == AV_NOPTS_VALUE)
        return proceed();
    // A frame's length of jitter is the decoder's and the resampler's
    // delay, not a hole.
    const std::int64_t missing = at - queuedEnd;
    if (missing <= encoder->frame_size)
        return proceed();
    // Encoded as it goes, so a long hole never piles up in memory.
    for (std::int64_t left = missing; left > 0;) {
        const int n = int(std::min<std::int64_t>(left, encoder->frame_size));
        // Makes sure the buffer is not shared, for instance with the encoder, before silence is
        // written into it.
        if (av_frame_make_writable(frame.get()) < 0)
            return MediaOutcome::refused("the conversion ran out of memory");
        av_samples_set_silence(frame->data, 0, n, encoder->ch_layout.nb_channels, encoder->sample_fmt);
        if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void **>(frame->data), n) < n)
            return MediaOutcome::refused("the conversion ran out of memory");
        queuedEnd += n;
        left -= n;
        const MediaOutcome o = encodeQueued(false);
        if (!ok(o))
            return o;
    }
    return proceed();
}

// Resamples a decoded frame (nothing: what the resampler still holds) into
// the FIFO.
MediaOutcome SoundConversion::Sound::queue(const AVFrame *in)
{
    // The resampler is built from the first decoded frame, since the decoder only reports its
    // actual format, rate and layout then.
    if (in && !resampler) {
        SwrContext *swr = nullptr;
        // FFmpeg 5.1 takes the layouts as non-const; it only reads them.
        AVChannelLayout *from = const_cast<AVChannelLayout *>(&in->ch_layout);
        const int err = swr_alloc_set_opts2(&swr, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate, from,
                                            AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
        resampler.reset(swr);
        if (err < 0 || swr_init(swr) < 0)
            return MediaOutcome::refused("the sound's format cannot be converted");
    }
    if (!resampler)
        return proceed();
    if (in) {
        // Silence for a hole goes in before this frame's samples, keeping them in time order.
        const MediaOutcome o = queueSilenceUpTo(in);
        if (!ok(o))
            return o;
    }
    // With no buffers attached, swr_convert_frame allocates them for the converted samples; given
    // nothing as input, it returns what the resampler held back.
    av_frame_unref(converted.get());
    av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
    converted->format = encoder->sample_fmt;
    converted->sample_rate = encoder->sample_rate;
    const int err = swr_convert_frame(resampler.get(), converted.get(), in);
    if (err < 0)
        return MediaOutcome::refused("the sound cannot be resampled (" + avError(err) + ")");
    const int n = converted->nb_samples;
    if (n > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void **>(converted->data), n) < n)
        return MediaOutcome::refused("the conversion ran out of memory");
    // queuedEnd counts the samples written to the FIFO, the point that later frames' time stamps
    // are measured against.
    queuedEnd += n;
    return proceed();
}

// Encodes every whole frame in the FIFO; with `all`, the short tail too.
MediaOutcome SoundConversion::Sound::encodeQueued(bool all)
{
    const int size = encoder->frame_size;
    // With 2500 samples queued and 1024-sample frames, this encodes two frames and leaves 452;
    // with `all`, the 452 go out as a short last frame.
    while (av_audio_fifo_size(fifo.get()) >= size || (all && av_audio_fifo_size(fifo.get()) > 0)) {
        const int n = std::min(size, av_audio_fifo_size(fifo.get()));
        if (av_frame_make_writable(frame.get()) < 0)
            return MediaOutcome::refused("the conversion ran out of memory");
        av_audio_fifo_read(fifo.get(), reinterpret_cast<void **>(frame->data), n);
        frame->nb_samples = n;
        // Time stamps come from the running sample count, not from the input, so silence and
        // dropped frames never leave gaps or overlaps.
        frame->pts = nextPts;
        nextPts += n;
        const MediaOutcome o = encode(frame.get());
        // Restored so the buffer is again treated as a full frame by the silence loop and by the
        // next read.
        frame->nb_samples = size;
        if (!ok(o))
            return o;
    }
    return proceed();
}

// Sends a frame (nothing: the end) and writes the packets that come out.
MediaOutcome SoundConversion::Sound::encode(const AVFrame *in)
{
    // The encoder only ever gets frames built here, so its errors fail the job rather than refuse
    // the video.
    int err = avcodec_send_frame(encoder.get(), in);
    if (err < 0)
        return MediaOutcome::failed("the AAC encoder failed (" + avError(err) + ")");
    for (;;) {
        err = avcodec_receive_packet(encoder.get(), packet.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return proceed();
        if (err < 0)
            return MediaOutcome::failed("the AAC encoder failed (" + avError(err) + ")");
        // Converts from samples to the stream's time base, which the muxer may have changed when
        // it wrote the header.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        err = av_interleaved_write_frame(out, packet.get());
        if (err < 0)
            return writeOutcome(err, "the sound cannot be written");
    }
}

SoundConversion::SoundConversion() = default;
SoundConversion::~SoundConversion() = default;

bool SoundConversion::openOutput(const std::filesystem::path &video, std::string &why)
{
    return openMp4Output(video, m_out, why);
}

MediaOutcome SoundConversion::run(const std::filesystem::path &input)
{
    MediaOutcome o = openInput(input);
    if (ok(o))
        o = prepareStreams();
    if (ok(o))
        o = copyAll();
    return ok(o) ? finish() : o;
}

MediaOutcome SoundConversion::openInput(const std::filesystem::path &input)
{
    const int err = openMp4Input(input, kMaxStreams, m_in);
    if (err < 0)
        return MediaOutcome::refused("the checked video cannot be read (" + avError(err) + ")");
    // The first picture stream and the first sound stream are the ones used; packets of any other
    // stream are read and then dropped in copyAll.
    for (unsigned i = 0; i < m_in->nb_streams; ++i) {
        const AVMediaType type = m_in->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && m_videoIn < 0)
            m_videoIn = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO && m_audioIn < 0)
            m_audioIn = int(i);
    }
    // Both tracks are needed and the sound must be MP3; anything else is refused before any output
    // is written.
    if (m_videoIn < 0 || m_audioIn < 0 || m_in->streams[m_audioIn]->codecpar->codec_id != AV_CODEC_ID_MP3)
        return MediaOutcome::refused("the checked video has no MP3 sound to convert");
    return proceed();
}

MediaOutcome SoundConversion::prepareStreams()
{
    const AVStream *video = addCopiedStream(m_out.get(), m_in->streams[m_videoIn]);
    if (!video)
        return MediaOutcome::refused("the conversion ran out of memory");
    m_videoOut = video->index;
    // Sound is created only here, so finish may run only after this returns accepted, as run
    // ensures.
    m_sound = std::make_unique<Sound>();
    m_sound->out = m_out.get();
    const AVStream *sound = m_in->streams[m_audioIn];
    MediaOutcome o = m_sound->openDecoder(sound);
    if (ok(o))
        o = m_sound->openEncoder(sound);
    if (!ok(o))
        return o;
    media::AvDictionary options;
    // Moves the index to the front when the trailer is written, so playback can start before the
    // whole file has arrived.
    options.set("movflags", "+faststart");
    // Written once both streams exist; the muxer may change their time bases here, which is why
    // every packet is rescaled.
    const int err = avformat_write_header(m_out.get(), options.address());
    return err < 0 ? writeOutcome(err, "the tracks cannot be written as MP4") : proceed();
}

MediaOutcome SoundConversion::copyAll()
{
    AvPacketPtr pkt(av_packet_alloc());
    for (;;) {
        const int rd = av_read_frame(m_in.get(), pkt.get());
        if (rd == AVERROR_EOF)
            return proceed();
        if (rd < 0)
            return MediaOutcome::refused("the checked video cannot be read (" + avError(rd) + ")");
        MediaOutcome o = proceed();
        // Sound packets go to the decoder, picture packets are rescaled and written as they are,
        // and all others are dropped.
        if (pkt->stream_index == m_audioIn) {
            o = m_sound->decode(pkt.get());
        } else if (pkt->stream_index == m_videoIn) {
            av_packet_rescale_ts(pkt.get(), m_in->streams[m_videoIn]->time_base, m_out->streams[m_videoOut]->time_base);
            pkt->stream_index = m_videoOut;
            // The input's byte position has no meaning in the output file.
            pkt->pos = -1;
            const int wr = av_interleaved_write_frame(m_out.get(), pkt.get());
            if (wr < 0)
                o = writeOutcome(wr, "the picture cannot be copied");
        }
        // Released on every pass, whichever branch ran, so the packet can take the next read.
        av_packet_unref(pkt.get());
        if (!ok(o))
            return o;
    }
}

MediaOutcome SoundConversion::finish()
{
    // Drains stage by stage in pipeline order: decoder, resampler, the FIFO's short tail, then the
    // encoder; each stage's leftovers feed the next, so reordering these steps loses the sound's
    // last samples.
    MediaOutcome o = m_sound->decode(nullptr);
    if (ok(o))
        o = m_sound->queue(nullptr);
    if (ok(o))
        o = m_sound->encodeQueued(true);
    if (ok(o))
        o = m_sound->encode(nullptr);
    if (!ok(o))
        return o;
    int err = av_write_trailer(m_out.get());
    if (err >= 0)
        err = avio_closep(&m_out->pb);
    if (err < 0)
        return MediaOutcome::failed("cannot write the video: " + avError(err));
    o = proceed();
    // The picture is copied unchanged, so its size is the input's.
    o.width = m_in->streams[m_videoIn]->codecpar->width;
    o.height = m_in->streams[m_videoIn]->codecpar->height;
    return o;
}

} // namespace server
