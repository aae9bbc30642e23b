/*
 * Cuts a recording into a new MP4 in one pass over its packets. run calls openInput, createOutput,
 * pump and finish in that order; createOutput needs the open input and the encoders' parameter
 * sets. Picture packets are numbered in decode order by m_videoPacket. Packets in the plan's copy
 * range are cloned and written with their times shifted by the cut start, and packets in the head
 * and tail decode ranges go to their SegmentEncoder. An encoder's output is written once its
 * range's last packet was fed. Sound packets pass through SoundCutter. m_lastDts carries the last
 * written decode time to the placement of later encoded packets.
 */
#include "TrimWriter.h"

#include "FfmpegText.h"
#include "NalUnits.h"

#include <algorithm>

TrimWriter::TrimWriter(const trim::RecordingIndex &index, const trim::TrimPlan &plan, const Cut &cut)
    : m_index(index)
    , m_plan(plan)
    , m_cut(cut)
    , m_times(trim::presentationTimes(index.video))
{
    // A range with no frames gets no encoder; marking it done lets feedRange and finish skip it
    // without touching a null m_head or m_tail.
    m_headDone = plan.head.isEmpty();
    m_tailDone = plan.tail.isEmpty();
    if (!m_headDone)
        m_head = std::make_unique<SegmentEncoder>(plan.head, 1, index.x264Options);
    if (!m_tailDone)
        m_tail = std::make_unique<SegmentEncoder>(plan.tail, 2, index.x264Options);
}

TrimWriter::~TrimWriter() = default;

bool TrimWriter::run(const QString &source, const QString &target, const std::atomic<bool> &cancelled,
                     const std::function<void(double)> &progress, QString *errorText)
{
    m_target = target;
    // The && chain runs each step only after the previous one succeeded, so errorText holds the
    // reason of the first step that failed.
    return openInput(source, errorText) && createOutput(target, errorText) && pump(cancelled, progress, errorText)
        && finish(errorText);
}

bool TrimWriter::openInput(const QString &source, QString *errorText)
{
    AVFormatContext *raw = nullptr;
    // On failure avformat_open_input frees the context and leaves raw null, so m_in takes
    // ownership only on success.
    int ret = avformat_open_input(&raw, trim::fileUrl(source).constData(), nullptr, nullptr);
    if (ret >= 0) {
        m_in.reset(raw);
        ret = avformat_find_stream_info(raw, nullptr);
    }
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot read %1: %2.").arg(source, trim::avErrorText(ret));
        return false;
    }
    m_videoIn = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Without a sound track m_audioIn stays negative, so createOutput adds no sound stream and
    // pump routes no packet to takeAudio.
    m_audioIn = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_videoIn < 0) {
        *errorText = QStringLiteral("%1 has no picture track.").arg(source);
        return false;
    }
    const AVCodecParameters *par = raw->streams[m_videoIn]->codecpar;
    // A positive size means length-prefixed samples; addParameterSets and writeEncoded both depend
    // on this value.
    m_nalLengthSize = trim::nalLengthSize(par->extradata, par->extradata_size);
    const AVStream *video = raw->streams[m_videoIn];
    return (!m_head || m_head->open(video, errorText)) && (!m_tail || m_tail->open(video, errorText));
}

bool TrimWriter::createOutput(const QString &target, QString *errorText)
{
    AVFormatContext *raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", trim::fileUrl(target).constData());
    if (ret < 0 || !raw) {
        *errorText = QStringLiteral("The MP4 writer is not available: %1.").arg(trim::avErrorText(ret));
        return false;
    }
    m_out.reset(raw);
    const AVStream *src = m_in->streams[m_videoIn];
    AVStream *video = avformat_new_stream(raw, nullptr);
    if (!video || avcodec_parameters_copy(video->codecpar, src->codecpar) < 0) {
        *errorText = QStringLiteral("Out of memory while writing %1.").arg(target);
        return false;
    }
    // A zero tag lets the MP4 muxer choose its own tag instead of keeping the source container's.
    video->codecpar->codec_tag = 0;
    // This must come before avformat_write_header, which writes the sample description from the
    // extradata.
    if (!addParameterSets(video->codecpar, errorText))
        return false;
    video->time_base = src->time_base;
    video->avg_frame_rate = src->avg_frame_rate;
    video->r_frame_rate = src->r_frame_rate;
    video->sample_aspect_ratio = src->sample_aspect_ratio;
    m_videoOut = video->index;
    if (m_audioIn >= 0) {
        AVStream *audio = avformat_new_stream(raw, nullptr);
        // m_sound exists only when there is a sound track; finish checks it before flushing.
        m_sound = std::make_unique<SoundCutter>(m_cut.startUs, m_cut.endUs);
        if (!audio || !m_sound->open(m_in->streams[m_audioIn], audio, errorText)) {
            if (!audio)
                *errorText = QStringLiteral("Out of memory while writing %1.").arg(target);
            return false;
        }
        m_audioOut = audio->index;
    }
    ret = avio_open(&raw->pb, trim::fileUrl(target).constData(), AVIO_FLAG_WRITE);
    if (ret >= 0) {
        media::AvDictionary opts;
        // The index in front, as every finished recording has it.
        opts.set("movflags", "faststart+write_colr");
        // The encoded head is written in one go when the copy starts: the
        // sound before it waits for it instead of being flushed ahead.
        raw->max_interleave_delta = 0;
        ret = avformat_write_header(raw, opts.address());
    }
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(target, trim::avErrorText(ret));
        return false;
    }
    return true;
}

// The track's header lists the recording's parameter sets and those of the
// frames encoded again, as the MP4 sample description must.
bool TrimWriter::addParameterSets(AVCodecParameters *par, QString *errorText)
{
    if (!m_head && !m_tail)
        return true;
    // The head's parameter sets come first, then the tail's, after those already in the
    // recording's header.
    const QByteArray own =
        (m_head ? m_head->parameterSets() : QByteArray()) + (m_tail ? m_tail->parameterSets() : QByteArray());
    const QByteArray header = m_nalLengthSize > 0
        ? trim::avcConfigWith(QByteArray(reinterpret_cast<const char *>(par->extradata), par->extradata_size), own)
        : QByteArray();
    if (header.isEmpty()) {
        *errorText = QStringLiteral("The recording's picture track has a header this trim cannot extend.");
        return false;
    }
    av_freep(&par->extradata);
    // FFmpeg expects extradata followed by zeroed padding, which av_mallocz provides.
    par->extradata = static_cast<uint8_t *>(av_mallocz(size_t(header.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) {
        *errorText = QStringLiteral("Out of memory while writing %1.").arg(m_target);
        return false;
    }
    std::copy(header.begin(), header.end(), par->extradata);
    par->extradata_size = int(header.size());
    return true;
}

bool TrimWriter::pump(const std::atomic<bool> &cancelled, const std::function<void(double)> &progress,
                      QString *errorText)
{
    media::AvPacketPtr pkt(av_packet_alloc());
    // avio_size can be zero or negative when the size is unknown; clamping to 1 keeps the division
    // defined. Reaching byte 5,000,000 of 20,000,000 reports 0.25.
    const int64_t size = std::max<int64_t>(1, avio_size(m_in->pb));
    for (;;) {
        if (cancelled.load()) {
            *errorText = QStringLiteral("The trim was cancelled.");
            return false;
        }
        const int ret = av_read_frame(m_in.get(), pkt.get());
        if (ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            *errorText =
                QStringLiteral("Cannot read %1: %2.").arg(QString::fromUtf8(m_in->url), trim::avErrorText(ret));
            return false;
        }
        // Packets whose byte position is unknown (pos -1) report no progress.
        if (progress && pkt->pos >= 0)
            progress(double(pkt->pos) / double(size));
        bool ok = true;
        if (pkt->stream_index == m_videoIn)
            ok = takeVideo(pkt.get(), errorText);
        else if (pkt->stream_index == m_audioIn)
            ok = takeAudio(pkt.get(), errorText);
        // pkt is reused by the next read; takeVideo cloned whatever it had to keep.
        av_packet_unref(pkt.get());
        if (!ok)
            return false;
    }
}

bool TrimWriter::takeVideo(AVPacket *packet, QString *errorText)
{
    // Such packets are not counted, so m_videoPacket stays aligned with the index's numbering.
    if (packet->pts == AV_NOPTS_VALUE)
        return true; // not in the index either
    // feedRange reads this number back as m_videoPacket - 1, so the increment must happen first.
    const int i = m_videoPacket++;
    // The head is fed before the copy is written, so when this packet ends the head's range, the
    // encoded head reaches the muxer ahead of the first copied packet.
    if (!feedRange(m_head.get(), m_plan.head, packet, &m_headDone, errorText))
        return false;
    if (m_plan.hasCopy() && i >= m_plan.copyFrom && i < m_plan.copyTo) {
        // The muxer takes the packet it is given; the tail's decoder may
        // still need this one.
        media::AvPacketPtr copy(av_packet_clone(packet));
        if (!copy) {
            *errorText = QStringLiteral("Out of memory while writing %1.").arg(m_target);
            return false;
        }
        const int64_t dts = copy->dts == AV_NOPTS_VALUE ? copy->pts : copy->dts;
        // Taking the smaller value keeps dts no greater than pts. With startTs 9000, dts 8000 and
        // pts 12000, the copy gets dts -1000 and pts 3000.
        if (!writeVideo(copy.get(), std::min(dts - m_cut.startTs, outPts(copy->pts)), errorText))
            return false;
    }
    // The tail is fed last; its decode range may include packets that were just copied.
    return feedRange(m_tail.get(), m_plan.tail, packet, &m_tailDone, errorText);
}

// Feeds the packet when it belongs to the encoded range, and writes the
// range's new packets once its last packet went in.
bool TrimWriter::feedRange(SegmentEncoder *encoder, const trim::EncodedRange &range, AVPacket *packet, bool *done,
                           QString *errorText)
{
    const int i = m_videoPacket - 1;
    // The range is half-open; once done is set, later packets no longer reach the encoder.
    if (*done || i < range.decodeFrom || i >= range.decodeTo)
        return true;
    if (!encoder->feed(packet, errorText))
        return false;
    // Only the range's last packet finishes the encoder: with decodeFrom 40 and decodeTo 45,
    // packet 44 triggers the flush and write.
    if (i + 1 < range.decodeTo)
        return true;
    *done = true;
    return encoder->finish(errorText) && writeEncoded(encoder, encoder == m_head.get(), errorText);
}

bool TrimWriter::writeEncoded(SegmentEncoder *encoder, bool beforeCopy, QString *errorText)
{
    std::vector<media::AvPacketPtr> &packets = encoder->packets();
    QVector<int64_t> pts, dts;
    for (const media::AvPacketPtr &p : packets) {
        pts.append(outPts(p->pts));
        // A packet without a decode time is given its shifted presentation time.
        dts.append(p->dts == AV_NOPTS_VALUE ? pts.last() : p->dts - m_cut.startTs);
    }
    QVector<int64_t> placed;
    // The head is fitted below the first copied packet's decode time, computed as in takeVideo.
    // The tail, or a head with no copy range, goes after m_lastDts, which is INT64_MIN if nothing
    // has been written yet.
    if (beforeCopy && m_plan.hasCopy()) {
        const trim::PacketInfo &first = m_index.video[m_plan.copyFrom];
        placed = trim::decodeTimesBefore(pts, dts, std::min(first.dts - m_cut.startTs, outPts(first.pts)));
    } else {
        placed = trim::decodeTimesAfter(pts, dts, m_lastDts);
    }
    // A shorter result means the helper could not give every packet a decode time in the space
    // available.
    if (placed.size() != pts.size()) {
        *errorText = QStringLiteral("The pictures encoded again do not fit between the copied ones.");
        return false;
    }
    for (size_t k = 0; k < packets.size(); ++k) {
        AVPacket *p = packets[k].get();
        // startCodesToLengths rewrites the encoder's data into the track's framing, with lengths
        // of m_nalLengthSize bytes.
        if (m_nalLengthSize > 0) {
            const QByteArray framed = trim::startCodesToLengths(
                QByteArray::fromRawData(reinterpret_cast<const char *>(p->data), p->size), m_nalLengthSize);
            media::AvPacketPtr copy(av_packet_alloc());
            // av_packet_copy_props carries over the encoder packet's timestamps and flags,
            // including the key-frame flag.
            if (av_new_packet(copy.get(), int(framed.size())) < 0 || av_packet_copy_props(copy.get(), p) < 0) {
                *errorText = QStringLiteral("Out of memory while writing %1.").arg(m_target);
                return false;
            }
            std::copy(framed.begin(), framed.end(), copy->data);
            // Replacing the vector's entry frees the old packet, so p is pointed at the new one.
            packets[k] = std::move(copy);
            p = packets[k].get();
        }
        if (!writeVideo(p, placed[int(k)], errorText))
            return false;
    }
    // The written packets are released, so the encoder's list is empty once its output is in the
    // file.
    packets.clear();
    return true;
}

// Frames shown before the cut start clamp to 0: with startTs 9000, a pts of 8000 becomes 0.
int64_t TrimWriter::outPts(int64_t pts) const { return std::max<int64_t>(0, pts - m_cut.startTs); }

bool TrimWriter::writeVideo(AVPacket *packet, int64_t dtsOut, QString *errorText)
{
    // The source pts is kept because the duration is computed on the source's frame times.
    const int64_t pts = packet->pts;
    packet->pts = outPts(pts);
    packet->dts = dtsOut;
    // Each frame lasts until the next one kept, the last one to the end:
    // the track's length is then exactly the cut's.
    packet->duration = trim::shownUntil(m_times, pts, m_cut.endTs) - std::max(pts, m_cut.startTs);
    packet->stream_index = m_videoOut;
    packet->pos = -1;
    // m_lastDts is stored before rescaling, so it stays in the source time base shifted by the
    // cut, the scale writeEncoded places times in.
    m_lastDts = dtsOut;
    // avformat_write_header may have changed the output stream's time base, so times are converted
    // from the source's.
    av_packet_rescale_ts(packet, m_in->streams[m_videoIn]->time_base, m_out->streams[m_videoOut]->time_base);
    const int ret = av_interleaved_write_frame(m_out.get(), packet);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(m_target, trim::avErrorText(ret));
        return false;
    }
    return true;
}

bool TrimWriter::takeAudio(AVPacket *packet, QString *errorText)
{
    if (!m_sound->wants(packet))
        return true;
    return m_sound->feed(packet, errorText) && writeSound(errorText);
}

bool TrimWriter::writeSound(QString *errorText)
{
    // Each call writes every packet SoundCutter has ready.
    for (media::AvPacketPtr &p : m_sound->takePackets()) {
        p->stream_index = m_audioOut;
        av_packet_rescale_ts(p.get(), m_sound->timeBase(), m_out->streams[m_audioOut]->time_base);
        const int ret = av_interleaved_write_frame(m_out.get(), p.get());
        if (ret < 0) {
            *errorText = QStringLiteral("Cannot write %1: %2.").arg(m_target, trim::avErrorText(ret));
            return false;
        }
    }
    return true;
}

bool TrimWriter::finish(QString *errorText)
{
    // A range that runs to the source's last packet ends here.
    if (!m_headDone && !(m_head->finish(errorText) && writeEncoded(m_head.get(), true, errorText)))
        return false;
    if (!m_tailDone && !(m_tail->finish(errorText) && writeEncoded(m_tail.get(), false, errorText)))
        return false;
    m_headDone = m_tailDone = true;
    // The sound is flushed only after both encoded ranges are written.
    if (m_sound && !(m_sound->finish(errorText) && writeSound(errorText)))
        return false;
    // With faststart, writing the trailer moves the index to the front; the file is closed only if
    // that succeeded.
    int ret = av_write_trailer(m_out.get());
    if (ret >= 0)
        ret = avio_closep(&m_out->pb);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(m_target, trim::avErrorText(ret));
        return false;
    }
    return true;
}
