#include "OutputFile.h"

#include "CodecMap.h"
#include "MediaErrors.h"
#include "StillRetimer.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <vector>

namespace media {

namespace {

// Fragment length: what a crash can lose at most, roughly, on top of what
// the encoder holds back. A fragment costs about 100 bytes of index.
constexpr const char *kFragmentDurationUs = "250000";
// Samples per sound frame for an encoder that takes any length (AAC and MP3
// name their own, 1024 and 1152): an MP3 frame's worth.
constexpr int kAnyFrameSamples = 1152;

// BT.709, limited range: the matrix for HD pictures, and what players assume
// for untagged HD video anyway. The screen's sRGB shares its primaries.
constexpr int kSwsColorspace = SWS_CS_ITU709;
constexpr AVColorSpace kColorSpace = AVCOL_SPC_BT709;
constexpr AVColorPrimaries kColorPrimaries = AVCOL_PRI_BT709;
constexpr AVColorTransferCharacteristic kColorTransfer = AVCOL_TRC_BT709;
constexpr AVColorRange kColorRange = AVCOL_RANGE_MPEG;

QString ioPath(const QString &path)
{
    // "file:" keeps a path such as "a:b.mp4" from being read as a protocol.
    return QStringLiteral("file:") + path;
}

} // namespace

struct OutputFile::Private {
    Config config;
    AvOutputPtr mux;
    AvCodecContextPtr video;
    AvCodecContextPtr audio;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AvPacketPtr packet {av_packet_alloc()};
    AvPacketPtr heldVideo {av_packet_alloc()};
    AvFramePtr sendFrame {av_frame_alloc()};
    StillRetimer retimer;

    // Audio path: interleaved input -> resampler -> FIFO of encoder frames.
    SwrContextPtr resampler;
    AvAudioFifoPtr fifo;
    AvFramePtr audioFrame;
    AVSampleFormat inputSampleFormat = AV_SAMPLE_FMT_NONE;
    uint8_t **scratch = nullptr; // planar conversion buffer
    int scratchCapacity = 0;
    std::vector<uint8_t> silence;
    int64_t audioPts = 0;
    int64_t audioSamplesIn = 0;
    int64_t videoFrames = 0;
    int64_t videoEnd = -1;
    int64_t videoEndShown = -1;
    bool headerWritten = false;
    bool finished = false;

    ~Private()
    {
        if (scratch)
            av_freep(&scratch[0]);
        av_freep(&scratch);
    }

    QString path() const { return config.path; }

    bool drain(AVCodecContext *ctx, AVStream *st, EngineError *failure)
    {
        for (;;) {
            int ret = avcodec_receive_packet(ctx, packet.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return true;
            if (ret < 0) {
                *failure = {EngineError::Encoding,
                            QStringLiteral("The %1 encoder failed: %2.")
                                .arg(QString::fromLatin1(ctx->codec->name), avErrorText(ret))};
                return false;
            }
            if (st == videoStream) {
                videoEnd = qMax(videoEnd, packet->pts);
                placeVideo(packet.get());
                if (!holdVideo(failure))
                    return false;
                continue;
            }
            if (!writePacket(packet.get(), ctx, st, failure))
                return false;
        }
    }

    // From the encoder's ticks to the file's time, where a still picture's
    // repeats move towards the time they left the encoder.
    void placeVideo(AVPacket *p)
    {
        // libx264 stamps every packet it hands out.
        if (p->pts == AV_NOPTS_VALUE || p->dts == AV_NOPTS_VALUE)
            return;
        const StillRetimer::Times t = retimer.handedOut(p->pts, p->dts);
        p->pts = t.pts;
        p->dts = t.dts;
        videoEndShown = qMax(videoEndShown, p->pts);
    }

    // The muxer takes a picture's length from the next picture's decode
    // time, and the last one's from its packet. The encoder hands out
    // decode times one tick apart whatever the gaps between pictures (the
    // gaps live in the composition offsets), so a last picture lasting one
    // tick made a file whose finishing failed end up to the stillness too
    // early. Each picture therefore waits for the next, and the last lasts
    // to the end of the latest picture shown.
    bool holdVideo(EngineError *failure)
    {
        if (heldVideo->data || heldVideo->side_data_elems) {
            if (packet->dts != AV_NOPTS_VALUE && heldVideo->dts != AV_NOPTS_VALUE)
                heldVideo->duration = qMax<int64_t>(1, packet->dts - heldVideo->dts);
            if (!writePacket(heldVideo.get(), video.get(), videoStream, failure))
                return false;
        }
        av_packet_move_ref(heldVideo.get(), packet.get());
        return true;
    }

    // The last picture lasts to the end of the latest one shown.
    bool releaseVideo(EngineError *failure)
    {
        if (!heldVideo->data && !heldVideo->side_data_elems)
            return true;
        if (heldVideo->dts != AV_NOPTS_VALUE)
            heldVideo->duration = qMax<int64_t>(1, videoEndShown + 1 - heldVideo->dts);
        return writePacket(heldVideo.get(), video.get(), videoStream, failure);
    }

    bool writePacket(AVPacket *p, AVCodecContext *ctx, AVStream *st, EngineError *failure)
    {
        if (p->duration <= 0)
            p->duration = 1;
        av_packet_rescale_ts(p, ctx->time_base, st->time_base);
        p->stream_index = st->index;
        int ret = av_interleaved_write_frame(mux.get(), p);
        av_packet_unref(p);
        if (ret < 0) {
            *failure = {EngineError::File, QStringLiteral("Cannot write %1: %2.").arg(path(), avErrorText(ret))};
            return false;
        }
        return true;
    }

    bool encode(AVCodecContext *ctx, AVStream *st, const AVFrame *frame, EngineError *failure)
    {
        int ret = avcodec_send_frame(ctx, frame);
        if (ret < 0 && ret != AVERROR_EOF) {
            *failure = {EngineError::Encoding,
                        QStringLiteral("The %1 encoder failed: %2.")
                            .arg(QString::fromLatin1(ctx->codec->name), avErrorText(ret))};
            return false;
        }
        return drain(ctx, st, failure);
    }

    bool endFragment(EngineError *failure)
    {
        const int ret = av_write_frame(mux.get(), nullptr);
        if (ret < 0) {
            *failure = {EngineError::File, QStringLiteral("Cannot write %1: %2.").arg(path(), avErrorText(ret))};
            return false;
        }
        return true;
    }

    bool ensureScratch(int samples)
    {
        if (samples <= scratchCapacity)
            return true;
        if (scratch)
            av_freep(&scratch[0]);
        av_freep(&scratch);
        scratchCapacity = 0;
        if (av_samples_alloc_array_and_samples(&scratch, nullptr, audio->ch_layout.nb_channels, samples,
                                               audio->sample_fmt, 0)
            < 0)
            return false;
        scratchCapacity = samples;
        return true;
    }

    // Encodes every whole frame in the FIFO; with `all`, the tail as well.
    bool encodeFifo(bool all, EngineError *failure)
    {
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : kAnyFrameSamples;
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (all && av_audio_fifo_size(fifo.get()) > 0)) {
            int n = qMin(frameSize, av_audio_fifo_size(fifo.get()));
            if (av_frame_make_writable(audioFrame.get()) < 0) {
                *failure = {EngineError::Encoding, QStringLiteral("Out of memory while encoding sound.")};
                return false;
            }
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void **>(audioFrame->data), n) != n) {
                *failure = {EngineError::Encoding,
                            QStringLiteral("Could not read the recorded sound back for encoding.")};
                return false;
            }
            if (n < frameSize && !(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
                av_samples_set_silence(audioFrame->data, n, frameSize - n, audio->ch_layout.nb_channels,
                                       audio->sample_fmt);
                n = frameSize;
            }
            audioFrame->nb_samples = n;
            audioFrame->pts = audioPts;
            audioPts += n;
            if (!encode(audio.get(), audioStream, audioFrame.get(), failure))
                return false;
        }
        return true;
    }

    bool openEncoder(AVCodecContext *c, AvDictionary *options, EngineError *failure);
    AVStream *addStream(const AVCodecContext *c, EngineError *failure);
    const AVCodec *checkedVideoEncoder(AVPixelFormat *pixFmt, EngineError *failure) const;
    bool openVideo(EngineError *failure);
    const AudioCodecEntry *checkedAudioSettings(EngineError *failure);
    bool openAudio(EngineError *failure);
    bool prepareAudioBuffers(EngineError *failure);
};

OutputFile::OutputFile()
    : d(new Private)
{
}

OutputFile::~OutputFile() = default;

namespace {

// The encoder the codec table names, present in this FFmpeg build.
const AVCodec *findTableEncoder(const char *encoderName, AVCodecID id, const QString &kind, EngineError *failure)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec || codec->id != id) {
        *failure = {EngineError::Encoding,
                    QStringLiteral("The %1 encoder %2 is not available in this FFmpeg installation.")
                        .arg(kind, QString::fromLatin1(encoderName))};
        return nullptr;
    }
    return codec;
}

} // namespace

bool OutputFile::Private::openEncoder(AVCodecContext *c, AvDictionary *options, EngineError *failure)
{
    if (mux->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int ret = avcodec_open2(c, c->codec, options ? options->address() : nullptr);
    if (ret < 0) {
        const QString size =
            c->codec_type == AVMEDIA_TYPE_VIDEO ? QStringLiteral(" for %1x%2").arg(c->width).arg(c->height) : QString();
        *failure = {EngineError::Encoding,
                    QStringLiteral("Cannot start the %1 encoder%2: %3.")
                        .arg(QString::fromLatin1(c->codec->name), size, avErrorText(ret))};
        return false;
    }
    return true;
}

AVStream *OutputFile::Private::addStream(const AVCodecContext *c, EngineError *failure)
{
    AVStream *stream = avformat_new_stream(mux.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, c) < 0) {
        *failure = {EngineError::Encoding,
                    c->codec_type == AVMEDIA_TYPE_VIDEO
                        ? QStringLiteral("Out of memory while preparing the video stream.")
                        : QStringLiteral("Out of memory while preparing the audio stream.")};
        return nullptr;
    }
    stream->time_base = c->time_base;
    return stream;
}

const AVCodec *OutputFile::Private::checkedVideoEncoder(AVPixelFormat *pixFmt, EngineError *failure) const
{
    const VideoCodecEntry *entry = findVideoCodec(config.videoCodec);
    if (!entry) {
        *failure = {EngineError::InvalidSettings,
                    QStringLiteral("Video codec %1 is not supported; use H.264 (%2).")
                        .arg(config.videoCodec)
                        .arg(int(EncoderGlobal::H264))};
        return nullptr;
    }
    *pixFmt = pixelFormatFor(config.pixelFormat);
    if (*pixFmt == AV_PIX_FMT_NONE) {
        *failure = {EngineError::InvalidSettings,
                    QStringLiteral("Pixel format %1 is not supported; use YUV 4:2:0 (%2).")
                        .arg(config.pixelFormat)
                        .arg(int(EncoderGlobal::YUV420P))};
        return nullptr;
    }
    return findTableEncoder(entry->encoderName, entry->id, QStringLiteral("video"), failure);
}

bool OutputFile::Private::openVideo(EngineError *failure)
{
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    const AVCodec *codec = checkedVideoEncoder(&pixFmt, failure);
    if (!codec)
        return false;
    video.reset(avcodec_alloc_context3(codec));
    if (!video) {
        *failure = {EngineError::Encoding, QStringLiteral("Out of memory while preparing the video encoder.")};
        return false;
    }
    AVCodecContext *c = video.get();
    c->width = config.videoSize.width();
    c->height = config.videoSize.height();
    c->pix_fmt = pixFmt;
    c->time_base = AVRational {config.frameIntervalMs, 1000};
    c->framerate = AVRational {1000, config.frameIntervalMs};
    c->sample_aspect_ratio = AVRational {1, 1};
    c->color_range = kColorRange;
    c->colorspace = kColorSpace;
    c->color_primaries = kColorPrimaries;
    c->color_trc = kColorTransfer;
    c->thread_count = 2;

    const X264Options x264 = x264OptionsFor(config.video);
    AvDictionary opts;
    opts.set("preset", x264.preset.toLatin1().constData());
    opts.set("x264-params", x264.params.toLatin1().constData());
    if (!openEncoder(c, &opts, failure) || !(videoStream = addStream(c, failure)))
        return false;
    videoStream->avg_frame_rate = c->framerate;
    return true;
}

const AudioCodecEntry *OutputFile::Private::checkedAudioSettings(EngineError *failure)
{
    const AudioCodecEntry *entry = findAudioCodec(config.audioCodec);
    if (!entry) {
        *failure = {EngineError::InvalidSettings,
                    QStringLiteral("Audio codec %1 is not supported; use AAC (%2) or MP3 (%3).")
                        .arg(config.audioCodec)
                        .arg(int(EncoderGlobal::AAC))
                        .arg(int(EncoderGlobal::MP3))};
        return nullptr;
    }
    inputSampleFormat = sampleFormatFor(config.audio.sampleFormat());
    const int rate = config.audio.sampleRate();
    const int channels = config.audio.channelCount();
    if (inputSampleFormat == AV_SAMPLE_FMT_NONE || channels < 1 || channels > 2 || rate <= 0) {
        *failure = {EngineError::InvalidSettings,
                    QStringLiteral("The audio settings (%1 channels, %2 Hz, sample format %3) are not "
                                   "supported; use 1 or 2 channels of signed 16-bit samples (%4).")
                        .arg(channels)
                        .arg(rate)
                        .arg(config.audio.sampleFormat())
                        .arg(int(EncoderGlobal::SampleFormatS16))};
        return nullptr;
    }
    return entry;
}

namespace {

bool takesSampleRate(const AVCodec *codec, int rate)
{
    if (!codec->supported_samplerates)
        return true;
    for (const int *r = codec->supported_samplerates; *r; ++r) {
        if (*r == rate)
            return true;
    }
    return false;
}

// Planar 16-bit where the encoder takes it (no precision to gain from floats
// for 16-bit input), otherwise its first format: planar float for the native
// AAC encoder. The resampler converts either way.
AVSampleFormat encoderSampleFormat(const AVCodec *codec)
{
    AVSampleFormat chosen = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
    for (const AVSampleFormat *f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16P)
            chosen = *f;
    }
    return chosen;
}

} // namespace

bool OutputFile::Private::openAudio(EngineError *failure)
{
    const AudioCodecEntry *entry = checkedAudioSettings(failure);
    if (!entry)
        return false;
    const AVCodec *codec = findTableEncoder(entry->encoderName, entry->id, QStringLiteral("audio"), failure);
    if (!codec)
        return false;
    const int rate = config.audio.sampleRate();
    const int channels = config.audio.channelCount();
    if (!takesSampleRate(codec, rate)) {
        *failure = {
            EngineError::InvalidSettings,
            QStringLiteral("The %1 encoder cannot take %2 Hz sound.").arg(QString::fromLatin1(codec->name)).arg(rate)};
        return false;
    }
    audio.reset(avcodec_alloc_context3(codec));
    if (!audio) {
        *failure = {EngineError::Encoding, QStringLiteral("Out of memory while preparing the audio encoder.")};
        return false;
    }
    AVCodecContext *c = audio.get();
    c->sample_rate = rate;
    c->sample_fmt = encoderSampleFormat(codec);
    av_channel_layout_default(&c->ch_layout, channels);
    // The sound's share of the file carries no setting of its own: the table's.
    c->bit_rate = channels == 1 ? entry->stereoBitRate / 2 : entry->stereoBitRate;
    c->time_base = AVRational {1, rate};
    if (!openEncoder(c, nullptr, failure) || !(audioStream = addStream(c, failure)))
        return false;
    return prepareAudioBuffers(failure);
}

// The resampler from the captured format to the encoder's, and the FIFO and
// frame that cut the sound into the encoder's frame length.
bool OutputFile::Private::prepareAudioBuffers(EngineError *failure)
{
    AVCodecContext *c = audio.get();
    SwrContext *swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout, inputSampleFormat,
                                  c->sample_rate, 0, nullptr);
    resampler.reset(swr);
    if (ret < 0 || (ret = swr_init(swr)) < 0) {
        *failure = {EngineError::Encoding,
                    QStringLiteral("Cannot prepare the sound conversion: %1.").arg(avErrorText(ret))};
        return false;
    }
    const int frameSize = c->frame_size > 0 ? c->frame_size : kAnyFrameSamples;
    fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, frameSize * 4));
    audioFrame.reset(av_frame_alloc());
    if (!fifo || !audioFrame) {
        *failure = {EngineError::Encoding, QStringLiteral("Out of memory while preparing the audio stream.")};
        return false;
    }
    audioFrame->format = c->sample_fmt;
    audioFrame->nb_samples = frameSize;
    audioFrame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&audioFrame->ch_layout, &c->ch_layout) < 0
        || av_frame_get_buffer(audioFrame.get(), 0) < 0) {
        *failure = {EngineError::Encoding, QStringLiteral("Out of memory while preparing the audio stream.")};
        return false;
    }
    return true;
}

// The settings were checked with the rest of the recording's request.
std::unique_ptr<OutputFile> OutputFile::open(const Config &config, EngineError *failure)
{
    std::unique_ptr<OutputFile> out(new OutputFile);
    Private *d = out->d.get();
    d->config = config;
    AVFormatContext *raw = nullptr;
    const QByteArray url = ioPath(config.path).toUtf8();
    int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", url.constData());
    if (ret < 0 || !raw) {
        *failure = {EngineError::Encoding,
                    QStringLiteral("The MP4 writer is not available: %1.").arg(avErrorText(ret))};
        return nullptr;
    }
    d->mux.reset(raw);
    // Each packet leaves our buffers as soon as the muxer is done with it,
    // so a finished fragment is on disk, not in memory, when a kill comes.
    raw->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    // When sound stalls, pictures are not held back waiting for it longer
    // than this: a kill must still find them in finished fragments.
    raw->max_interleave_delta = 1500000;

    if (!d->openVideo(failure))
        return nullptr;
    if (config.withAudio && !d->openAudio(failure))
        return nullptr;

    ret = avio_open(&raw->pb, url.constData(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        *failure = {EngineError::File, QStringLiteral("Cannot create %1: %2.").arg(config.path, avErrorText(ret))};
        return nullptr;
    }
    AvDictionary opts;
    // Fragmented while recording: an empty index up front and a fragment
    // about every second, whether or not a keyframe falls there.
    opts.set("movflags", "frag_keyframe+empty_moov+default_base_moof+write_colr");
    opts.set("frag_duration", kFragmentDurationUs);
    ret = avformat_write_header(raw, opts.address());
    if (ret < 0) {
        *failure = {EngineError::File, QStringLiteral("Cannot write %1: %2.").arg(config.path, avErrorText(ret))};
        // A file without even its header is no recording: leave nothing
        // that looks like one.
        avio_closep(&raw->pb);
        ::unlink(QFile::encodeName(config.path).constData());
        return nullptr;
    }
    d->headerWritten = true;
    return out;
}

SwsContextPtr OutputFile::makeConverter(const QSize &sourceSize, const QSize &videoSize, AVPixelFormat format)
{
    // Same size: a plain colour conversion. A different size (the caller
    // asked for a scaled video) uses bilinear scaling.
    const int flags = sourceSize == videoSize ? SWS_POINT : SWS_BILINEAR;
    SwsContextPtr sws(sws_getContext(sourceSize.width(), sourceSize.height(), AV_PIX_FMT_BGR0, videoSize.width(),
                                     videoSize.height(), format, flags, nullptr, nullptr, nullptr));
    if (!sws)
        return sws;
    const int *coeffs = sws_getCoefficients(kSwsColorspace);
    // Source: full-range RGB; destination: limited range, as tagged.
    sws_setColorspaceDetails(sws.get(), coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    return sws;
}

AVPixelFormat OutputFile::videoPixelFormat() const { return d->video->pix_fmt; }

AvFramePtr OutputFile::allocateVideoFrame() const
{
    AvFramePtr f(av_frame_alloc());
    if (!f)
        return f;
    f->format = d->video->pix_fmt;
    f->width = d->video->width;
    f->height = d->video->height;
    f->color_range = kColorRange;
    f->colorspace = kColorSpace;
    f->color_primaries = kColorPrimaries;
    f->color_trc = kColorTransfer;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        f.reset();
    return f;
}

bool OutputFile::writeVideo(const AVFrame *frame, int64_t pts, bool repeat, EngineError *failure)
{
    // The encoder reads the picture during the call (libx264 copies it in),
    // so the caller's frame is sent as a reference with its own time stamp.
    AVFrame *ref = d->sendFrame.get();
    if (av_frame_ref(ref, frame) < 0) {
        *failure = {EngineError::Encoding, QStringLiteral("Out of memory while encoding video.")};
        return false;
    }
    ref->pts = pts;
    // A repeat is coded as a P-frame: B-frames would come out of the encoder
    // two at a time behind the next P-frame, and the file's end would move
    // only every third repeat.
    ref->pict_type = repeat ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_NONE;
    d->retimer.sent(pts, repeat);
    const bool ok = d->encode(d->video.get(), d->videoStream, ref, failure);
    av_frame_unref(ref);
    if (!ok)
        return false;
    ++d->videoFrames;
    // While the screen is still, nothing else would end the fragment until
    // the next repeat: the picture let out for this one goes to disk now.
    return !repeat || d->endFragment(failure);
}

bool OutputFile::writeAudio(const uint8_t *samples, int count, EngineError *failure)
{
    if (!d->audio || count <= 0)
        return true;
    if (!d->ensureScratch(count)) {
        *failure = {EngineError::Encoding, QStringLiteral("Out of memory while encoding sound.")};
        return false;
    }
    const uint8_t *in[1] = {samples};
    int converted = swr_convert(d->resampler.get(), d->scratch, count, in, count);
    if (converted < 0) {
        *failure = {EngineError::Encoding, QStringLiteral("Sound conversion failed: %1.").arg(avErrorText(converted))};
        return false;
    }
    if (av_audio_fifo_write(d->fifo.get(), reinterpret_cast<void **>(d->scratch), converted) < converted) {
        *failure = {EngineError::Encoding, QStringLiteral("Out of memory while encoding sound.")};
        return false;
    }
    d->audioSamplesIn += count;
    return d->encodeFifo(false, failure);
}

bool OutputFile::writeSilence(int64_t count, EngineError *failure)
{
    if (!d->audio)
        return true;
    const int channels = d->audio->ch_layout.nb_channels;
    const int bytesPerSample = av_get_bytes_per_sample(d->inputSampleFormat) * channels;
    const int chunk = 4096;
    if (d->silence.size() < size_t(chunk * bytesPerSample))
        d->silence.assign(size_t(chunk * bytesPerSample), 0);
    while (count > 0) {
        const int n = int(qMin<int64_t>(count, chunk));
        if (!writeAudio(d->silence.data(), n, failure))
            return false;
        count -= n;
    }
    return true;
}

int64_t OutputFile::videoFramesWritten() const { return d->videoFrames; }
int64_t OutputFile::videoEndIndex() const { return d->videoEndShown; }
int64_t OutputFile::audioSamplesWritten() const { return d->audioSamplesIn; }

bool OutputFile::finish(EngineError *failure)
{
    if (d->finished)
        return true;
    d->finished = true;
    bool ok = true;
    EngineError first;
    auto note = [&](bool step, const EngineError &f) {
        if (!step && ok) {
            ok = false;
            first = f;
        }
    };
    if (d->audio) {
        EngineError f;
        note(d->encodeFifo(true, &f), f);
        EngineError g;
        note(d->encode(d->audio.get(), d->audioStream, nullptr, &g), g);
    }
    {
        EngineError f;
        note(d->encode(d->video.get(), d->videoStream, nullptr, &f), f);
        EngineError g;
        note(d->releaseVideo(&g), g);
    }
    if (d->headerWritten) {
        int ret = av_write_trailer(d->mux.get());
        note(ret >= 0, {EngineError::File, QStringLiteral("Cannot write %1: %2.").arg(d->path(), avErrorText(ret))});
    }
    if (d->mux->pb) {
        // avio_closep flushes; a full disk shows up here at the latest.
        int ret = avio_closep(&d->mux->pb);
        note(ret >= 0, {EngineError::File, QStringLiteral("Cannot write %1: %2.").arg(d->path(), avErrorText(ret))});
    }
    if (!ok)
        *failure = first;
    return ok;
}

} // namespace media
