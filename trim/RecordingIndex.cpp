/*
 * Builds a RecordingIndex by opening a recording with libavformat and reading every packet once,
 * without decoding. readRecordingIndex opens the file and requires its best picture track to be
 * H.264. It records that track's time base and whether any sound track exists. readPackets then
 * appends each picture packet's times and key flag, extends the track's end, and keeps the
 * settings read from the first picture packet. toUs and fromUs convert between that time base and
 * microseconds.
 */
#include "RecordingIndex.h"

#include "FfmpegHandles.h"
#include "EncoderOptions.h"
#include "FfmpegText.h"

#include <algorithm>

namespace trim {

int64_t RecordingIndex::toUs(int64_t ts) const
{
    // Rounds to nearest; for example, with a 1/90000 time base, ts 180000 gives 2,000,000 µs.
    return av_rescale_q(ts, AVRational {timeBaseNum, timeBaseDen}, AV_TIME_BASE_Q);
}

int64_t RecordingIndex::fromUs(int64_t us) const
{
    return av_rescale_q(us, AV_TIME_BASE_Q, AVRational {timeBaseNum, timeBaseDen});
}

QVector<int64_t> RecordingIndex::frameTimesUs() const
{
    QVector<int64_t> times;
    // Each time is in the track's time base, as returned by presentationTimes, and is converted
    // one by one.
    for (int64_t pts : presentationTimes(video))
        times.append(toUs(pts));
    return times;
}

namespace {

bool openSource(const QString &path, media::AvInputPtr *in, QString *errorText)
{
    AVFormatContext *raw = nullptr;
    int ret = avformat_open_input(&raw, fileUrl(path).constData(), nullptr, nullptr);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot read %1: %2.").arg(path, avErrorText(ret));
        return false;
    }
    // Ownership passes to the handle only after a successful open, so a failing stream-info probe
    // below still frees the context.
    in->reset(raw);
    ret = avformat_find_stream_info(raw, nullptr);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot read %1: %2.").arg(path, avErrorText(ret));
        return false;
    }
    return true;
}

bool readPackets(AVFormatContext *in, int videoIndex, RecordingIndex *index, QString *errorText,
                 const std::atomic<bool> *cancelled)
{
    media::AvPacketPtr pkt(av_packet_alloc());
    for (;;) {
        // Checked before every read, so a cancel takes effect within one packet.
        if (cancelled && cancelled->load()) {
            *errorText = QStringLiteral("The trim was cancelled.");
            return false;
        }
        const int ret = av_read_frame(in, pkt.get());
        if (ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            *errorText = QStringLiteral("Cannot read %1: %2.").arg(QString::fromUtf8(in->url), avErrorText(ret));
            return false;
        }
        // Only picture packets with a presentation time are indexed; a missing decode time falls
        // back to the presentation time.
        if (pkt->stream_index == videoIndex && pkt->pts != AV_NOPTS_VALUE) {
            index->video.append(
                {pkt->pts, pkt->dts == AV_NOPTS_VALUE ? pkt->pts : pkt->dts, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            // Negative durations count as zero; for example, pts 9000 with duration 3000 moves the
            // end to at least 12000.
            index->videoEndTs = std::max(index->videoEndTs, pkt->pts + std::max<int64_t>(pkt->duration, 0));
            // Only the first indexed packet's bytes are searched for the encoder's settings; they
            // are wrapped without a copy, because the packet is unreferenced right after.
            if (index->video.size() == 1)
                index->x264Options =
                    recordedX264Options(QByteArray::fromRawData(reinterpret_cast<const char *>(pkt->data), pkt->size));
        }
        // Unreferenced each time so the same packet can be reused by the next av_read_frame.
        av_packet_unref(pkt.get());
    }
}

} // namespace

// Starts from a fresh index, so values from an earlier call never mix in, even when this one
// fails.
bool readRecordingIndex(const QString &path, RecordingIndex *index, QString *errorText,
                        const std::atomic<bool> *cancelled)
{
    *index = RecordingIndex();
    media::AvInputPtr in;
    if (!openSource(path, &in, errorText))
        return false;
    const int videoIndex = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0 || in->streams[videoIndex]->codecpar->codec_id != AV_CODEC_ID_H264) {
        *errorText = QStringLiteral("%1 has no H.264 picture track.").arg(path);
        return false;
    }
    const AVRational tb = in->streams[videoIndex]->time_base;
    index->timeBaseNum = tb.num;
    index->timeBaseDen = tb.den;
    // Only the existence of a sound track is recorded; its packets are skipped by readPackets.
    index->hasAudio = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    if (!readPackets(in.get(), videoIndex, index, errorText, cancelled))
        return false;
    if (index->video.isEmpty()) {
        *errorText = QStringLiteral("%1 has no pictures.").arg(path);
        return false;
    }
    return true;
}

} // namespace trim
